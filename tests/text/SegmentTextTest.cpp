// SPDX-License-Identifier: MIT
// Joining the texts of a dictation's segments where they meet.
#include "core/text/SegmentText.h"

#include <gtest/gtest.h>

using namespace dictra;

TEST(SegmentTextTest, JoinsByOneRule)
{
    struct Case {
        QStringList parts;
        QString expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{"Only one."}, "Only one."},
        {{"Hello.", "And then."}, "Hello. And then."},
        {{"Hello. ", "  and then"}, "Hello. and then"}, // the case stays as given
        {{"Hello.", ". And"}, "Hello. And"},
        {{"one,", ", two"}, "one, two"},
        {{"one", ", two"}, "one, two"},
        {{"Really?", "! Yes."}, "Really? Yes."},
        {{"Wait", "."}, "Wait."},
        {{"Done.", "."}, "Done."},
        {{"A.", "", "  ", "B."}, "A. B."},
        {{"", "First."}, "First."},
        {{"x\n", "\ny"}, "x y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinSegmentTexts(c.parts), c.expected) << c.parts.join(u'|').toStdString();
}
