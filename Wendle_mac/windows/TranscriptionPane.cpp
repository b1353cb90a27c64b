/*
 * Builds the transcription preferences page: the cloud key with its status and model cards, the
 * language picker, the vocabulary hint, and the mode picker with the offline section. Controls are
 * tied to settings through followSetting and bindPicker, so each one redraws whenever its key
 * changes, whoever wrote it. The key part keeps no state of its own. A PreferencesKeyModel holds
 * the typed input, whether the key is shown and being edited, and its check state, and its changed
 * signal and the apiKeySavedAt setting both lead to redrawKey. Typing flows back from the two key
 * editors into setApiKeyInput, and the model's focus requests land in applyKeyFocus.
 */
#include "TranscriptionPane.h"

#include "ExternalLinks.h"
#include "OfflineSettingsSection.h"
#include "PreferencesForm.h"
#include "PreferencesKeyModel.h"
#include "SettingBinding.h"
#include "VocabularyEditor.h"
#include "core/Error.h"
#include "core/Task.h"
#include "core/UrlOpener.h"
#include "engine/ModelManager.h"
#include "engine/Settings.h"
#include "engine/WhisperLanguage.h"
#include "status/Colors.h"
#include "status/OrbSpinner.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

// Uses the system's fixed-pitch family at the widget's own point size times scale, so the key
// matches the size of the text around it instead of the fixed font's default size.
QFont monospaced(const QWidget *widget, double scale = 1.0)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(widget->font().pointSizeF() * scale);
    return font;
}

// A label in its default font, made semibold.
QLabel *headline(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// An icon from the desktop's theme, or a short text where the theme has none.
void setSymbol(QToolButton *button, const QString &themeName, const QString &fallbackText)
{
    // With no theme icon the button shows only the fallback text. With one, the text is still set
    // but hidden by the icon-only style.
    const QIcon icon = QIcon::fromTheme(themeName);
    if (icon.isNull()) {
        button->setIcon(QIcon());
        button->setText(fallbackText);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    } else {
        button->setIcon(icon);
        button->setText(fallbackText);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

// The key field's box is at least this high; the masked line keeps its text this far from each
// of the box's edges.
constexpr int keyBoxHeight = 74;
constexpr int maskedPadding = 12;

// What the masked field holds while the key is locked: as many bullets as the key has
// characters and none of them. Its text and its accessible text are readable by any program
// on the session's accessibility bus, so the clear key is there only while it is being edited.
QString maskedStandIn(const QString &key)
{
    // One bullet per UTF-16 unit of the key, so a 51-character key shows 51 bullets.
    return QString(key.size(), QChar(u'•'));
}

} // namespace

// The key field's frame: a rounded box, outlined in the accent while the key can be edited.
class KeyBox : public QWidget {
public:
    using QWidget::QWidget;
    void setEditing(bool editing)
    {
        editing_ = editing;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset keeps the 1-pixel outline inside the widget's rectangle instead of
        // half outside it.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QColor secondary = Colors::secondaryColor(this);
        // A faint tint of the secondary colour fills the box. The outline is the accent at 65%
        // while editing and the secondary colour at 18% otherwise.
        painter.fillPath(shape, Colors::withAlpha(secondary, 0.08));
        painter.setPen(QPen(editing_ ? Colors::withAlpha(PreferencesForm::accentColor(this), 0.65)
                                     : Colors::withAlpha(secondary, 0.18),
                            1));
        painter.drawPath(shape);
    }

private:
    bool editing_ = false;
};

// The status line's marker: a 6 pt dot in the state's colour, or a small spinner while a key is
// being checked.
class KeyStatusMarker : public QWidget {
public:
    explicit KeyStatusMarker(QWidget *parent)
        : QWidget(parent)
        , spinner_(new OrbSpinner(QColor(), 10, 2, this))
    {
        // The 10-pixel spinner at (1, 1) and the 6-pixel dot at (3, 3) are both centred in this 12
        // × 12 box.
        setFixedSize(12, 12);
        spinner_->move(1, 1);
        spinner_->hide();
    }
    void showDot(const QColor &color)
    {
        // A valid colour makes paintEvent draw the dot, and the spinner is hidden.
        color_ = color;
        spinner_->hide();
        update();
    }
    void showSpinner()
    {
        // An invalid colour makes paintEvent draw nothing, so only the spinner shows.
        color_ = QColor();
        spinner_->setColor(Colors::secondaryColor(this));
        spinner_->show();
        update();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        // The spinner takes its colour from the palette when shown, so a palette change while it
        // spins has to recolour it. A hidden spinner gets the new colour at its next showSpinner.
        if (event->type() == QEvent::PaletteChange && spinner_->isVisibleTo(this))
            spinner_->setColor(Colors::secondaryColor(this));
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!color_.isValid())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The system's status colours are too light to be seen on a light form.
        painter.setBrush(Colors::visibleColor(color_, palette()));
        painter.drawEllipse(QRectF(3, 3, 6, 6));
    }

private:
    OrbSpinner *spinner_;
    QColor color_;
};

// A cloud model's card: title, price, and the checkmark while it is the stored choice.
class ModelCard : public QAbstractButton {
public:
    ModelCard(TranscriptionModel model, QWidget *parent)
        : QAbstractButton(parent)
        , model_(model)
    {
        // The object name carries the model's stored id.
        setObjectName(u"modelCard-"_s + rawValue(model));
        setAccessibleName(TranscriptionPane::modelTitle(model));
        // Not checkable: the card's look comes from selected_, which redrawModels sets from the
        // stored setting, not from the click itself.
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setSelected(bool selected)
    {
        selected_ = selected;
        // Screen readers hear Selected only on the chosen card.
        setAccessibleDescription(selected ? u"Selected"_s : QString());
        update();
    }
    QSize sizeHint() const override
    {
        return {160, 10 + QFontMetrics(titleFont()).height() + 4 + QFontMetrics(priceFont()).height() + 10};
    }

protected:
    QFont titleFont() const
    {
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        return f;
    }
    QFont priceFont() const
    {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The price uses the fixed-pitch family at 85% of the card's font size.
        f.setPointSizeF(font().pointSizeF() * 0.85);
        return f;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = PreferencesForm::accentColor(this);
        const QColor secondary = Colors::secondaryColor(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape,
                         selected_ ? Colors::withAlpha(accent, 0.12) : Colors::withAlpha(secondary, 0.08));
        painter.setPen(
            QPen(selected_ ? Colors::withAlpha(accent, 0.65) : Colors::withAlpha(secondary, 0.18), 1));
        painter.drawPath(shape);

        const QFontMetrics titleMetrics(titleFont());
        // The title row is inset 10 on each side and is one title line high.
        const QRectF titleRect(10, 10, width() - 20, titleMetrics.height());
        painter.setFont(titleFont());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, TranscriptionPane::modelTitle(model_));
        if (selected_) {
            // The checkmark disc is 90% of the title line's height, right-aligned in the title row
            // and centred on it. The tick is drawn in the Base colour at 12% of that diameter.
            const double d = titleMetrics.height() * 0.9;
            const QRectF mark(titleRect.right() - d, titleRect.center().y() - d / 2, d, d);
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawEllipse(mark);
            painter.setPen(
                QPen(palette().color(QPalette::Base), d * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = mark.center();
            painter.drawPolyline(QPolygonF{{c.x() - d * 0.22, c.y()},
                                           {c.x() - d * 0.06, c.y() + d * 0.18},
                                           {c.x() + d * 0.24, c.y() - d * 0.18}});
        }
        painter.setFont(priceFont());
        painter.setPen(secondary);
        painter.drawText(QRectF(10, titleRect.bottom() + 4, width() - 20, QFontMetrics(priceFont()).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, TranscriptionPane::modelPrice(model_));
        // The card paints itself, so keyboard focus shows as a dotted accent outline over the
        // border.
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(accent, 1, Qt::DotLine));
            painter.drawPath(shape);
        }
    }

private:
    TranscriptionModel model_;
    bool selected_ = false;
};

TranscriptionPane::TranscriptionPane(QWidget *parent)
    : QWidget(parent)
    , keyModel_(new PreferencesKeyModel(this))
{
    setObjectName(u"transcriptionPane"_s);
    // Each section call points rows at the new section's layout, so the build call after it fills
    // that section.
    QVBoxLayout *form = PreferencesForm::fillWithScrollingForm(this);
    QVBoxLayout *rows = nullptr;
    PreferencesForm::section(form, u"OpenAI"_s, rows);
    buildOpenAISection(rows);
    PreferencesForm::section(form, u"Language"_s, rows);
    buildLanguageSection(rows);
    PreferencesForm::section(form, u"Vocabulary hint"_s, rows);
    buildVocabularySection(rows);
    PreferencesForm::section(form, u"Advanced"_s, rows);
    buildAdvancedSection(rows);
    form->addStretch(1);
    // Any change in the key model redraws the whole key part, and the model's focus requests move
    // or drop focus in the editors.
    connect(keyModel_, &PreferencesKeyModel::changed, this, &TranscriptionPane::redrawKey);
    connect(keyModel_, &PreferencesKeyModel::focusRequested, this, &TranscriptionPane::applyKeyFocus);
    // Draws the key part now, and again whenever the save time changes, whoever wrote it.
    followSetting<double>(this, Settings::apiKeySavedAt, [this](double) { redrawKey(); });
}

TranscriptionPane::~TranscriptionPane() = default;

QString TranscriptionPane::keyPlaceholder()
{
    return u"sk-proj-…"_s;
}

void TranscriptionPane::buildOpenAISection(QVBoxLayout *rows)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    column->setContentsMargins(0, 4, 0, 4);
    column->addWidget(PreferencesForm::caption(
        u"Auto is the standard setup. Add an OpenAI key if you want the best online quality for longer or noisier dictation."_s));

    auto *keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    keyBox_ = new KeyBox;
    keyBox_->setObjectName(u"apiKeyBox"_s);
    // Tall enough for a key of any current length on two lines; the form does not grow it.
    keyBox_->setFixedHeight(keyBoxHeight);
    // Both editors share the box. redrawKey shows the masked line while the key is hidden and the
    // plain editor while it is shown.
    keyEditors_ = new QStackedLayout(keyBox_);
    maskedField_ = new QLineEdit;
    maskedField_->setObjectName(u"apiKeyMasked"_s);
    maskedField_->setAccessibleName(u"OpenAI API key"_s);
    maskedField_->setEchoMode(QLineEdit::Password);
    maskedField_->setFrame(false);
    maskedField_->setFont(monospaced(this));
    maskedField_->setPlaceholderText(keyPlaceholder());
    // maskedPadding applies on all four sides, and with the text top-aligned the first line sits
    // 12 below the box's top.
    maskedField_->setTextMargins(maskedPadding, maskedPadding, maskedPadding, maskedPadding);
    maskedField_->setAttribute(Qt::WA_MacShowFocusRect, false);
    maskedField_->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    maskedField_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    plainField_ = new QPlainTextEdit;
    plainField_->setObjectName(u"apiKeyPlain"_s);
    plainField_->setAccessibleName(u"OpenAI API key"_s);
    plainField_->setFrameShape(QFrame::NoFrame);
    plainField_->setFont(monospaced(this));
    plainField_->setPlaceholderText(keyPlaceholder());
    plainField_->setStyleSheet(u"QPlainTextEdit { background: transparent; }"_s);
    // Tab moves focus out of the plain editor instead of typing a tab into the key.
    plainField_->setTabChangesFocus(true);
    plainField_->document()->setDocumentMargin(8);
    keyEditors_->addWidget(maskedField_);
    keyEditors_->addWidget(plainField_);
    connect(maskedField_, &QLineEdit::textEdited, keyModel_, &PreferencesKeyModel::setApiKeyInput);
    // textChanged also fires on setPlainText, which is why redrawKey blocks this editor's signals
    // while it writes.
    connect(plainField_, &QPlainTextEdit::textChanged, this,
            [this] { keyModel_->setApiKeyInput(plainField_->toPlainText()); });
    // Return in the masked line saves the key. The plain editor has no such connection.
    connect(maskedField_, &QLineEdit::returnPressed, keyModel_, &PreferencesKeyModel::saveKey);
    keyRow->addWidget(keyBox_, 1, Qt::AlignTop);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    eyeButton_ = new QToolButton;
    eyeButton_->setObjectName(u"apiKeyEye"_s);
    eyeButton_->setAutoRaise(true);
    eyeButton_->setIconSize(QSize(18, 18));
    connect(eyeButton_, &QToolButton::clicked, keyModel_, &PreferencesKeyModel::toggleKeyVisible);
    pencilButton_ = new QToolButton;
    pencilButton_->setObjectName(u"apiKeyPencil"_s);
    pencilButton_->setAutoRaise(true);
    pencilButton_->setIconSize(QSize(18, 18));
    // One button both starts and finishes editing; redrawKey swaps its icon, tooltip and
    // accessible name to match.
    connect(pencilButton_, &QToolButton::clicked, this, [this] {
        if (keyModel_->keyEditing())
            keyModel_->saveKey();
        else
            keyModel_->startEditing();
    });
    buttons->addWidget(eyeButton_, 0, Qt::AlignHCenter);
    buttons->addWidget(pencilButton_, 0, Qt::AlignHCenter);
    buttons->addStretch(1);
    keyRow->addLayout(buttons);
    column->addLayout(keyRow);

    auto *statusLine = new QHBoxLayout;
    statusLine->setSpacing(6);
    statusMarker_ = new KeyStatusMarker(this);
    statusMarker_->setObjectName(u"apiKeyStatusMarker"_s);
    statusLine->addWidget(statusMarker_, 0, Qt::AlignVCenter);
    statusText_ = PreferencesForm::caption(QString());
    statusText_->setObjectName(u"apiKeyStatus"_s);
    statusLine->addWidget(statusText_, 1);
    QLabel *help = PreferencesForm::link(u"How to create an API key"_s,
                                         [] { UrlOpener::shared().open(ExternalLinks::apiKeyHelp()); });
    help->setObjectName(u"apiKeyHelp"_s);
    QFont helpFont = help->font();
    helpFont.setPointSizeF(helpFont.pointSizeF() * 0.85);
    help->setFont(helpFont);
    statusLine->addWidget(help, 0, Qt::AlignVCenter);
    column->addLayout(statusLine);

    auto *hairline = new QWidget;
    hairline->setFixedHeight(1);
    hairline->setAutoFillBackground(true);
    // The hairline's background is the secondary colour at 14% opacity, set through the palette
    // helper.
    Colors::followPalette(hairline, QPalette::Window, [](const QPalette &palette) {
        return Colors::withAlpha(Colors::secondaryColor(palette), 0.14);
    });
    column->addSpacing(4);
    column->addWidget(hairline);
    column->addSpacing(4);

    auto *modelHeader = PreferencesForm::caption(u"MODEL"_s);
    QFont modelHeaderFont = modelHeader->font();
    modelHeaderFont.setWeight(QFont::DemiBold);
    modelHeader->setFont(modelHeaderFont);
    column->addWidget(modelHeader);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(8);
    // Each card is stored at its enumeration value's index so redrawModels can reach it by model,
    // and a click writes that model's id.
    for (TranscriptionModel model : allCases<TranscriptionModel>()) {
        auto *card = new ModelCard(model, this);
        connect(card, &QAbstractButton::clicked, this, [this, model] { selectModel(model); });
        cards->addWidget(card, 1);
        modelCards_[size_t(model)] = card;
    }
    column->addLayout(cards);
    column->addWidget(PreferencesForm::caption(
        u"OpenAI charges these rates to the account behind your API key, not to Wendle."_s));
    // redrawModels runs now and after every change to the stored model id.
    followSetting<QString>(this, Settings::transcriptionModel, [this](const QString &) { redrawModels(); });

    rows->addLayout(column);
}

void TranscriptionPane::buildLanguageSection(QVBoxLayout *rows)
{
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(u"Language"_s);
    row->addWidget(label);
    languagePicker_ = new QComboBox;
    languagePicker_->setObjectName(u"languagePicker"_s);
    // On Linux Qt exports a combo box's current value as its name: the label it is labelled by
    // and its description say what it chooses.
    languagePicker_->setAccessibleName(u"Language"_s);
    languagePicker_->setAccessibleDescription(u"Language"_s);
    label->setBuddy(languagePicker_);
    // Auto-detect carries an empty code as its data: an empty stored code selects it, and choosing
    // it writes an empty code.
    languagePicker_->addItem(u"Auto-detect"_s, QString());
    // Separators mark off Auto-detect, the pinned languages and the rest.
    languagePicker_->insertSeparator(languagePicker_->count());
    for (const WhisperLanguage &language : WhisperLanguage::pinned())
        languagePicker_->addItem(language.nativeName, language.code);
    languagePicker_->insertSeparator(languagePicker_->count());
    for (const WhisperLanguage &language : WhisperLanguage::others())
        languagePicker_->addItem(language.nativeName, language.code);
    // The open list shows at most 16 rows; the others scroll.
    languagePicker_->setMaxVisibleItems(16);
    bindPicker(languagePicker_, Settings::transcriptionLanguageCode);
    row->addStretch(1);
    row->addWidget(languagePicker_);
    rows->addLayout(row);
    rows->addWidget(PreferencesForm::caption(
        u"Leave on Auto-detect unless you want the on-device fallback to lock to one language."_s));
}

void TranscriptionPane::buildVocabularySection(QVBoxLayout *rows)
{
    rows->addWidget(PreferencesForm::caption(
        u"Names, jargon, or phrases you say often. Sent as a hint to the transcriber for better accuracy."_s));
    // The editor writes each change of its text straight to the setting. followSetting sets its
    // text from the setting now and after every change of the key, whoever wrote it.
    vocabulary_ = new VocabularyEditor(u"Lumivue, OpenAI, Wendle…"_s,
                                       [](const QString &text) { Settings::vocabularyHint.write(text); });
    followSetting<QString>(vocabulary_, Settings::vocabularyHint,
                           [editor = vocabulary_](const QString &text) { editor->setText(text); });
    rows->addWidget(vocabulary_);
}

void TranscriptionPane::buildAdvancedSection(QVBoxLayout *rows)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(14);
    column->setContentsMargins(0, 4, 0, 4);

    auto *modeCard = new PreferencesForm::Card(0.07, 0.12, 10);
    modeCard->setObjectName(u"modeCard"_s);
    auto *cardLayout = new QVBoxLayout(modeCard);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->setSpacing(8);
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *modeTitle = headline(u"Transcription mode"_s);
    texts->addWidget(modeTitle);
    texts->addWidget(PreferencesForm::caption(
        u"Auto is recommended. Only change this if you want to force OpenAI or on-device transcription."_s));
    row->addLayout(texts, 1);
    modePicker_ = new QComboBox;
    modePicker_->setObjectName(u"modePicker"_s);
    modePicker_->setAccessibleName(u"Transcription mode"_s);
    modePicker_->setAccessibleDescription(u"Transcription mode"_s);
    modeTitle->setBuddy(modePicker_);
    modePicker_->setFixedWidth(140);
    // Each entry carries its mode's raw value: bindPicker compares it with the stored text, and
    // turns it back into a mode when the entry is chosen.
    for (TranscriptionMode mode : allCases<TranscriptionMode>())
        modePicker_->addItem(preferencesTitle(mode), rawValue(mode));
    bindPicker(modePicker_, Settings::transcriptionMode);
    row->addWidget(modePicker_, 0, Qt::AlignTop);
    cardLayout->addLayout(row);
    modeDescription_ = PreferencesForm::caption(QString());
    modeDescription_->setObjectName(u"modeDescription"_s);
    modeDescription_->setContentsMargins(0, 2, 0, 0);
    // The description follows the same setting as the picker, so it changes with the picker and
    // with writes from anywhere else.
    followSetting<TranscriptionMode>(
        modeDescription_, Settings::transcriptionMode,
        [label = modeDescription_](TranscriptionMode mode) { label->setText(modeDescription(mode)); });
    cardLayout->addWidget(modeDescription_);
    column->addWidget(modeCard);

    offlineSection_ = new OfflineSettingsSection(ModelManager::shared());
    column->addWidget(offlineSection_);
    rows->addLayout(column);
}

QString TranscriptionPane::modelTitle(TranscriptionModel model)
{
    // Any model other than mini is titled Full; modelPrice splits the same way.
    return model == TranscriptionModel::mini ? u"Mini"_s : u"Full"_s;
}

QString TranscriptionPane::modelPrice(TranscriptionModel model)
{
    return model == TranscriptionModel::mini ? u"$0.003/min"_s : u"$0.006/min"_s;
}

QString TranscriptionPane::preferencesTitle(TranscriptionMode mode)
{
    switch (mode) {
    case TranscriptionMode::auto_:
        return u"Auto"_s;
    case TranscriptionMode::onlineOnly:
        return u"OpenAI only"_s;
    case TranscriptionMode::localOnly:
        return u"On-device only"_s;
    }
    // Reached only by a value outside the three modes, which gets an empty title; modeDescription
    // does the same.
    return {};
}

QString TranscriptionPane::modeDescription(TranscriptionMode mode)
{
    switch (mode) {
    case TranscriptionMode::auto_:
        return u"Uses OpenAI first and falls back on device when needed."_s;
    case TranscriptionMode::onlineOnly:
        return u"Always uses OpenAI. Best quality, but needs a valid API key and network."_s;
    case TranscriptionMode::localOnly:
        return u"Always stays on this computer. Works offline after local model setup."_s;
    }
    return {};
}

void TranscriptionPane::selectModel(TranscriptionModel model)
{
    // Only the raw id is written; the cards redraw through the setting's change, not from here.
    Settings::transcriptionModel.write(rawValue(model));
}

void TranscriptionPane::redrawModels()
{
    // Plain text equality with the stored id: a stored id that names no model selects no card.
    const QString stored = boundValue(Settings::transcriptionModel);
    for (TranscriptionModel model : allCases<TranscriptionModel>())
        modelCards_[size_t(model)]->setSelected(stored == rawValue(model));
}

void TranscriptionPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window brought back from the task bar shows the pane again without the user choosing
    // the tab: only a tab switch or a new window counts as showing it.
    if (!event->spontaneous())
        keyModel_->handleAppear();
}

void TranscriptionPane::applyKeyFocus(bool focused)
{
    // Focus goes to whichever editor the stacked layout shows: the plain editor while the key is
    // visible, the masked line otherwise. Dropping focus clears both, since either one may hold
    // it.
    QWidget *field = keyModel_->keyVisible() ? static_cast<QWidget *>(plainField_) : maskedField_;
    if (focused) {
        field->setFocus(Qt::OtherFocusReason);
    } else {
        maskedField_->clearFocus();
        plainField_->clearFocus();
    }
}

void TranscriptionPane::redrawKey()
{
    const PreferencesKeyModel &key = *keyModel_;
    const bool visible = key.keyVisible();
    const bool editing = key.keyEditing();
    // The masked line takes input only while the key is edited; the plain editor holds the key
    // only while it shows it. Setting either text also clears its undo history, so no earlier
    // text stays behind.
    const QString masked = editing ? key.apiKeyInput() : maskedStandIn(key.apiKeyInput());
    // Comparing first skips a setText on each redraw, which would reset the cursor and selection
    // while the user types.
    if (maskedField_->text() != masked)
        maskedField_->setText(masked);
    const QString plain = visible ? key.apiKeyInput() : QString();
    // With signals blocked, writing the plain editor does not fire textChanged and send the text
    // back to setApiKeyInput.
    if (plainField_->toPlainText() != plain) {
        const QSignalBlocker quiet(plainField_);
        plainField_->setPlainText(plain);
    }
    // Focus is read before the editors are switched and disabled, because hiding or disabling the
    // focused editor moves focus away. If either editor had focus and editing goes on,
    // applyKeyFocus puts it on the editor now showing.
    const bool focused = maskedField_->hasFocus() || plainField_->hasFocus();
    keyEditors_->setCurrentWidget(visible ? static_cast<QWidget *>(plainField_) : maskedField_);
    // Both editors take input only while editing, and the plain editor is also read-only outside
    // it.
    maskedField_->setEnabled(editing);
    plainField_->setEnabled(editing);
    plainField_->setReadOnly(!editing);
    if (focused && editing)
        applyKeyFocus(true);
    keyBox_->setEditing(editing);

    // The eye offers the opposite of the current state: Hide while the key shows, Show while it is
    // masked.
    setSymbol(eyeButton_, visible ? u"view-hidden"_s : u"view-visible"_s, visible ? u"Hide"_s : u"Show"_s);
    eyeButton_->setToolTip(visible ? u"Hide key"_s : u"Show key"_s);
    // The accessible name repeats the tooltip, so both change together.
    eyeButton_->setAccessibleName(eyeButton_->toolTip());

    const PreferencesKeyValidationState &state = key.keyState();
    const bool checking = state.stateCase == PreferencesKeyValidationState::Case::checking;
    // Checking wins over editing for the pencil's look, and the pencil stays disabled until the
    // check ends.
    if (checking)
        setSymbol(pencilButton_, u"content-loading-symbolic"_s, u"…"_s);
    else if (editing)
        setSymbol(pencilButton_, u"dialog-ok-apply"_s, u"Done"_s);
    else
        setSymbol(pencilButton_, u"document-edit"_s, u"Edit"_s);
    pencilButton_->setToolTip(editing ? u"Finish editing"_s : u"Edit key"_s);
    pencilButton_->setAccessibleName(pencilButton_->toolTip());
    pencilButton_->setEnabled(!checking);

    using Case = PreferencesKeyValidationState::Case;
    // Each case sets the marker, the text and its colour together, so nothing of the previous
    // state is left: a spinner while checking, green with the saved caption when valid, red with
    // the model's message when invalid, and orange when idle.
    switch (state.stateCase) {
    case Case::checking:
        statusMarker_->showSpinner();
        statusText_->setText(u"Checking saved key…"_s);
        Colors::setTextColor(statusText_, PreferencesForm::secondaryText());
        break;
    case Case::valid:
        statusMarker_->showDot(PreferencesForm::systemGreen());
        statusText_->setText(key.savedKeyCaption());
        Colors::setTextColor(statusText_, PreferencesForm::secondaryText());
        break;
    case Case::invalid:
        statusMarker_->showDot(PreferencesForm::systemRed());
        statusText_->setText(state.message);
        // Only the invalid message gets a text colour of its own, derived from the system red.
        Colors::setTextColor(statusText_, PreferencesForm::statusText(PreferencesForm::systemRed()));
        break;
    case Case::idle:
        statusMarker_->showDot(PreferencesForm::systemOrange());
        // Idle shows the saved caption when a key is stored, and Not saved otherwise.
        statusText_->setText(key.apiKeyStored() ? key.savedKeyCaption() : u"Not saved"_s);
        Colors::setTextColor(statusText_, PreferencesForm::secondaryText());
        break;
    }
}

} // namespace wendle
