// SPDX-License-Identifier: MIT
#include "ui/settings/SettingsPanels.h"

#include "core/settings/Settings.h"
#include "core/transcription/ModelLifecycle.h"
#include "core/transcription/ServiceKind.h"
#include "core/transcription/TranscriptionModels.h"
#include "core/transcription/TranscriptionOptions.h"
#include "ui/common/ComboNames.h"
#include "ui/common/Design.h"
#include "ui/common/Palette.h"
#include "ui/settings/SettingsModel.h"
#include "ui/settings/TextLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace dictra {

namespace D = Design;

namespace settingspanel {

// Called once per panel, since each call adds its own listener for scheme changes. The sheet is
// set on the panel and names widget classes, so it reaches the fields added to it later as well.
void applyFieldStyle(QWidget* panel, const PanelLook& look)
{
    // Takes the look as an argument so that the first styling and every later one share the same
    // text. HexArgb keeps the alpha: a border at 40% opacity is written with a leading 66 (102 of
    // 255), where the plain name would make it opaque.
    const auto apply = [panel](const PanelLook& l) {
        panel->setStyleSheet(
            QStringLiteral(
                "QLineEdit, QPlainTextEdit, QComboBox, QSpinBox { background: %1; color: %2; border: 1px solid %3;"
                " border-radius: 6px; padding: 4px 6px; }")
                .arg(l.field.name(QColor::HexArgb), l.text.name(QColor::HexArgb), l.border.name(QColor::HexArgb)));
    };
    // Connecting with the panel as context ends the connection when the panel is destroyed, so the
    // captured pointer is not used after that.
    apply(look);
    // A style sheet is text, which the palette's recolouring does not reach: it is written anew
    // with the look's colours taken to the new scheme.
    QObject::connect(
        &Palette::instance(), &Palette::schemeChanged, panel, [apply, current = look](ColorScheme scheme) mutable {
            // The map leads from the scheme that was showing to the new one; with two schemes the
            // old one is simply the other. The lambda is mutable because it keeps the colours last
            // written, and each change starts from those.
            const ColourMap map(scheme == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark, scheme);
            // Filled by position, so the order must follow PanelLook's fields: text, caption,
            // error, field, border.
            current = {map(current.text), map(current.caption), map(current.error), map(current.field),
                       map(current.border)};
            apply(current);
        });
}

TextLabel* label(const QString& text, const PanelLook& look, bool strong)
{
    return new TextLabel(text, strong ? D::font(13, QFont::Medium) : D::font(13), look.text);
}

QVBoxLayout* stack(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void clearRows(QLayout* rows)
{
    // takeAt hands the item to the caller and returns null once the layout is empty, which ends
    // the loop.
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // The old row lives on until the event loop runs deleteLater. Without its name, a
            // lookup by object name finds the rebuilt row and not this one.
            row->setObjectName({});
            row->hide();
            row->deleteLater();
        }
        // Deleting the item leaves its widget alone, so this can happen at once even when the
        // widget must wait.
        delete item;
    }
}

TextLabel* caption(const QString& text, const QColor& colour, const QString& name)
{
    auto* item = new TextLabel(text, D::font(11), colour);
    item->setWordWrap(true);
    if (!name.isEmpty())
        item->setObjectName(name);
    return item;
}

} // namespace settingspanel

namespace {

using settingspanel::applyFieldStyle;
using settingspanel::caption;
using settingspanel::label;
using settingspanel::stack;

// The service address the draft's settings give (the environment's wins, as for the requests).
QString addressOf(const SettingsDraft& draft)
{
    // Read at each call, so it is not cached with the draft. A draft address of blanks only counts
    // as none and gives the default; any other is returned as typed, untrimmed.
    const QString address = qEnvironmentVariable("DICTRADESK_API_BASE_URL");
    if (!address.isEmpty())
        return address;
    return draft.serviceAddress.trimmed().isEmpty() ? settingstable::entry(Setting::apiBaseUrl).defaultValue.toString()
                                                    : draft.serviceAddress;
}

} // namespace

// Builds the column from top to bottom. Each control writes its edits into the model's draft, and
// refresh() brings the draft back into the controls, so no control is read as the stored value.
TranscriptionSettingsPanel::TranscriptionSettingsPanel(SettingsModel& model, const PanelLook& look, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("transcriptionSettings"));
    applyFieldStyle(this, look);
    auto* layout = stack(this, 6);

    layout->addWidget(label(tr("Language"), look, true));
    m_language = new QComboBox;
    m_language->setObjectName(QStringLiteral("languageCombo"));
    nameCombo(m_language, tr("Language"));
    m_language->addItem(QStringLiteral("English"), QStringLiteral("en"));
    m_language->addItem(tr("Detect automatically"), QString::fromLatin1(transcriptionoptions::kAutomaticLanguage));
    // Sits at index 2, behind the two fixed entries; the languages follow from index 3. English is
    // left out of the loop because it already stands at index 0.
    m_language->insertSeparator(2);
    for (const TranscriptionLanguage& language : transcriptionoptions::languages()) {
        if (qstrcmp(language.code, "en") != 0)
            m_language->addItem(QString::fromUtf8(language.nativeName), QString::fromLatin1(language.code));
    }
    // activated comes only from the user's choice, not from setCurrentIndex. The same holds for
    // textEdited and setText on the line edits, so refresh() does not set off an edit through
    // them.
    connect(m_language, &QComboBox::activated, this, &TranscriptionSettingsPanel::languagesEdited);
    layout->addWidget(m_language);
    m_moreLanguages = new QLineEdit;
    m_moreLanguages->setObjectName(QStringLiteral("moreLanguagesField"));
    m_moreLanguages->setAccessibleName(tr("Other languages you speak"));
    m_moreLanguages->setPlaceholderText(tr("Other languages you speak, e.g. de, fr"));
    connect(m_moreLanguages, &QLineEdit::textEdited, this, &TranscriptionSettingsPanel::languagesEdited);
    layout->addWidget(m_moreLanguages);
    layout->addWidget(caption(tr("The languages you speak. One is sent to every service; several go to "
                                 "gpt-transcribe on OpenAI's service, and elsewhere the service detects the language"),
                              look.caption));

    layout->addSpacing(6);
    layout->addWidget(label(tr("Words and names to recognise"), look, true));
    m_vocabulary = new QPlainTextEdit;
    m_vocabulary->setObjectName(QStringLiteral("vocabularyField"));
    m_vocabulary->setAccessibleName(tr("Words and names to recognise"));
    m_vocabulary->setTabChangesFocus(true);
    m_vocabulary->setPlaceholderText(tr("e.g. DictraDesk, Kubernetes, Siobhán"));
    m_vocabulary->setFixedHeight(56);
    // Unlike textEdited, textChanged also fires when code sets the text, so this handler has to
    // guard itself with the blocker and the comparison below.
    connect(m_vocabulary, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_vocabulary->toPlainText();
        if (transcriptionoptions::characterCount(text) > transcriptionoptions::kMaxPromptLength) {
            // Typing or pasting beyond the limit keeps the first part, as the service would.
            text = transcriptionoptions::capped(text, transcriptionoptions::kMaxPromptLength);
            // Without the blocker, setPlainText would run this handler again from within itself.
            // It also puts the cursor at the start, so the cursor is moved to the end for typing
            // to go on.
            const QSignalBlocker blocker(m_vocabulary);
            m_vocabulary->setPlainText(text);
            m_vocabulary->moveCursor(QTextCursor::End);
        }
        // Skips the edit when the draft already holds the text, for instance when a character
        // typed beyond the limit has just been cut off again.
        if (text != m_model.draft().vocabulary)
            m_model.edit([&](SettingsDraft& d) { d.vocabulary = text; });
    });
    layout->addWidget(m_vocabulary);
    m_vocabularyCount = caption({}, look.caption, QStringLiteral("vocabularyCount"));
    layout->addWidget(m_vocabularyCount);

    layout->addSpacing(6);
    layout->addWidget(label(tr("Model"), look, true));
    m_modelChoice = new QComboBox;
    m_modelChoice->setObjectName(QStringLiteral("modelCombo"));
    m_modelChoice->setEditable(true);
    nameCombo(m_modelChoice, tr("Model"));
    // Filled before the signal is connected: adding to an empty combo selects its first item,
    // which would otherwise be written into the draft as if the user had chosen it.
    m_modelChoice->addItems(transcriptionmodels::offered());
    // Pressing Enter in an editable combo would otherwise add the typed name to the list of
    // offered models.
    m_modelChoice->setInsertPolicy(QComboBox::NoInsert);
    connect(m_modelChoice, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (text != m_model.draft().model)
            m_model.edit([&](SettingsDraft& d) { d.model = text; });
    });
    layout->addWidget(m_modelChoice);
    m_modelError = caption({}, look.error, QStringLiteral("modelError"));
    layout->addWidget(m_modelError);
    // A shutdown date the service announced for the model, and on OpenAI's service the way out.
    auto* noticeRow = new QHBoxLayout;
    m_modelNotice = caption({}, look.error, QStringLiteral("modelShutdownNotice"));
    noticeRow->addWidget(m_modelNotice, 1);
    m_switchModel = new QPushButton;
    m_switchModel->setObjectName(QStringLiteral("switchModelButton"));
    m_switchModel->setAccessibleName(tr("Switch to the model that replaces it"));
    m_switchModel->hide();
    connect(m_switchModel, &QPushButton::clicked, this, [this] {
        // refresh() leaves the replacement's name in this property, so the click does not have to
        // take it out of the translated button text. It is copied first, as the calls below can
        // lead to a refresh that sets the property anew.
        const QString replacement = m_switchModel->property("replacement").toString();
        // One click: the choice is stored at once, not only in the form.
        m_model.settings().setValue(Setting::transcriptionModel, replacement);
        // The draft needs the change too: while it holds another unsaved edit, it does not take in
        // a setting changed outside. Those other edits stay unsaved.
        m_model.edit([&](SettingsDraft& d) { d.model = replacement; });
    });
    noticeRow->addWidget(m_switchModel);
    layout->addLayout(noticeRow);

    layout->addSpacing(6);
    layout->addWidget(label(tr("Service address"), look, true));
    m_address = new QLineEdit;
    m_address->setObjectName(QStringLiteral("serviceAddressField"));
    m_address->setAccessibleName(tr("Service address"));
    m_address->setPlaceholderText(settingstable::entry(Setting::apiBaseUrl).defaultValue.toString());
    connect(m_address, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.edit([&](SettingsDraft& d) { d.serviceAddress = text; }); });
    layout->addWidget(m_address);
    m_addressError = caption({}, look.error, QStringLiteral("serviceAddressError"));
    layout->addWidget(m_addressError);
    // The text is fixed; refresh() only shows or hides it, depending on the environment variable.
    m_addressOverride = caption(tr("DICTRADESK_API_BASE_URL is set and overrides this address"), look.caption,
                                QStringLiteral("serviceAddressOverride"));
    layout->addWidget(m_addressOverride);
    layout->addWidget(
        caption(tr("For a compatible server; plain http only for this computer (localhost)"), look.caption));

    layout->addSpacing(6);
    m_live = new QCheckBox(tr("Show words as I speak"));
    m_live->setObjectName(QStringLiteral("liveTranscriptionSwitch"));
    m_live->setAccessibleName(tr("Show words as I speak"));
    connect(m_live, &QCheckBox::toggled, this,
            [this](bool on) { m_model.edit([&](SettingsDraft& d) { d.liveTranscription = on; }); });
    layout->addWidget(m_live);
    layout->addWidget(caption(tr("Streams your voice while you speak (gpt-live-transcribe, about four times the "
                                 "price); if streaming fails, the recording is sent as usual"),
                              look.caption));
    m_liveNote = caption(tr("This server must speak OpenAI's Realtime transcription protocol"), look.caption,
                         QStringLiteral("liveTranscriptionNote"));
    layout->addWidget(m_liveNote);

    // Connected after every control exists, because refresh() uses all of them without checking
    // for null.
    connect(&m_model, &SettingsModel::changed, this, &TranscriptionSettingsPanel::refresh);
    refresh();
}

// Turns the combo and the field into the one language text of the draft. With automatic detection
// chosen, the field is ignored and the draft gets that code alone.
void TranscriptionSettingsPanel::languagesEdited()
{
    const QString first = m_language->currentData().toString();
    QString language = first;
    if (first != QLatin1String(transcriptionoptions::kAutomaticLanguage)) {
        // The combo's language goes first because refresh() shows the first code in the combo and
        // the rest in the field. With "en" chosen and de and fr in the field, the joined text
        // parsed again is "en,de,fr".
        QStringList codes{first};
        codes += transcriptionoptions::parseLanguages(m_moreLanguages->text());
        language = transcriptionoptions::joinLanguages(transcriptionoptions::parseLanguages(codes.join(u',')));
    }
    // A keystroke that leaves the resulting list as it was causes no edit.
    if (language != m_model.draft().language)
        m_model.edit([&](SettingsDraft& d) { d.language = language; });
}

// Runs on every change of the model, including those this panel's own controls cause while the
// user is typing. A text is therefore replaced only when it differs from the draft, which keeps
// the cursor where it is.
void TranscriptionSettingsPanel::refresh()
{
    const SettingsDraft& draft = m_model.draft();
    {
        const QStringList codes = transcriptionoptions::parseLanguages(draft.language);
        const bool automatic = draft.language == QLatin1String(transcriptionoptions::kAutomaticLanguage);
        const QSignalBlocker blocker(m_language);
        // A draft without any code counts as "en". A code missing from the combo gives -1 from
        // findData, which max turns into index 0, English; the draft itself is not changed here.
        m_language->setCurrentIndex(
            std::max(0, m_language->findData(automatic ? draft.language : codes.value(0, QStringLiteral("en")))));
        m_moreLanguages->setEnabled(!automatic);
        // Compares the parsed codes, not the texts: with de and fr in the draft, a field typed as
        // "de,fr" is left alone and not rewritten to "de, fr" under the user's hands.
        const QStringList shown = transcriptionoptions::parseLanguages(m_moreLanguages->text());
        if (shown != codes.mid(1))
            m_moreLanguages->setText(codes.mid(1).join(QStringLiteral(", ")));
    }
    // Setting the same text again would move the cursor to the start and drop the undo history.
    if (m_vocabulary->toPlainText() != draft.vocabulary) {
        const QSignalBlocker blocker(m_vocabulary);
        m_vocabulary->setPlainText(draft.vocabulary);
    }
    m_vocabularyCount->setText(tr("%1 of %2 characters")
                                   .arg(transcriptionoptions::characterCount(draft.vocabulary))
                                   .arg(transcriptionoptions::kMaxPromptLength));
    if (m_modelChoice->currentText() != draft.model) {
        // currentTextChanged also fires for text set by code, hence the blocker. The address below
        // needs none, as textEdited does not.
        const QSignalBlocker blocker(m_modelChoice);
        m_modelChoice->setCurrentText(draft.model);
    }
    if (m_address->text() != draft.serviceAddress)
        m_address->setText(draft.serviceAddress);

    const SettingsDraft::Problems problems = m_model.problems();
    m_modelError->setText(problems.model);
    m_modelError->setVisible(!problems.model.isEmpty());
    // Trimmed for the lookups only; the draft keeps the blanks the user typed.
    const QString model = draft.model.trimmed();
    const QString address = addressOf(draft);
    const std::optional<QDate> shutdown = modellifecycle::knownShutdown(address, model);
    const bool openai = servicekind::of(address, qgetenv("DICTRADESK_SERVICE_KIND")) == ServiceKind::openai;
    // Offered only when a shutdown date is known and the address is OpenAI's. On another service
    // the notice stands alone, without the button.
    const std::optional<QString> replacement =
        shutdown && openai ? transcriptionmodels::replacementFor(model) : std::nullopt;
    m_modelNotice->setText(shutdown ? modellifecycle::noticeText(model, *shutdown) : QString());
    m_modelNotice->setVisible(shutdown.has_value());
    // Without a replacement the button keeps its last text and property but is hidden just below.
    if (replacement) {
        m_switchModel->setText(tr("Switch to %1").arg(*replacement));
        m_switchModel->setAccessibleName(tr("Switch to %1").arg(*replacement));
        m_switchModel->setProperty("replacement", *replacement);
    }
    m_switchModel->setVisible(replacement.has_value());
    m_addressError->setText(problems.serviceAddress);
    m_addressError->setVisible(!problems.serviceAddress.isEmpty());
    // The same condition by which addressOf() prefers the variable, so the note appears exactly
    // when the draft's address is passed over.
    m_addressOverride->setVisible(!qEnvironmentVariableIsEmpty("DICTRADESK_API_BASE_URL"));
    {
        // toggled fires for setChecked as well; without the blocker a refresh could start an edit.
        const QSignalBlocker blocker(m_live);
        m_live->setChecked(draft.liveTranscription);
    }
    // Depends on the service alone, whether or not the switch is on.
    m_liveNote->setVisible(!openai);
}

} // namespace dictra
