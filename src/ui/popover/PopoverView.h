// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace dictra {

class AppStateManager;
class Clipboard;
class ElidedLabel;
class HistoryStore;
class HotkeyManager;
class StyledButton;

// The content of the tray popover (300 x 420): the state badge, the hotkey hint with a Start
// Recording button, today's figures, the newest transcription with a copy button, the buttons to
// the dashboard, the settings and quitting, and the credit line.
class PopoverView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 420;
    static constexpr int kCopyFeedbackMs = 2000;

    // authorPage: where the credit line leads (none when empty).
    PopoverView(AppStateManager& state, const HotkeyManager& hotkeys, HistoryStore& history, Clipboard& clipboard,
                const QString& authorPage = QString(), QWidget* parent = nullptr);

    // How long the copy button shows its check mark (2 s; tests shorten it).
    void setCopyFeedbackDuration(int ms) { m_copyFeedbackMs = ms; }
    bool copiedLast() const { return m_copiedLast; }
    // Shows the list of unsent dictations above the Start Recording button; the view hides
    // itself while the list is empty.
    void setUnsentView(QWidget* view);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    // The user's requests from the popover's buttons.
    void startRecordingRequested();
    void openSettingsRequested();
    void openHistoryRequested();
    void quitRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildHeader();
    void refreshState();
    void refreshHint();
    void refreshHistory();
    void copyNewest();
    void setCopied(bool copied);

    AppStateManager& m_state;
    const HotkeyManager& m_hotkeys;
    HistoryStore& m_history;
    Clipboard& m_clipboard;
    const QString m_authorPage;
    int m_copyFeedbackMs = kCopyFeedbackMs;
    bool m_copiedLast = false;

    QWidget* m_badgeDot = nullptr;
    QLabel* m_badgeText = nullptr;
    QLabel* m_hint = nullptr;
    QVBoxLayout* m_column = nullptr;
    QLabel* m_entryCount = nullptr;
    QLabel* m_wordCount = nullptr;
    QWidget* m_recentCard = nullptr;
    QLabel* m_recentTime = nullptr;
    ElidedLabel* m_recentText = nullptr;
    StyledButton* m_copyButton = nullptr;
};

} // namespace dictra
