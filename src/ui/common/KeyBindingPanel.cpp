// SPDX-License-Identifier: MIT
#include "ui/common/KeyBindingPanel.h"

#include "core/hotkey/CompositorBinding.h"
#include "platform/permissions/Permissions.h"
#include "ui/common/Design.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace dictra {

// Builds a panel from what Permissions reports and keeps its key binding lines current. The
// constructor reads the missing features and the need for a binding, sets visibility from them,
// and ends with a default chord in setHotkey so that the lines are filled from the start. Each
// later setHotkey call rebuilds the lines from the chord, the compositor name and the command
// found by programForBindings. The Permissions object is kept by reference, so it must outlive the
// panel.
KeyBindingPanel::KeyBindingPanel(const Permissions& permissions, QWidget* parent)
    : QWidget(parent), m_permissions(permissions)
{
    setObjectName(QStringLiteral("keyBindingPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(6);

    const QString compositor = permissions.compositorName();
    m_title = new QLabel(compositor.isEmpty()
                             ? tr("Bind the hotkey in your desktop's keyboard settings:")
                             : tr("Add these lines to your %1 configuration, then reload it:").arg(compositor),
                         this);
    m_title->setWordWrap(true);
    m_lines = new QLabel(this);
    m_lines->setObjectName(QStringLiteral("keyBindingLines"));
    m_lines->setFont(Design::monospacedFont(11));
    m_lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_lines->setWordWrap(true);
    m_copy = new QPushButton(tr("Copy"), this);
    m_copy->setObjectName(QStringLiteral("keyBindingCopy"));
    m_copy->setAccessibleName(tr("Copy the key binding lines"));
    // The text is read at the moment of the click, so the button copies the lines of the latest
    // setHotkey call.
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_bindingText);
        emit copied();
    });
    m_missing = new QLabel(m_permissions.missingFeatures().join(QLatin1Char('\n')), this);
    m_missing->setObjectName(QStringLiteral("missingFeatures"));
    m_missing->setWordWrap(true);

    layout->addWidget(m_title);
    layout->addWidget(m_lines);
    layout->addWidget(m_copy, 0, Qt::AlignLeft);
    layout->addWidget(m_missing);

    const bool binding = m_permissions.hotkeyNeedsBinding();
    m_title->setVisible(binding);
    m_lines->setVisible(binding);
    m_copy->setVisible(binding);
    m_missing->setVisible(!m_missing->text().isEmpty());
    setVisible(isNeeded());
    setHotkey(HotkeyType::controlSpace);
}

bool KeyBindingPanel::isNeeded() const
{
    return m_permissions.hotkeyNeedsBinding() || !m_permissions.missingFeatures().isEmpty();
}

void KeyBindingPanel::setHotkey(const KeyChord& chord)
{
    const Expected<QStringList, QString> lines =
        hotkey::compositorBindingLines(chord, m_permissions.compositorName(), programForBindings());
    // On failure the binding text is empty and only the label carries the reason, so an error
    // message can never be copied as if it were configuration.
    m_bindingText = lines ? lines.value().join(QLatin1Char('\n')) : QString();
    m_lines->setText(lines ? m_bindingText : tr("%1 cannot be bound here: %2").arg(chord.displayName(), lines.error()));
}

QString KeyBindingPanel::programForBindings()
{
    // `dictradesk` on the PATH runs this Qt program under another name and says its own.
    const QString front = qEnvironmentVariable("DICTRADESK_PROGRAM");
    const QString self = QFileInfo(front).isExecutable() ? front : QCoreApplication::applicationFilePath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("dictradesk"));
    // Canonical paths resolve symbolic links: if /usr/bin/dictradesk links to /opt/d/dictradesk
    // and self is the latter, both give the same path and the short name is enough.
    if (!onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == QFileInfo(self).canonicalFilePath())
        return QStringLiteral("dictradesk");
    return self.isEmpty() ? QStringLiteral("dictradesk") : self;
}

} // namespace dictra
