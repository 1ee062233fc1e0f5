// SPDX-License-Identifier: MIT
#pragma once

#include "ui/common/ProjectLinks.h"

#include <QWidget>

namespace dictra {

class APIKeyStore;
class AddAPIKeyView;

// The "Add API Key" window (400 x 520, titled, closable, fixed size, centred). Closing it with
// its close button only hides it: shown again, it keeps what was typed. After a key was stored it
// closes itself and then emits keyAdded.
class AddAPIKeyWindow final : public QWidget {
    Q_OBJECT

public:
    AddAPIKeyWindow(APIKeyStore& store, ProjectLinks links, QWidget* parent = nullptr);

    AddAPIKeyView* view() const { return m_view; }
    // Brings the window to the front and gives it the keyboard focus.
    void present();

signals:
    // A key was stored and the window has closed.
    void keyAdded();

private:
    AddAPIKeyView* m_view;
};

} // namespace dictra
