// SPDX-License-Identifier: MIT
#include "ui/common/FileTranscriptionWindow.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace dictra {

namespace {

// Shows the progress of one transcription at a time and can be reused for the next. begin() starts
// a run, setProgress() updates it, and setFinished() or setFailed() ends it through ended().
// m_running ties these together: it decides whether progress is accepted and what the button does.
// Durations arrive in seconds and are shown in minutes with one decimal, so 90 seconds reads as
// 1.5 in an English locale.
QString minutes(double seconds)
{
    return QLocale::system().toString(seconds / 60.0, 'f', 1);
}

} // namespace

FileTranscriptionWindow::FileTranscriptionWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("fileTranscriptionWindow"));
    setWindowTitle(tr("Transcribe a File"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("fileTranscriptionTitle"));
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("fileTranscriptionProgress"));
    m_bar->setAccessibleName(tr("Transcription progress"));
    m_bar->setRange(0, 1000);
    layout->addWidget(m_bar);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("fileTranscriptionStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_status);
    auto* row = new QHBoxLayout;
    row->addStretch();
    m_button = new QPushButton(tr("Cancel"));
    m_button->setObjectName(QStringLiteral("fileTranscriptionCancel"));
    m_button->setAccessibleName(tr("Cancel the transcription"));
    row->addWidget(m_button);
    layout->addLayout(row);
    // Cancelling only emits the request; the window stays in its running state until setFinished()
    // or setFailed() is called.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_running)
            emit cancelRequested();
        else
            close();
    });
    resize(420, sizeHint().height());
}

void FileTranscriptionWindow::begin(const QString& fileName)
{
    m_running = true;
    m_title->setText(tr("Transcribing %1").arg(fileName));
    m_bar->setRange(0, 0); // busy until the first figures
    m_status->setText(tr("Reading the file…"));
    m_button->setText(tr("Cancel"));
    m_button->setAccessibleName(tr("Cancel the transcription"));
    m_button->setEnabled(true);
}

void FileTranscriptionWindow::setProgress(double transcribedSeconds, double decodedSeconds, bool decodingDone)
{
    // Progress that arrives after the end is dropped, so it cannot overwrite the final message.
    if (!m_running)
        return;
    // With nothing decoded yet there is no length to divide by, and the bar stays in its busy
    // state.
    if (decodedSeconds > 0) {
        m_bar->setRange(0, 1000);
        // While the file is still read, the part read so far counts for most of the bar.
        const double whole = decodingDone ? decodedSeconds : decodedSeconds * 1.25;
        // With 45 s transcribed and 60 s decoded, the bar stands at 45 / 75, or 600, while reading
        // goes on, and at 45 / 60, or 750, once decoding is done. The cap keeps the value in range
        // if more is reported transcribed than decoded.
        m_bar->setValue(int(1000 * std::min(1.0, transcribedSeconds / whole)));
    }
    m_status->setText(
        decodingDone
            ? tr("%1 of %2 min transcribed").arg(minutes(transcribedSeconds), minutes(decodedSeconds))
            : tr("%1 min transcribed, %2 min read so far").arg(minutes(transcribedSeconds), minutes(decodedSeconds)));
}

void FileTranscriptionWindow::setFinished(const QString& message)
{
    // A run may end before any figures came, with the bar still in the 0 to 0 busy range; a real
    // range is needed for it to show as full.
    m_bar->setRange(0, 1000);
    m_bar->setValue(1000);
    ended(message);
}

void FileTranscriptionWindow::setFailed(const QString& message)
{
    ended(message);
}

// Clearing m_running is what turns the button from Cancel into Close; its texts only follow.
// begin() reverses both.
void FileTranscriptionWindow::ended(const QString& message)
{
    m_running = false;
    m_status->setText(message);
    m_status->setAccessibleName(message);
    m_button->setText(tr("Close"));
    m_button->setAccessibleName(tr("Close"));
}

} // namespace dictra
