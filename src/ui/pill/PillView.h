// SPDX-License-Identifier: MIT
#pragma once

#include "core/AppState.h"

#include <QRegion>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QTimer;
class QVariantAnimation;

namespace dictra {

class ElidedLabel;
class HotkeyManager;
class RecordingBars;
class Spinner;
class SpringAnimation;
class StyledButton;

// The content of the floating pill: a thin bar while idle, a dark capsule with the idle hint,
// the recording bars, the transcribing spinner or the error with Retry and discard. It follows
// the state manager and the hotkey; every action goes out as a signal. Size changes
// between forms move with the UI spring; new content fades in.
class PillView final : public QWidget {
    Q_OBJECT

public:
    enum class Branch { collapsed, idle, recording, transcribing, error };

    static constexpr int kWidth = 400;
    static constexpr int kHeight = 50;

    PillView(AppStateManager& state, const HotkeyManager& hotkeys, QWidget* parent = nullptr);
    ~PillView() override;

    Branch branch() const { return m_branch; }
    bool isExpanded() const { return m_branch != Branch::collapsed; }
    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);

    // The pill's shape as drawn now (mid-animation included) and where it is heading.
    QRectF pillRect() const { return m_rect; }
    QRectF targetPillRect() const;
    // The area the pill paints into (the shape plus its shadow): the window's input and
    // bounding shape on desktops that cannot show transparency.
    QRegion paintedRegion() const;

    // "Click or hold <key> to start dictating" shown as the collapsed bar's tooltip ("press" in
    // toggle mode).
    QString collapsedToolTip() const;
    // The microphone's level now, which the recording bars follow (fractions of full scale).
    void setInputLevel(float rms, float peak);
    // The words heard so far in a live dictation: the latest of them replace "Recording..." on
    // one line, and a screen reader hears them in the pill's description. Cleared when the
    // recording ends.
    void setLiveText(const QString& text);
    QString liveText() const { return m_liveText; }
    // How long a notice of the state manager replaces the recording or transcribing text.
    static constexpr int kNoticeMs = 5000;
    QString hotkeySymbolText() const;
    // The right-click menu, made on first use (measuring its items would load the font database).
    QMenu* contextMenu();
    // True while any animation of the view (spring, fade, bars, spinner) is running.
    bool hasRunningAnimation() const;

    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    // The painted shape moved or changed size.
    void shapeChanged();
    // The pill left its collapsed form (a recording began, a failure, the pointer arrived).
    void expanded();
    // The user's requests: a click on the idle pill, its buttons, its context menu.
    void startRecordingRequested();
    void stopRecordingRequested();
    void cancelRecordingRequested();
    void retryRequested();
    void openSettingsRequested(); // the error's Settings button (a model the service does not offer)
    void discardRequested();
    void openHistoryRequested(); // the context menu's "Settings" (the dashboard)
    void quitRequested();        // the context menu's "Quit Dictra"

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildPages();
    QMenu* buildMenu();
    void refresh();
    void applyRect(const QRectF& rect);
    // Shows the page (none: the collapsed bar) and hides the others.
    void showOnlyPage(QWidget* page);
    QWidget* pageFor(Branch branch) const;
    QSize contentSizeFor(Branch branch) const;
    void refreshTexts();

    AppStateManager& m_state;
    const HotkeyManager& m_hotkeys;

    Branch m_branch = Branch::collapsed;
    bool m_hovering = false;
    bool m_pressedInPill = false;
    QRectF m_rect;
    qreal m_expansion = 0; // 0 collapsed look, 1 capsule look

    SpringAnimation* m_rectSpring;
    SpringAnimation* m_expansionSpring;
    QVariantAnimation* m_fade;

    QWidget* m_content = nullptr;
    QGraphicsOpacityEffect* m_contentOpacity = nullptr;
    QWidget* m_idlePage = nullptr;
    QLabel* m_idleSymbol = nullptr;
    QLabel* m_idleLead = nullptr;
    QLabel* m_recordingText = nullptr;
    QLabel* m_transcribingText = nullptr;
    QTimer* m_noticeTimer = nullptr;
    QString m_liveText;
    QWidget* m_recordingPage = nullptr;
    RecordingBars* m_bars = nullptr;
    StyledButton* m_stopButton = nullptr;
    StyledButton* m_cancelButton = nullptr;
    QWidget* m_transcribingPage = nullptr;
    Spinner* m_spinner = nullptr;
    QWidget* m_errorPage = nullptr;
    ElidedLabel* m_errorText = nullptr;
    StyledButton* m_retryButton = nullptr;
    StyledButton* m_settingsButton = nullptr;
    StyledButton* m_discardButton = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace dictra
