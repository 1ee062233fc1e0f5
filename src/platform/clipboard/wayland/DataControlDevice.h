// SPDX-License-Identifier: MIT
#pragma once

#include "platform/clipboard/ClipboardSnapshot.h"
#include "platform/clipboard/wayland/DataControlClipboard.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

namespace dictra {

// The clipboard's content in each type it is offered as.
using ClipboardFormats = QList<ClipboardSnapshot::Format>;

// One seat's data-control device, whichever of the two protocols speaks it.
class DataControlClipboard::Device {
public:
    virtual ~Device() = default;
    virtual bool isValid() const = 0;
    // Offers the formats as the clipboard; empty formats clear it.
    virtual bool setFormats(const ClipboardFormats& formats) = 0;
    // What we offer, while we own the clipboard.
    virtual std::optional<ClipboardFormats> ownFormats() const = 0;
    // The types the current clipboard is offered as.
    virtual QList<QByteArray> offeredTypes() const = 0;
    // Asks the clipboard's owner to write it, as type, into fd (which stays ours to close).
    virtual bool receive(const QByteArray& type, int fd) = 0;
    // sent: another client asked for our clipboard (a send event on our source). selectionChanged:
    // the compositor announced a new clipboard (ours, another client's, or none).
    virtual void setListeners(std::function<void()> sent, std::function<void()> selectionChanged) = 0;
};

} // namespace dictra
