// SPDX-License-Identifier: MIT
// Files transcribed from the tray menu, the dashboard's button or a file dropped on it: one at a
// time, with a window that shows the progress and cancels; the text goes into the history and
// onto the clipboard.
#include "AppDelegate.h"
#include "audio/CodecModule.h"
#include "audio/FileTranscription.h"
#include "core/settings/Settings.h"
#include "core/transcription/ServiceKind.h"
#include "core/transcription/TranscriptionOptions.h"
#include "ui/common/FileTranscriptionWindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace dictra {

// Returns before a file is known: the choice arrives later through fileSelected, and a dialog that
// is cancelled starts nothing.
void AppDelegate::chooseFileToTranscribe()
{
    // m_fileDialog is a QPointer, which turns null by itself once the dialog is deleted. Non-null
    // therefore means a dialog is still there, and a second request brings it forward instead of
    // opening another.
    if (m_fileDialog) {
        m_fileDialog->raise();
        m_fileDialog->activateWindow();
        return;
    }
    auto* dialog = new QFileDialog(nullptr, tr("Transcribe a File"),
                                   QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
                                   tr("Audio and video (*.mp3 *.m4a *.wav *.ogg *.opus *.flac *.webm *.mp4 *.mkv *.mov "
                                      "*.avi *.aac *.wma *.mpeg *.mpga);;All files (*)"));
    dialog->setObjectName(QStringLiteral("transcribeFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The dialog has no parent to delete it. Deleting it on close, whether accepted or cancelled,
    // also clears m_fileDialog, so that the next request can make a new one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &AppDelegate::transcribeFile);
    m_fileDialog = dialog;
    dialog->open();
}

// Ends in one of three ways: a file already running keeps going and the new path is dropped;
// without a key the key window opens and the path is not kept; otherwise the transcription starts.
void AppDelegate::transcribeFile(const QString& path)
{
    // Made and wired once, then used for every later file. The connections must stay inside this
    // block: repeated for each file, they would add each result to the history several times.
    if (!m_fileTranscription) {
        m_fileCodec = std::make_shared<CodecModule>();
        // Hands over a function rather than the key, so the key is looked up when the manager asks
        // for it.
        m_fileManager = std::make_unique<TranscriptionManager>([this] { return m_keys.load(); });
        m_fileTranscription = std::make_unique<FileTranscription>(*m_fileCodec, *m_fileManager);
        m_fileWindow = std::make_unique<FileTranscriptionWindow>();
        connect(m_fileWindow.get(), &FileTranscriptionWindow::cancelRequested, m_fileTranscription.get(),
                &FileTranscription::cancel);
        connect(m_fileTranscription.get(), &FileTranscription::progress, m_fileWindow.get(),
                &FileTranscriptionWindow::setProgress);
        connect(m_fileTranscription.get(), &FileTranscription::failed, m_fileWindow.get(),
                &FileTranscriptionWindow::setFailed);
        connect(m_fileTranscription.get(), &FileTranscription::cancelled, m_fileWindow.get(),
                [this] { m_fileWindow->setFailed(tr("Cancelled. Nothing was kept.")); });
        connect(m_fileTranscription.get(), &FileTranscription::finished, this,
                [this](const QString& text, double seconds, const QString& model) {
                    // The history comes first, so the text is kept even when the clipboard then
                    // refuses it. An empty model name is stored as no model.
                    m_historyStore->addEntry(text, seconds,
                                             model.isEmpty() ? std::nullopt : std::optional<QString>(model));
                    const bool copied = m_platform.clipboard->setText(text);
                    m_fileWindow->setFinished(copied ? tr("Done: the text is on the clipboard and in the history.")
                                                     : tr("Done: the text is in the history (the clipboard could not "
                                                          "be written)."));
                });
    }
    if (m_fileTranscription->isRunning()) {
        notifyUser(tr("A file is being transcribed already"));
    } else if (m_keys.presence() == APIKeyStore::Presence::absent) {
        showAddAPIKeyPrompt();
        return;
    } else {
        // The window is set up before the start, so that a signal sent from within start() meets a
        // window already showing this file.
        m_fileWindow->begin(QFileInfo(path).fileName());
        m_fileTranscription->start(path, m_settings.transcriptionOptions());
    }
    // Also reached when another file is running: the user then sees that file's progress next to
    // the notice.
    m_fileWindow->show();
    m_fileWindow->raise();
    m_fileWindow->activateWindow();
}

} // namespace dictra
