// SPDX-License-Identifier: MIT
#include "platform/clipboard/qt/QtClipboard.h"

#include "platform/clipboard/qt/X11SelectionSnapshot.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <xcb/xproto.h>

namespace dictra {

namespace {

Q_LOGGING_CATEGORY(lcClipboard, "dictra.clipboard.qt")

const auto kPasswordManagerHint = QStringLiteral("x-kde-passwordManagerHint");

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

// The plain-text targets of an X selection, best first; Qt offers all of them for a text.
constexpr const char* kTextTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"};

bool isTextTarget(const QByteArray& name)
{
    for (const char* target : kTextTargets) {
        if (name == target)
            return true;
    }
    return name == "COMPOUND_TEXT" || name.startsWith("text/plain");
}

// The snapshot as mime data for Qt to offer: the text once, every other mime type as it came.
// Targets that are not mime types (PIXMAP, Qt's internal names) cannot be offered again.
QMimeData* mimeDataFor(const x11::SelectionSnapshot& snapshot)
{
    auto* data = new QMimeData;
    for (const char* target : kTextTargets) {
        const auto it = std::find_if(snapshot.formats.begin(), snapshot.formats.end(),
                                     [&](const auto& format) { return format.name == target; });
        if (it != snapshot.formats.end()) {
            data->setText(qstrcmp(target, "STRING") == 0 ? QString::fromLatin1(it->data) : QString::fromUtf8(it->data));
            break;
        }
    }
    for (const auto& format : snapshot.formats) {
        if (!isTextTarget(format.name) && format.name.contains('/'))
            data->setData(QString::fromLatin1(format.name), format.data);
    }
    return data;
}

// The text on its way to a paste: it tells each time another application fetches it (Qt asks
// the mime data for its bytes when a selection request comes in; a request for the list of
// targets does not).
class ReadReportingMimeData final : public QMimeData {
public:
    explicit ReadReportingMimeData(std::function<void()> onRead) : m_onRead(std::move(onRead)) {}

    // Reads from inside this process are not another application's.
    void setQuiet(bool quiet) { m_quiet = quiet; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (!m_quiet && m_onRead)
            m_onRead();
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::function<void()> m_onRead;
    bool m_quiet = false;
};

} // namespace

// The requestor of the X selection request Qt is handling: Qt answers a request right after the
// native event filters have seen it, on the same thread.
class QtClipboard::SelectionRequestWatcher final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST)
            m_requestor = reinterpret_cast<const xcb_selection_request_event_t*>(event)->requestor;
        return false;
    }
    quint64 requestor() const { return m_requestor; }

private:
    quint64 m_requestor = 0;
};

// One snapshot being read on its own thread. The thread ends by itself within the time limit, or
// soon after cancel is set.
class QtClipboard::SnapshotJob {
public:
    // done is called on the reading thread once the result is there.
    explicit SnapshotJob(std::function<void()> done)
        : m_thread([this, done = std::move(done)] {
              x11::SelectionSnapshot result = x11::readClipboardSelection(
                  ClipboardSnapshot::kMaxBytes, std::chrono::milliseconds(ClipboardSnapshot::kTimeLimitMs), m_cancel);
              {
                  std::lock_guard lock(m_mutex);
                  m_result = std::move(result);
                  m_done = true;
              }
              done();
          })
    {}
    ~SnapshotJob()
    {
        m_cancel = true;
        m_thread.join();
    }
    SnapshotJob(const SnapshotJob&) = delete;
    SnapshotJob& operator=(const SnapshotJob&) = delete;

    // The snapshot once it is read; nothing while the read goes on.
    std::optional<x11::SelectionSnapshot> result() const
    {
        std::lock_guard lock(m_mutex);
        return m_done ? std::optional(m_result) : std::nullopt;
    }

private:
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_mutex;
    bool m_done = false;
    x11::SelectionSnapshot m_result;
    std::thread m_thread; // last: starts once everything it uses exists
};

QtClipboard::QtClipboard()
{
    if (supportsSnapshots()) {
        m_requests = std::make_unique<SelectionRequestWatcher>();
        QCoreApplication::instance()->installNativeEventFilter(m_requests.get());
    }
}

QtClipboard::~QtClipboard()
{
    if (m_requests && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(m_requests.get());
}

bool QtClipboard::setMimeData(QMimeData* data, const QString& expectedText)
{
    QClipboard* clipboard = usableClipboard();
    if (clipboard == nullptr) {
        delete data;
        return false;
    }
    clipboard->setMimeData(data, QClipboard::Clipboard);
    // Owning the selection means the text just set is what others get. Where ownership cannot be
    // told (no X11), the read-back shows whether the write took.
    if (clipboard->ownsClipboard()) {
        m_lastSet = data;
        return true;
    }
    const bool written = clipboard->text(QClipboard::Clipboard) == expectedText;
    if (!written)
        qCWarning(lcClipboard) << "the clipboard did not take the text";
    m_lastSet = written ? data : nullptr;
    return written;
}

bool QtClipboard::setText(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    return setMimeData(data, text);
}

bool QtClipboard::setTransientText(const QString& text)
{
    auto* data = new ReadReportingMimeData([this] { notifyRead(m_requests ? m_requests->requestor() : 0); });
    data->setText(text);
    data->setData(kPasswordManagerHint, QByteArrayLiteral("secret"));
    return setMimeData(data, text);
}

QString QtClipboard::text() const
{
    QClipboard* clipboard = usableClipboard();
    if (clipboard == nullptr)
        return {};
    auto* own = dynamic_cast<ReadReportingMimeData*>(m_lastSet.data());
    if (own != nullptr)
        own->setQuiet(true);
    const QString text = clipboard->text(QClipboard::Clipboard);
    if (own != nullptr)
        own->setQuiet(false);
    return text;
}

bool QtClipboard::reportsReads() const
{
    return supportsSnapshots();
}

bool QtClipboard::supportsSnapshots() const
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void QtClipboard::takeSnapshot()
{
    if (!supportsSnapshots())
        return;
    // Ending the previous read (if any) waits at most one poll slice of its thread.
    m_job.reset();
    // The reading thread reports back through the GUI thread's event loop; a report that comes
    // after this object went is dropped with m_context.
    m_job = std::make_shared<SnapshotJob>([this] {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                if (m_job != nullptr && snapshotSettled())
                    notifySnapshotSettled();
            },
            Qt::QueuedConnection);
    });
}

bool QtClipboard::snapshotSettled() const
{
    return m_job == nullptr || m_job->result().has_value();
}

bool QtClipboard::restoreSnapshot()
{
    const std::shared_ptr<SnapshotJob> job = std::exchange(m_job, nullptr);
    if (job == nullptr)
        return false;
    const std::optional<x11::SelectionSnapshot> snapshot = job->result();
    if (!snapshot) {
        qCInfo(lcClipboard) << "the clipboard snapshot was not read in time; not restored";
        return false;
    }
    QClipboard* clipboard = usableClipboard();
    if (clipboard == nullptr)
        return false;
    // Another application took the clipboard after our paste: its content stays.
    if (m_lastSet == nullptr || !clipboard->ownsClipboard() ||
        clipboard->mimeData(QClipboard::Clipboard) != m_lastSet) {
        qCInfo(lcClipboard) << "the clipboard changed since the paste; not restored";
        return false;
    }
    switch (snapshot->state) {
    case x11::SelectionSnapshot::State::complete:
        if (snapshot->formats.isEmpty()) {
            qCInfo(lcClipboard).noquote()
                << "no format of the clipboard could be kept; not restored; left out:" << snapshot->omissionList();
            return false;
        }
        clipboard->setMimeData(mimeDataFor(*snapshot), QClipboard::Clipboard);
        m_lastSet = nullptr;
        if (snapshot->omitted.isEmpty())
            qCInfo(lcClipboard) << "clipboard restored:" << snapshot->formats.size() << "formats,"
                                << snapshot->totalBytes << "bytes";
        else
            qCInfo(lcClipboard).noquote() << "clipboard restored:" << snapshot->formats.size() << "formats,"
                                          << snapshot->totalBytes << "bytes; left out:" << snapshot->omissionList();
        return true;
    case x11::SelectionSnapshot::State::empty:
        clipboard->clear(QClipboard::Clipboard);
        m_lastSet = nullptr;
        return true;
    case x11::SelectionSnapshot::State::tooLarge:
        qCInfo(lcClipboard).noquote() << "the clipboard is too large to keep; not restored:"
                                      << snapshot->omissionList();
        return false;
    case x11::SelectionSnapshot::State::failed:
        qCInfo(lcClipboard) << "the clipboard could not be copied; not restored";
        return false;
    }
    return false;
}

void QtClipboard::dropSnapshot()
{
    m_job.reset();
}

} // namespace dictra
