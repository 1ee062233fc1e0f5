// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace dictra {

// The progress of a file being transcribed: its name, a progress bar, a line of status and a
// Cancel button (Close once it has ended).
class FileTranscriptionWindow final : public QWidget {
    Q_OBJECT

public:
    explicit FileTranscriptionWindow(QWidget* parent = nullptr);

    void begin(const QString& fileName);
    // transcribed and decoded in seconds; decodingDone once the file's length is known.
    void setProgress(double transcribedSeconds, double decodedSeconds, bool decodingDone);
    void setFinished(const QString& message);
    void setFailed(const QString& message);
    bool isRunning() const { return m_running; }

signals:
    void cancelRequested();

private:
    void ended(const QString& message);

    QLabel* m_title = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_button = nullptr;
    bool m_running = false;
};

} // namespace dictra
