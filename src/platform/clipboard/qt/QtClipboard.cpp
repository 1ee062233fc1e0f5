#include "platform/clipboard/qt/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QThread>

namespace dictra {

namespace {

Q_LOGGING_CATEGORY(lcClipboard, "dictra.clipboard")

// The application's clipboard, or null when there is none usable from this thread.
QClipboard* usableClipboard()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        qCWarning(lcClipboard) << "no clipboard without a GUI application";
        return nullptr;
    }
    if (QThread::currentThread() != app->thread()) {
        qCWarning(lcClipboard) << "the clipboard is usable from the GUI thread only";
        return nullptr;
    }
    return QGuiApplication::clipboard();
}

} // namespace

bool QtClipboard::setText(const QString& text)
{
    QClipboard* clipboard = usableClipboard();
    if (clipboard == nullptr)
        return false;
    clipboard->setText(text, QClipboard::Clipboard);
    // Owning the selection means the text just set is what others get. Where ownership cannot be
    // told (no X11), the read-back shows whether the write took.
    if (clipboard->ownsClipboard())
        return true;
    const bool written = clipboard->text(QClipboard::Clipboard) == text;
    if (!written)
        qCWarning(lcClipboard) << "the clipboard did not take the text";
    return written;
}

QString QtClipboard::text() const
{
    QClipboard* clipboard = usableClipboard();
    return clipboard != nullptr ? clipboard->text(QClipboard::Clipboard) : QString();
}

} // namespace dictra
