// SPDX-License-Identifier: MIT
#include "UnsentListView.h"

#include "Design.h"
#include "Palette.h"
#include "core/controller/UnsentDictations.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace dictra {
namespace {

// When the recording was made: from the "<UUID>_<seconds>" name, or the file's time.
QString recordedAt(const QString& wavPath)
{
    // The number must follow the last underscore and end the name: "abc_90" gives 90 seconds since
    // the epoch, while 13 digits or a trailing letter do not match and fall back to the file time.
    // Twelve digits fit easily in the 64-bit conversion.
    static const QRegularExpression stamped(QStringLiteral("_(\\d{1,12})$"));
    const QFileInfo info(wavPath);
    const QRegularExpressionMatch match = stamped.match(info.completeBaseName());
    const QDateTime when = match.hasMatch() ? QDateTime::fromSecsSinceEpoch(match.captured(1).toLongLong())
                                            : QFileInfo(UnsentDictations::audioFileOf(wavPath)).lastModified();
    return QLocale::system().toString(when.toLocalTime(), QLocale::ShortFormat);
}

} // namespace

// The list is kept by reference and must outlive the view. The title sits outside m_rows, so
// rebuild can empty the rows and only has to set the title's text and colour again.
UnsentListView::UnsentListView(const UnsentDictations& list, Look look, QWidget* parent)
    : QWidget(parent), m_list(list), m_look(look)
{
    setObjectName(QStringLiteral("unsentList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_title = new QLabel(this);
    m_title->setFont(Design::font(11, QFont::DemiBold));
    column->addWidget(m_title);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    column->addLayout(m_rows);
    connect(&m_list, &UnsentDictations::changed, this, &UnsentListView::rebuild);
    // The colours here are written into style sheets, which the palette's recolouring does not
    // rewrite, so a scheme change needs a rebuild. The dark look uses only fixed white and can
    // skip it.
    if (m_look == Look::light)
        connect(&Palette::instance(), &Palette::schemeChanged, this, &UnsentListView::rebuild);
    // The connections report later changes only, so the first rows are made here.
    rebuild();
}

// Throws away the rows and makes them anew from the list, so no row has to be matched to an entry
// or updated in place. It also decides whether the view shows at all.
void UnsentListView::rebuild()
{
    // takeAt hands over the layout item but not its widget, so both are deleted. Deleting a row
    // takes its labels, buttons and inner layout with it.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool dark = m_look == Look::dark;
    // The popover's dark panel keeps white text; the dashboard's list follows the scheme.
    const QColor& white = Palette::instance().color(Token::white);
    const auto css = [](const QColor& c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
    };
    const QString text = css(dark ? withOpacity(white, 0.85) : Palette::instance().color(Token::textPrimary));
    const QString muted = css(dark ? withOpacity(white, 0.5) : Palette::instance().color(Token::textSecondary));
    const QString fill = css(dark ? withOpacity(white, 0.06) : Palette::instance().color(Token::boxFill));
    m_title->setText(tr("Unsent dictations (%1)").arg(m_list.entries().size()));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    for (const UnsentDictation& entry : m_list.entries()) {
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("unsentRow"));
        // QLabel is itself a QFrame, so the object name in the selector keeps the fill and rounded
        // corners off the labels inside the row.
        row->setStyleSheet(QStringLiteral("QFrame#unsentRow { background: %1; border-radius: 8px; }").arg(fill));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 6, 8, 6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* when = new QLabel(recordedAt(entry.wavPath));
        when->setFont(Design::font(11, QFont::Medium));
        when->setStyleSheet(QStringLiteral("color: %1;").arg(text));
        // While an entry is being sent, its status takes the place of the stored reason.
        auto* reason = new QLabel(entry.sending ? tr("Sending…") : entry.reason);
        reason->setObjectName(QStringLiteral("unsentReason"));
        reason->setFont(Design::font(10));
        reason->setWordWrap(true);
        reason->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
        texts->addWidget(when);
        texts->addWidget(reason);
        layout->addLayout(texts, 1);
        // A recording in which no speech was found is sent only on purpose.
        auto* send =
            new QPushButton(entry.origin == UnsentDictation::Origin::nothingHeard ? tr("Send anyway") : tr("Send"));
        send->setObjectName(QStringLiteral("unsentSend"));
        auto* discard = new QPushButton(tr("Discard"));
        discard->setObjectName(QStringLiteral("unsentDiscard"));
        for (QPushButton* b : {send, discard}) {
            // Both buttons stay disabled while the entry is being sent, so it can be neither sent
            // twice nor discarded midway from here.
            b->setEnabled(!entry.sending);
            b->setCursor(Qt::PointingHandCursor);
            b->setFont(Design::font(11, QFont::Medium));
        }
        send->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #8B5CF6; border: none; "
                                           "border-radius: 6px; padding: 4px 10px; }"
                                           "QPushButton:disabled { background: #A1A1AA; }"));
        // The 1px border plus 3px and 9px of padding add up to the 4px and 10px of the borderless
        // send button, so the two come out equally high.
        discard->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid "
                                              "%2; border-radius: 6px; padding: 3px 9px; }")
                                   .arg(text, muted));
        // The lambdas hold their own copy of the path, since entry is a reference that is valid
        // only during this loop while a click comes later. The view itself changes nothing in the
        // list; it only emits the request with this path.
        const QString path = entry.wavPath;
        connect(send, &QPushButton::clicked, this, [this, path] { emit sendRequested(path); });
        connect(discard, &QPushButton::clicked, this, [this, path] { emit discardRequested(path); });
        layout->addWidget(send);
        layout->addWidget(discard);
        // The row was made without a parent; adding it to the layout makes it a child of this
        // view, which then owns it.
        m_rows->addWidget(row);
    }
    // A widget without a parent yet would show as a window of its own.
    if (m_list.isEmpty())
        hide();
    else if (parentWidget())
        show();
}

} // namespace dictra
