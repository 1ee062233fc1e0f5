// SPDX-License-Identifier: MIT
#include "AddAPIKeyView.h"

#include "core/APIKeyStore.h"
#include "core/DebugLog.h"
#include "core/Graphemes.h"
#include "core/LogCategories.h"
#include "ui/common/Design.h"
#include "ui/common/Palette.h"
#include "ui/common/StyledButton.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

namespace dictra {
namespace {

// Builds the fixed-size page on which the user enters an API key, and hands the key to
// APIKeyStore. The constructor lays out header, body and footer and wires up the controls. The
// Save button and Return both lead to saveKey(), which checks the trimmed text, reports a problem
// through setErrorMessage() and emits keyAdded() on success. updateSaveButton() works out the
// button's state from the field's text and m_isValidating, so it runs after each change of either.
const QColor& token(Token t)
{
    return Palette::instance().color(t);
}

// The label has no parent yet; the layout it is added to gives it one. The colour goes into
// WindowText, the palette role QLabel draws its text with.
QLabel* makeText(const QString& text, const QFont& font, const QColor& colour)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

QWidget* makeDivider()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    // A plain QWidget does not fill its background by itself; with this set, it is painted in the
    // palette's Window colour, which is set below.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, token(Token::hairline));
    line->setPalette(pal);
    return line;
}

// The key field's rounded box: light fill, 1 px outline (red at 50 % while a message is shown).
class FieldFrame final : public QWidget {
public:
    using QWidget::QWidget;
    // Only records the state and asks for a repaint; paintEvent() picks the outline colour from
    // it.
    void setAlert(bool alert)
    {
        m_alert = alert;
        update();
    }
    bool alert() const { return m_alert; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A 1 px pen is centred on the path, so the path is moved in by half a pixel to keep the
        // line whole and inside the widget. At a width of 100 it runs from 0.5 to 99.5 and the
        // line covers 0 to 100.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, token(Token::boxFill));
        p.setPen(QPen(m_alert ? withOpacity(Design::SystemColors::red(), 0.5) : token(Token::hairline), 1));
        p.drawPath(path);
    }

private:
    bool m_alert = false;
};

// Opens an address only if it parses strictly and has both a scheme and a host. An empty address,
// a bare path or a mailto link is ignored without a message.
void openUrl(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
        QDesktopServices::openUrl(url);
}

} // namespace

AddAPIKeyView::AddAPIKeyView(APIKeyStore& store, ProjectLinks links, QWidget* parent)
    : QWidget(parent), m_store(store), m_links(std::move(links))
{
    setObjectName(QStringLiteral("AddAPIKeyView"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, token(Token::surface));
    setPalette(pal);

    auto* root = new QVBoxLayout(this);
    // No margins or spacing at this level, so that the dividers reach both edges; header, body and
    // footer bring their own.
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header.
    auto* logo = new StyledButton;
    logo->setSymbol(QStringLiteral("waveform"), 48);
    logo->setForeground(token(Token::accent));
    // The logo is a button used only as a picture, so mouse events pass through it.
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(0, 32, 0, 24);
    header->addWidget(logo, 0, Qt::AlignHCenter);
    root->addLayout(header);
    root->addWidget(makeDivider());

    // Body.
    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(20);

    auto* intro = new QVBoxLayout;
    intro->setSpacing(8);
    intro->addWidget(makeText(tr("Add your OpenAI API key to continue"), Design::font(15, QFont::Medium),
                              token(Token::textPrimary)));
    QLabel* blurb =
        makeText(tr("Dictra is free to use with your own key. Getting an API key takes less than a minute."),
                 Design::font(13), token(Token::textSecondary));
    blurb->setWordWrap(true);
    intro->addWidget(blurb);
    body->addLayout(intro);

    auto* link = new StyledButton;
    link->setObjectName(QStringLiteral("apikey.link"));
    link->setSymbol(QStringLiteral("open-external"), 12);
    link->setLabel(tr("How to get an API key"), Design::font(13, QFont::Medium));
    link->setForeground(token(Token::accent));
    link->setSpacing(6);
    link->setToolTip(m_links.apiKeysPage);
    connect(link, &QAbstractButton::clicked, this, [this] { openUrl(m_links.apiKeysPage); });
    body->addWidget(link, 0, Qt::AlignLeft);

    auto* keySection = new QVBoxLayout;
    keySection->setSpacing(8);
    keySection->addWidget(makeText(tr("Your API Key"), Design::font(12, QFont::Medium), token(Token::textSecondary)));
    auto* frame = new FieldFrame;
    m_fieldFrame = frame;
    frame->setObjectName(QStringLiteral("apikey.fieldFrame"));
    auto* fieldRow = new QHBoxLayout(frame);
    fieldRow->setContentsMargins(12, 12, 12, 12);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("apikey.field"));
    m_field->setAccessibleName(tr("Your API Key"));
    m_field->setFrame(false);
    m_field->setFont(Design::monospacedFont(13));
    // The hint uses the same prefix that saveKey() demands, so the two cannot drift apart.
    m_field->setPlaceholderText(m_links.apiKeyPrefix + QStringLiteral("..."));
    m_field->setEchoMode(QLineEdit::Password);
    // The text colour is the palette's, so that it follows the colour scheme with the window.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Text, Palette::instance().color(Token::textPrimary));
    m_field->setPalette(fieldPalette);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(m_field, &QLineEdit::textChanged, this, &AddAPIKeyView::updateSaveButton);
    // Return in the field is the Save button; the window opens with the field ready for typing.
    connect(m_field, &QLineEdit::returnPressed, this, &AddAPIKeyView::saveKey);
    setFocusProxy(m_field);
    fieldRow->addWidget(m_field, 1);
    m_eyeButton = new StyledButton;
    m_eyeButton->setObjectName(QStringLiteral("apikey.eye"));
    // Goes with the Password echo mode set above; setShowAPIKey() later changes the two together.
    m_eyeButton->setSymbol(QStringLiteral("eye"), 12);
    m_eyeButton->setForeground(token(Token::textTertiary));
    m_eyeButton->setToolTip(tr("Show or hide the key"));
    connect(m_eyeButton, &QAbstractButton::clicked, this, [this] { setShowAPIKey(!m_showAPIKey); });
    fieldRow->addWidget(m_eyeButton);
    keySection->addWidget(frame);
    m_errorLabel = makeText(QString(), Design::font(11), Design::SystemColors::red());
    m_errorLabel->setObjectName(QStringLiteral("apikey.error"));
    m_errorLabel->setWordWrap(true);
    // A hidden widget takes no room in the layout, so there is no gap above the storage note until
    // a message is shown.
    m_errorLabel->hide();
    keySection->addWidget(m_errorLabel);
    keySection->addWidget(
        makeText(tr("Your key is stored locally and never shared."), Design::font(11), token(Token::textTertiary)));
    body->addLayout(keySection);

    m_saveButton = new StyledButton;
    m_saveButton->setObjectName(QStringLiteral("apikey.save"));
    m_saveButton->setFixedForeground(token(Token::white));
    m_saveButton->setPadding(QMargins(12, 12, 12, 12));
    m_saveButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_saveButton, &QAbstractButton::clicked, this, &AddAPIKeyView::saveKey);
    body->addWidget(m_saveButton);
    root->addLayout(body);
    // Takes up the spare height, which keeps the footer at the bottom and leaves room for the
    // error line to appear.
    root->addStretch(1);

    // Footer.
    root->addWidget(makeDivider());
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 12, 0, 12);
    footer->setSpacing(4);
    // This stretch and the equal one after the button centre the footer text.
    footer->addStretch(1);
    footer->addWidget(makeText(tr("Made with care by"), Design::font(11), token(Token::textTertiary)));
    auto* author = new StyledButton;
    author->setObjectName(QStringLiteral("apikey.author"));
    author->setLabel(tr("the DictraDesk project"), Design::font(11, QFont::Medium));
    author->setForeground(token(Token::accent));
    author->setToolTip(m_links.authorPage);
    connect(author, &QAbstractButton::clicked, this, [this] { openUrl(m_links.authorPage); });
    footer->addWidget(author);
    footer->addStretch(1);
    root->addLayout(footer);

    // Must come after the field and the button exist, since it uses both. The field is still
    // empty, so the button starts out disabled.
    updateSaveButton();
}

void AddAPIKeyView::saveKey()
{
    // Return gets here even while the Save button is disabled, so the button's conditions are
    // checked again. The text is tested untrimmed, as in updateSaveButton(): a field of blanks
    // passes here, becomes empty when trimmed and is then turned down by the check for a non-empty
    // prefix.
    if (m_field->text().isEmpty() || m_isValidating)
        return;
    // The field keeps what was typed; the trimmed text is checked and stored.
    const QString key = m_field->text().trimmed();
    const QString prefix = m_links.apiKeyPrefix;
    if (!key.startsWith(prefix)) {
        setErrorMessage(tr("API key should start with '%1'").arg(prefix));
        return;
    }
    // The whole trimmed key is measured, prefix included, and a key of exactly kMinimumKeyLength
    // passes.
    if (graphemeCount(key) < kMinimumKeyLength) {
        setErrorMessage(tr("API key seems too short"));
        return;
    }
    setErrorMessage(std::nullopt);
    // Disables the button and makes a further saveKey() return at once. Each way out from here on
    // must reset it, or the page would accept no other key.
    setValidating(true);
    if (!m_store.save(key)) {
        setErrorMessage(tr("Failed to save API key"));
        setValidating(false);
        return;
    }
    qCInfo(lcApiKeyWindow).noquote() << QStringLiteral("[AddAPIKeyView] API key saved successfully");
    // Reset before the signal, so that receivers of keyAdded() find the page idle. Nothing uses
    // the view after the emit.
    setValidating(false);
    emit keyAdded();
}

// Keeps text, visibility and red outline in step with the optional. Only nullopt clears the alert;
// an empty string would still show the label and the outline.
void AddAPIKeyView::setErrorMessage(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    m_errorLabel->setText(m_errorMessage.value_or(QString()));
    m_errorLabel->setVisible(m_errorMessage.has_value());
    // The cast holds because the constructor stores a FieldFrame in m_fieldFrame; the class is
    // local to this file.
    static_cast<FieldFrame*>(m_fieldFrame)->setAlert(m_errorMessage.has_value());
}

void AddAPIKeyView::setValidating(bool validating)
{
    m_isValidating = validating;
    updateSaveButton();
}

// Changes only how the field draws its text; text() returns the real key in both modes.
void AddAPIKeyView::setShowAPIKey(bool show)
{
    m_showAPIKey = show;
    m_field->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    m_eyeButton->setSymbol(show ? QStringLiteral("eye-crossed") : QStringLiteral("eye"), 12);
}

void AddAPIKeyView::updateSaveButton()
{
    const bool empty = m_field->text().isEmpty();
    m_saveButton->setEnabled(!empty && !m_isValidating);
    // Reads the state back from the button, so it has to follow setEnabled().
    m_saveButton->setCursor(m_saveButton->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The colour depends on the text alone: while a key is being saved the button is disabled but
    // keeps the accent colour, and grey is left to the empty field.
    m_saveButton->setBackground(empty ? token(Token::textTertiary) : token(Token::accent),
                                StyledButton::Shape::roundedRect, 8);
    m_saveButton->setBusy(m_isValidating);
    m_saveButton->setLabel(m_isValidating ? tr("Validating...") : tr("Save API Key"), Design::font(14, QFont::Medium));
}

} // namespace dictra
