#pragma once

#include "platform/injection/KeystrokeInjector.h"

#include <memory>

struct _XDisplay;

namespace dictra {

// Posts Ctrl+V through the XTest extension on a connection of its own to the X server named by
// DISPLAY. The V key is looked up in the keyboard layout in force at the moment of the paste.
// Main thread only.
class XTestInjector final : public KeystrokeInjector {
public:
    XTestInjector();
    ~XTestInjector() override;

    XTestInjector(const XTestInjector&) = delete;
    XTestInjector& operator=(const XTestInjector&) = delete;

    // True when the display opened and offers XTest.
    bool canPost() const override;
    // Ctrl down, V down, V up, Ctrl up, then flushed; false when the keys could not be found.
    bool postPaste() override;

private:
    struct DisplayCloser {
        void operator()(_XDisplay* display) const;
    };

    std::unique_ptr<_XDisplay, DisplayCloser> m_display;
    bool m_hasXTest = false;
};

} // namespace dictra
