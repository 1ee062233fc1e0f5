// SPDX-License-Identifier: MIT
// The key-binding panel of both settings surfaces: hidden where the desktop gives global keys,
// the exact lines for the compositor and hotkey where it does not, copied by its button.
#include "ui/common/KeyBindingPanel.h"

#include "platform/permissions/Permissions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace dictra {
namespace {

// Answers from three public fields that a test sets. The binding flag feeds two opposite answers:
// true means the hotkey needs compositor lines and keyboard access is not granted.
class DesktopPermissionsStub final : public Permissions {
public:
    bool microphoneAuthorized() const override { return true; }
    bool keyboardAccessGranted() const override { return !binding; }
    void requestKeyboardAccess() override {}
    void openMicrophoneSettings() override {}
    void openKeyboardAccessSettings() override {}
    bool hotkeyNeedsBinding() const override { return binding; }
    QString compositorName() const override { return compositor; }
    QStringList missingFeatures() const override { return missing; }

    bool binding = false;
    QString compositor;
    QStringList missing;
};

TEST(KeyBindingPanelTest, HiddenWhereTheDesktopGivesGlobalKeys)
{
    DesktopPermissionsStub x11;
    KeyBindingPanel panel(x11);
    EXPECT_FALSE(panel.isNeeded());
    EXPECT_TRUE(panel.isHidden());
}

TEST(KeyBindingPanelTest, ShowsAndCopiesTheLinesForTheHotkey)
{
    DesktopPermissionsStub sway;
    // The stub sends no change notice, so its fields are filled in before the panel is built.
    sway.binding = true;
    sway.compositor = QStringLiteral("sway");
    sway.missing = {QStringLiteral("No overlay layer.")};
    KeyBindingPanel panel(sway);
    EXPECT_TRUE(panel.isNeeded());
    // Nothing here calls show(), so the panel has set its own visibility during construction.
    EXPECT_FALSE(panel.isHidden());

    panel.setHotkey(HotkeyType::optionSpace);
    const QString program = KeyBindingPanel::programForBindings();
    // arg() replaces both %1 markers with the program. optionSpace becomes Mod1+space, with one
    // line for the press and one for the release; --no-repeat keeps a held key from running start
    // again.
    const QString expected = QStringLiteral("bindsym --no-repeat Mod1+space exec %1 start\n"
                                            "bindsym --release Mod1+space exec %1 stop")
                                 .arg(program);
    EXPECT_EQ(panel.bindingText(), expected);
    auto* lines = panel.findChild<QLabel*>(QStringLiteral("keyBindingLines"));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->text(), expected);
    auto* missing = panel.findChild<QLabel*>(QStringLiteral("missingFeatures"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->text(), QStringLiteral("No overlay layer."));

    auto* copy = panel.findChild<QPushButton*>(QStringLiteral("keyBindingCopy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->accessibleName().isEmpty());
    // A spy records only what is emitted after it is attached, so it has to exist before the
    // click.
    QSignalSpy copied(&panel, &KeyBindingPanel::copied);
    copy->click();
    EXPECT_EQ(copied.count(), 1);
    // The clipboard holds the whole two-line text, the same as the label and bindingText().
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

} // namespace
} // namespace dictra
