// SPDX-License-Identifier: MIT
#pragma once

#include "platform/clipboard/Clipboard.h"
#include "platform/wayland/WaylandConnection.h"

#include <functional>
#include <memory>

namespace dictra {

namespace wayland {
class OfferSnapshotReader;
}

// The Wayland clipboard through the compositor's data-control protocol (ext-data-control when
// offered, else wlr-data-control), which lets an application without a focused window set and
// read the clipboard, as QClipboard cannot on Wayland. After setText() this object owns the
// selection and answers the applications that paste, until another client takes it or this
// object goes. It keeps snapshots of another client's clipboard (every type, 8 MiB at most) to
// give back after a paste. Everything runs on the connection's thread; nothing blocks it but
// text()'s short, bounded read of another client's clipboard.
class DataControlClipboard final : public Clipboard {
public:
    explicit DataControlClipboard(wayland::WaylandConnection& connection);
    ~DataControlClipboard() override;

    DataControlClipboard(const DataControlClipboard&) = delete;
    DataControlClipboard& operator=(const DataControlClipboard&) = delete;

    // Whether the compositor behind connection offers data-control on a seat.
    static bool isAvailable(const wayland::WaylandConnection& connection);

    // False when data-control is missing, the compositor withdrew it, or the connection broke.
    bool isValid() const;
    // Offers the text (UTF-8, as plain text and the X11 string types) as the clipboard. Returns
    // once the request is sent; false when the clipboard cannot be set.
    bool setText(const QString& text) override;
    // The same, also offered as "x-kde-passwordManagerHint" = "secret", by which clipboard
    // managers know to keep the text out of their history.
    bool setTransientText(const QString& text) override;
    // Our own text while we own the clipboard; otherwise the current owner's text, read with a
    // wait of 200 ms at most. Empty when there is none, it is not text, or the owner does not
    // answer in time. Reflects the clipboard changes this thread's event loop has taken in.
    QString text() const override;

    // Snapshots read the owner's every type at once, on this thread's event loop, all from the
    // one offer that was the clipboard when it began; when another client takes the clipboard
    // meanwhile the read starts over on the new offer, and when the owner goes, what it had not
    // handed over whole is left out.
    bool supportsSnapshots() const override { return isValid(); }
    void takeSnapshot() override;
    bool snapshotSettled() const override;
    bool restoreSnapshot() override;
    void dropSnapshot() override;

    // Every send event on our source.
    bool reportsReads() const override { return isValid(); }

    class Device;

private:
    void readSnapshot();
    void selectionChanged();
    void roundTrip(std::function<void()> done);

    wayland::WaylandConnection& m_connection;
    std::unique_ptr<Device> m_device;
    std::unique_ptr<wayland::OfferSnapshotReader> m_snapshot;
    int m_snapshotRestarts = 0;
};

} // namespace dictra
