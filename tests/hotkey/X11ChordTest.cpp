// SPDX-License-Identifier: MIT
// Chords of any key on the session's X server: typed through XTest they press and release the
// hotkey, on the US layout and on a German one (where Z and Y swap places); and what each key
// backend makes of a chord, or why it cannot bind it.
#include "X11Tap.h"
#include "core/hotkey/CompositorBinding.h"
#include "core/hotkey/HotkeyManager.h"
#include "fakes/TestSupport.h"
#include "platform/keyevents/kde/KGlobalAccelShortcut.h"
#include "platform/keyevents/portal/PortalGlobalShortcut.h"
#include "platform/keyevents/shortcut/ShortcutKeyEventSource.h"
#include "platform/keyevents/x11/X11Display.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// clang-format off
// Xlib after gtest: its macros (None, Bool, Status) would break gtest's own headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace dictra {
namespace {

using Lines = std::vector<std::string>;

KeyChord chord(const char* text)
{
    const Expected<KeyChord, QString> parsed = KeyChord::fromPortableText(QString::fromUtf8(text));
    EXPECT_TRUE(parsed) << text << ": " << parsed.error().toStdString();
    return parsed ? parsed.value() : KeyChord();
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ' ' << arguments.join(' ').toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// An X server of its own (Xvfb, with XInput 2 and XTest), so that a change of its keyboard layout
// reaches no other test of the session.
class PrivateServer {
public:
    PrivateServer()
    {
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("320x200x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        if (m_process.waitForReadyRead(10000))
            m_display = ':' + m_process.readLine().trimmed();
    }
    ~PrivateServer()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    QByteArray display() const { return m_display; }
    // setxkbmap on this server.
    void setLayout(const QString& layout) const
    {
        run(QStringLiteral("setxkbmap"), {QStringLiteral("-display"), QString::fromLatin1(m_display), layout});
    }

private:
    QProcess m_process;
    QByteArray m_display;
};

class X11ChordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"))
            << "needs the X11 session of scripts/test-env.sh";
        open({});
    }

    // Watches the keys of this X server (empty: the session's).
    void open(const QByteArray& displayName)
    {
        m_displayName = displayName;
        m_display = x11::openDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
        ASSERT_TRUE(m_display);
        m_manager.reset();
        m_source = std::make_unique<test::TappedSource>(displayName);
        m_manager = std::make_unique<HotkeyManager>(*m_source);
        QObject::connect(m_manager.get(), &HotkeyManager::hotkeyDown, [this] { reports.push_back("down"); });
        QObject::connect(m_manager.get(), &HotkeyManager::hotkeyUp, [this] { reports.push_back("up"); });
    }

    // Presses (all, in order) or releases (in reverse) these X key codes through XTest.
    void send(const std::vector<int>& codes, bool press)
    {
        std::vector<int> order = codes;
        if (!press)
            std::reverse(order.begin(), order.end());
        for (const int code : order)
            XTestFakeKeyEvent(m_display.get(), static_cast<unsigned>(code), press ? True : False, 0);
        XSync(m_display.get(), False);
    }
    // The key code of a keysym in the keymap as it is now (a connection of its own: Xlib keeps
    // the map it read first).
    int codeOf(KeySym sym) const
    {
        const x11::DisplayPtr display = x11::openDisplay(m_displayName.isEmpty() ? nullptr : m_displayName.constData());
        return display ? XKeysymToKeycode(display.get(), sym) : 0;
    }

    // Holds the chord's keys until the manager reports the press, then lets go until it reports
    // the release: each report is checked as it comes.
    void holdAndRelease(const std::vector<int>& codes)
    {
        reports.clear();
        send(codes, true);
        EXPECT_TRUE(QTest::qWaitFor([this] { return reports.size() == 1; }, 5000)) << "no press";
        EXPECT_TRUE(m_manager->isHotkeyPressed());
        send(codes, false);
        EXPECT_TRUE(QTest::qWaitFor([this] { return reports.size() == 2; }, 5000)) << "no release";
        EXPECT_EQ(reports, (Lines{"down", "up"}));
        EXPECT_FALSE(m_manager->isHotkeyPressed());
    }

    // Types the keys and checks that, once the monitor has read them, nothing was reported.
    void tapWithoutReport(const std::vector<int>& codes)
    {
        reports.clear();
        send(codes, true);
        send(codes, false);
        ASSERT_TRUE(m_source->barrier()) << "the monitor did not read the sentinel key";
        EXPECT_EQ(reports, Lines{});
    }

    std::unique_ptr<PrivateServer> m_server; // goes after every connection to it
    QByteArray m_displayName;
    x11::DisplayPtr m_display;
    std::unique_ptr<test::TappedSource> m_source;
    std::unique_ptr<HotkeyManager> m_manager;
    Lines reports;
};

TEST_F(X11ChordTest, ControlAltDAndF9AloneArePressAndRelease)
{
    const int ctrl = codeOf(XK_Control_L);
    const int alt = codeOf(XK_Alt_L);
    const int d = codeOf(XK_d);
    const int f9 = codeOf(XK_F9);
    ASSERT_TRUE(ctrl && alt && d && f9);

    ASSERT_TRUE(m_manager->setHotkey(chord("Ctrl+Alt+D")));
    EXPECT_EQ(m_source->refusal(m_manager->currentHotkey()), QString());
    ASSERT_TRUE(m_manager->start());
    holdAndRelease({ctrl, alt, d});
    tapWithoutReport({ctrl, d});       // Control + D is another chord
    tapWithoutReport({ctrl, alt, f9}); // and so is another key with the same modifiers

    ASSERT_TRUE(m_manager->setHotkey(chord("F9")));
    holdAndRelease({f9});
    tapWithoutReport({alt, f9}); // Alt + F9 is not F9
    holdAndRelease({f9});        // Alt let go: F9 alone again
    m_manager->stop();
}

// On a German layout the key where a US keyboard has Y types Z: Control + Alt + Z is that key,
// found from the current keymap, and the key that types Y now is not the chord. On an X server of
// its own: the session's is shared with other tests.
TEST_F(X11ChordTest, ALayoutThatMovesTheKeyMovesTheChord)
{
    m_server = std::make_unique<PrivateServer>();
    const PrivateServer& server = *m_server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    server.setLayout(QStringLiteral("us"));
    open(server.display());
    const int usZ = codeOf(XK_z);
    const int usY = codeOf(XK_y);
    ASSERT_TRUE(usZ && usY && usZ != usY);
    ASSERT_EQ(m_source->refusal(chord("Ctrl+Ä")).isEmpty(), false) << "a US layout has no key for Ä";

    server.setLayout(QStringLiteral("de"));
    ASSERT_EQ(codeOf(XK_z), usY) << "setxkbmap de did not swap Z and Y";
    EXPECT_EQ(m_source->refusal(chord("Ctrl+Ä")), QString()) << "the German layout has a key for Ä";

    ASSERT_TRUE(m_manager->setHotkey(chord("Ctrl+Alt+Z")));
    ASSERT_TRUE(m_manager->start());
    const int ctrl = codeOf(XK_Control_L);
    const int alt = codeOf(XK_Alt_L);
    holdAndRelease({ctrl, alt, usY});   // the key that types Z here
    tapWithoutReport({ctrl, alt, usZ}); // the key that types Y here
    m_manager->stop();
}

// What each backend binds for a chord, or why it cannot: the compositor's binding lines (sway,
// Hyprland), the portal's trigger, kglobalaccel's key combination, and the X11 keymap of the
// session (US layout).
TEST_F(X11ChordTest, EachBackendBindsWhatItCanAndSaysWhyNot)
{
    PortalGlobalShortcut portal;
    KGlobalAccelShortcut kglobalaccel;
    const struct {
        const char* name;
        KeyChord chord;
        const char* sway;   // the combination in the bindsym lines; nullptr: refused
        const char* hypr;   // "MODS, key" of the bind lines; nullptr: refused
        const char* portal; // the trigger; nullptr: refused
        int kglobalaccel;   // the key combination; 0: refused
        const char* x11;    // the refusal; "": binds
    } cases[] = {
        {"Ctrl+Alt+D", chord("Ctrl+Alt+D"), "Ctrl+Mod1+d", "CTRL ALT, d", "CTRL+ALT+d",
         (Qt::CTRL | Qt::ALT | Qt::Key_D).toCombined(), ""},
        {"F9", chord("F9"), "F9", ", F9", "F9", Qt::Key_F9, ""},
        {"Super+Shift+Space", HotkeyType::commandShiftSpace, "Mod4+Shift+space", "SUPER SHIFT, space",
         "LOGO+SHIFT+space", (Qt::META | Qt::SHIFT | Qt::Key_Space).toCombined(), ""},
        {"Super+H", chord("Meta+H"), "Mod4+h", "SUPER, h", "LOGO+h", (Qt::META | Qt::Key_H).toCombined(), ""},
        {"Pause", chord("Pause"), "Pause", ", Pause", "Pause", Qt::Key_Pause, ""},
        {"Ctrl+Shift+PgUp", chord("Ctrl+Shift+PgUp"), "Ctrl+Shift+Prior", "CTRL SHIFT, Prior", "CTRL+SHIFT+Prior",
         (Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp).toCombined(), ""},
        // Fn has no key of its own a desktop binds: Control + Space stands in for it there.
        {"Fn", HotkeyType::fnKey, "Ctrl+space", "CTRL, space", "CTRL+space", (Qt::CTRL | Qt::Key_Space).toCombined(),
         "This keyboard has no Fn key that X11 reports"},
        {"Ctrl+Ä", chord("Ctrl+Ä"), "Ctrl+U00E4", "CTRL, U00E4", "CTRL+U00E4", int(Qt::CTRL) | Qt::Key_Adiaeresis,
         "No key of the current keyboard layout types Control + Ä"},
        // A key Qt knows with no keysym name: only kglobalaccel, which takes Qt's codes, binds it.
        {"Ctrl+LaunchMail", KeyChord(Qt::ControlModifier, Qt::Key_LaunchMail), nullptr, nullptr, nullptr,
         (Qt::CTRL | Qt::Key_LaunchMail).toCombined(), "No key of the current keyboard layout types"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sway = hotkey::compositorBindingLines(c.chord, QStringLiteral("sway"), QStringLiteral("dd"));
        const auto hypr = hotkey::compositorBindingLines(c.chord, QStringLiteral("Hyprland"), QStringLiteral("dd"));
        if (c.sway) {
            ASSERT_TRUE(sway) << sway.error().toStdString();
            EXPECT_EQ(sway.value(), QStringList({QStringLiteral("bindsym --no-repeat %1 exec dd start").arg(c.sway),
                                                 QStringLiteral("bindsym --release %1 exec dd stop").arg(c.sway)}));
            ASSERT_TRUE(hypr);
            EXPECT_EQ(hypr.value(), QStringList({QStringLiteral("bind = %1, exec, dd start").arg(c.hypr),
                                                 QStringLiteral("bindr = %1, exec, dd stop").arg(c.hypr)}));
        } else {
            ASSERT_FALSE(sway);
            EXPECT_TRUE(sway.error().endsWith(QLatin1String("has no key name that a desktop reads")))
                << sway.error().toStdString();
            EXPECT_FALSE(hypr);
        }
        const ShortcutRequest request = ShortcutKeyEventSource::requestFor(c.chord);
        EXPECT_EQ(request.portalTrigger, QString::fromUtf8(c.portal ? c.portal : ""));
        EXPECT_EQ(portal.refusal(request).isEmpty(), c.portal != nullptr) << portal.refusal(request).toStdString();
        EXPECT_EQ(request.qtKeys, c.kglobalaccel);
        EXPECT_EQ(kglobalaccel.refusal(request), QString());
        const QString x11 = m_source->refusal(c.chord);
        if (*c.x11 == '\0')
            EXPECT_EQ(x11, QString());
        else
            EXPECT_TRUE(x11.startsWith(QString::fromUtf8(c.x11))) << x11.toStdString();
    }
    // No chord at all: every backend refuses.
    EXPECT_FALSE(m_source->refusal(KeyChord()).isEmpty());
    EXPECT_FALSE(kglobalaccel.refusal(ShortcutKeyEventSource::requestFor(KeyChord())).isEmpty());
    EXPECT_FALSE(hotkey::compositorBindingLines(KeyChord(), QStringLiteral("sway"), QStringLiteral("dd")));
}

// The portable text written is QKeySequence's own, so either reads what the other wrote.
TEST(KeyChordQtTest, PortableTextAgreesWithQKeySequence)
{
    for (const char* text :
         {"F9", "Ctrl+Alt+D", "Meta+Shift+Space", "Meta+Ctrl+Alt+Shift+D", "Meta+H", "Pause", "Ctrl+PgDown", "Esc",
          "Ctrl+Shift+F12", "Alt+,", "Ctrl+Ä", "Ctrl++", "Print", "Volume Up"}) {
        SCOPED_TRACE(text);
        const QKeySequence sequence(QString::fromUtf8(text), QKeySequence::PortableText);
        ASSERT_EQ(sequence.count(), 1);
        const KeyChord parsed = chord(text);
        EXPECT_EQ(parsed.combined(), sequence[0].toCombined());
        EXPECT_EQ(parsed.toPortableText(), sequence.toString(QKeySequence::PortableText));
    }
}

} // namespace
} // namespace dictra
