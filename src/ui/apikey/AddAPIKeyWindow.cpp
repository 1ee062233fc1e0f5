// SPDX-License-Identifier: MIT
#include "AddAPIKeyWindow.h"

#include "AddAPIKeyView.h"
#include "ui/common/AppIcon.h"
#include "ui/common/Palette.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace dictra {

// Hosts the key form in a fixed-size top-level window and passes on its keyAdded signal. The form
// is created without a parent; adding it to the layout makes this window its owner.
AddAPIKeyWindow::AddAPIKeyWindow(APIKeyStore& store, ProjectLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("AddAPIKeyWindow"));
    setWindowTitle(tr("Add API Key"));
    setWindowIcon(appIcon());
    m_view = new AddAPIKeyView(store, std::move(links));
    connect(m_view, &AddAPIKeyView::keyAdded, this, [this] {
        // Closing comes first, so receivers of keyAdded already find the window hidden.
        close();
        emit keyAdded();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFixedSize(AddAPIKeyView::kWidth, AddAPIKeyView::kHeight);
    // Escape closes the window without saving, as its close button does.
    connect(new QShortcut(QKeySequence::Cancel, this), &QShortcut::activated, this, &QWidget::close);
    m_view->setFocus(); // the key field, once the window is active
    // Without a screen the window keeps its default position. The fixed size is set above, so
    // rect() is already final here, before the first show.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Palette::instance().follow(this);
}

void AddAPIKeyWindow::present()
{
    show();
    raise();
    activateWindow();
}

} // namespace dictra
