/*
 * Builds step 4's widgets once in the constructor; display then redraws them from every
 * OnboardingSnapshot. User input never edits the step's own state. Typing, Paste and the key
 * buttons report through the OnboardingActions callbacks, and the field only shows a new text when
 * the next snapshot carries it in apiKeyInput. The saved-key row and the entry block share the key
 * card, and display makes exactly one of them visible. The fallback card and the footnote follow
 * the local model's state. Show and Hide only switch the field's echo mode.
 */
#include "ApiKeyStep.h"

#include "CardView.h"
#include "OnboardingModel.h"
#include "OnboardingStyle.h"
#include "StepHeader.h"
#include "SymbolView.h"
#include "status/Colors.h"

#include "status/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wendle {

using namespace OnboardingStyle;
using Colors::setTextColor;
using Colors::withOpacity;
using KeyCase = OnboardingKeyValidationState::Case;
using ModelCase = ModelManager::State::Case;

namespace {

// A borderless text button in one colour.
QPushButton *textButton(const QString &title, const QFont &font, const QColor &color, QWidget *parent)
{
    // Text buttons: flat, hand cursor and fixed size so the row's stretch takes the spare width.
    // The pressed state shows the colour at 60% opacity.
    auto *button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // No room around the title for a ring: the focus underlines it.
    button->setStyleSheet(u"QPushButton { color: %1; background: transparent; border: none; padding: 0; }"
                          " QPushButton:pressed { color: %2; }"
                          " QPushButton:focus { text-decoration: underline; }"_s.arg(
                              color.name(QColor::HexArgb), withOpacity(color, 0.6).name(QColor::HexArgb)));
    return button;
}

// The label and colour of the pill beside a saved key's mask.
struct Badge {
    QString label;
    QColor color;
};

// Maps the saved key's check to the pill. idle reads "Saved", since the key is stored but has not
// been checked.
Badge badgeFor(const OnboardingKeyValidationState &state)
{
    switch (state.stateCase()) {
    case KeyCase::idle:
        return {u"Saved"_s, Theme::textSecondary()};
    case KeyCase::checking:
        return {u"Checking"_s, Theme::textSecondary()};
    case KeyCase::valid:
        return {u"Valid"_s, Theme::green()};
    case KeyCase::invalid:
        return {u"Needs review"_s, Theme::red()};
    }
    // Only reached for a case the switch does not list: an empty label and an invalid colour.
    return {};
}

// An empty text hides the line, so callers clear a status by passing QString().
void showStatus(QLabel *line, const QString &text, const QColor &color)
{
    line->setVisible(!text.isEmpty());
    if (line->text() != text)
        line->setText(text);
    setTextColor(line, color);
}

} // namespace

// The card around the entry field; display changes its outline through setOutline to show the
// draft's check.
class ApiKeyStep::FieldBox : public CardView {
public:
    explicit FieldBox(QWidget *parent)
        : CardView(Theme::surfaceRaised(), Theme::accent(), 8, parent)
    {}
};

ApiKeyStep::ApiKeyStep(OnboardingActions actions, QWidget *parent)
    : OnboardingStepView(parent)
    , actions_(std::move(actions))
{
    setObjectName(u"apiKeyStep"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(
        new StepHeader(u"Step 4 · OpenAI"_s, u"OpenAI is optional."_s,
                       u"Wendle works best with the online model. You can also skip the key and use the "
                       "on-device fallback instead."_s,
                       this));

    auto *cards = new QVBoxLayout();
    cards->setSpacing(12);

    // Fallback card, as wide as its content.
    auto *fallback = new CardView(withOpacity(Theme::textPrimary(), 0.03), Theme::hairline(), 10, this);
    fallback->setObjectName(u"fallbackCard"_s);
    auto *fallbackRow = new QHBoxLayout(fallback);
    fallbackRow->setContentsMargins(12, 12, 12, 12);
    fallbackRow->setSpacing(10);
    // Starting symbol and colour only; display replaces both from the model state.
    fallbackIcon_ =
        new SymbolView(SymbolView::Symbol::arrowDownCircle, 13, Theme::textSecondary(), false, fallback);
    // Empty until display fills in the fallback status.
    fallbackText_ = label(QString(), systemFont(12, QFont::DemiBold), Theme::textSecondary(), fallback);
    fallbackText_->setObjectName(u"fallbackText"_s);
    fallbackRow->addWidget(fallbackIcon_);
    fallbackRow->addWidget(fallbackText_);
    auto *fallbackLine = new QHBoxLayout();
    fallbackLine->addWidget(fallback);
    fallbackLine->addStretch(1);
    cards->addLayout(fallbackLine);

    // Key card.
    auto *keyCard = new CardView(Theme::surface(), Theme::hairline(), 10, this);
    keyCard->setObjectName(u"keyCard"_s);
    auto *keyColumn = new QVBoxLayout(keyCard);
    keyColumn->setContentsMargins(14, 14, 14, 14);
    keyColumn->setSpacing(12);
    keyColumn->addWidget(label(u"OpenAI API key"_s, capitals(systemFont(11, QFont::DemiBold), 0.3),
                               Theme::textSecondary(), keyCard));

    // The saved-key row shows the mask, the badge, the saved key's status and two buttons. display
    // keeps it and keyEntry_ mutually exclusive.
    savedKeyRow_ = new QWidget(keyCard);
    savedKeyRow_->setObjectName(u"savedKeyRow"_s);
    auto *saved = new QVBoxLayout(savedKeyRow_);
    saved->setContentsMargins(0, 0, 0, 0);
    saved->setSpacing(10);
    auto *maskLine = new QHBoxLayout();
    maskLine->setSpacing(8);
    mask_ = label(QString(), systemFont(13, QFont::Medium, true), Theme::textPrimary(), savedKeyRow_);
    mask_->setObjectName(u"savedKeyMask"_s);
    badge_ = label(QString(), systemFont(11, QFont::DemiBold), Theme::textSecondary(), savedKeyRow_);
    badge_->setObjectName(u"savedKeyBadge"_s);
    maskLine->addWidget(mask_);
    maskLine->addStretch(1);
    maskLine->addWidget(badge_);
    saved->addLayout(maskLine);
    storedStatus_ = label(QString(), systemFont(12, QFont::DemiBold), Theme::textSecondary(), savedKeyRow_);
    storedStatus_->setObjectName(u"storedKeyStatus"_s);
    storedStatus_->setWordWrap(true);
    saved->addWidget(storedStatus_);
    auto *savedButtons = new QHBoxLayout();
    savedButtons->setSpacing(12);
    QPushButton *useDifferent =
        textButton(u"Use a different key"_s, systemFont(12, QFont::Medium), Theme::accent(), savedKeyRow_);
    useDifferent->setObjectName(u"useDifferentKey"_s);
    QPushButton *clear =
        textButton(u"Clear saved key"_s, systemFont(12, QFont::Medium), Theme::textSecondary(), savedKeyRow_);
    clear->setObjectName(u"clearSavedKey"_s);
    // Both buttons only report to the actions; the row gives way to the entry once a new snapshot
    // says so.
    connect(useDifferent, &QPushButton::clicked, this,
            [this] { OnboardingActions::run(actions_.useDifferentKey); });
    connect(clear, &QPushButton::clicked, this, [this] { OnboardingActions::run(actions_.clearSavedKey); });
    savedButtons->addWidget(useDifferent);
    savedButtons->addWidget(clear);
    savedButtons->addStretch(1);
    saved->addLayout(savedButtons);
    keyColumn->addWidget(savedKeyRow_);

    // The entry block holds the field with Show and Paste, the draft's status, and Keep saved key
    // and help buttons.
    keyEntry_ = new QWidget(keyCard);
    keyEntry_->setObjectName(u"keyEntry"_s);
    auto *entry = new QVBoxLayout(keyEntry_);
    entry->setContentsMargins(0, 0, 0, 0);
    entry->setSpacing(10);
    fieldBox_ = new FieldBox(keyEntry_);
    fieldBox_->setObjectName(u"keyFieldBox"_s);
    auto *fieldRow = new QHBoxLayout(fieldBox_);
    fieldRow->setContentsMargins(12, 10, 12, 10);
    fieldRow->setSpacing(8);
    field_ = new QLineEdit(fieldBox_);
    field_->setObjectName(u"keyField"_s);
    field_->setAccessibleName(u"OpenAI API key"_s);
    field_->setFrame(false);
    field_->setFont(systemFont(13, QFont::Medium, true));
    field_->setPlaceholderText(OnboardingModel::projectKeyPrefix() + u"…"_s);
    // The colours go through the palette alone: a style sheet's text colour makes the placeholder
    // that colour at half its opacity (Qt 6.4), which reads at only about 4.5 : 1 on the raised
    // surface, and overrides the palette's placeholder colour.
    field_->setStyleSheet(u"QLineEdit { background: transparent; border: none; padding: 0; }"_s);
    QPalette fieldPalette = field_->palette();
    fieldPalette.setColor(QPalette::Text, Theme::textPrimary());
    fieldPalette.setColor(QPalette::PlaceholderText, Theme::textSecondary());
    field_->setPalette(fieldPalette);
    // textEdited fires for user edits only, not for setText. When display writes the snapshot's
    // text back, it does not echo into setKeyInput.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (actions_.setKeyInput)
            actions_.setKeyInput(text);
    });
    showKey_ = textButton(QString(), systemFont(12, QFont::Medium), Theme::accent(), fieldBox_);
    showKey_->setObjectName(u"showKeyButton"_s);
    connect(showKey_, &QPushButton::clicked, this, [this] { setKeyShown(!isKeyShown()); });
    // The field starts masked and the button reads "Show".
    setKeyShown(false);
    QPushButton *paste = textButton(u"Paste"_s, systemFont(12, QFont::Medium), Theme::accent(), fieldBox_);
    paste->setObjectName(u"pasteButton"_s);
    connect(paste, &QPushButton::clicked, this, &ApiKeyStep::pasteFromClipboard);
    fieldRow->addWidget(field_, 1);
    fieldRow->addWidget(showKey_);
    fieldRow->addWidget(paste);
    entry->addWidget(fieldBox_);
    draftStatus_ = label(QString(), systemFont(12, QFont::DemiBold), Theme::textSecondary(), keyEntry_);
    draftStatus_->setObjectName(u"draftKeyStatus"_s);
    draftStatus_->setWordWrap(true);
    entry->addWidget(draftStatus_);
    auto *entryButtons = new QHBoxLayout();
    entryButtons->setSpacing(12);
    // display makes this visible only while a saved key exists to go back to.
    keepSavedKey_ =
        textButton(u"Keep saved key"_s, systemFont(13, QFont::Normal), Theme::textSecondary(), keyEntry_);
    keepSavedKey_->setObjectName(u"keepSavedKey"_s);
    connect(keepSavedKey_, &QPushButton::clicked, this,
            [this] { OnboardingActions::run(actions_.keepSavedKey); });
    QPushButton *help =
        textButton(u"How to create an API key"_s, systemFont(12, QFont::Medium), Theme::accent(), keyEntry_);
    help->setObjectName(u"helpLink"_s);
    // Opens the help page in the desktop's default browser.
    connect(help, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(helpPageAddress())); });
    entryButtons->addWidget(keepSavedKey_);
    entryButtons->addWidget(help);
    entryButtons->addStretch(1);
    entry->addLayout(entryButtons);
    keyColumn->addWidget(keyEntry_);
    cards->addWidget(keyCard);

    auto *footnote = new QHBoxLayout();
    footnote->setSpacing(10);
    // Starting state only; display switches icon and text by whether the on-device model is ready.
    footnoteIcon_ =
        new SymbolView(SymbolView::Symbol::clockArrowCirclepath, 13, Theme::textSecondary(), false, this);
    footnoteText_ = label(QString(), systemFont(12, QFont::DemiBold), Theme::textSecondary(), this);
    footnoteText_->setObjectName(u"footnoteText"_s);
    footnoteText_->setWordWrap(true);
    footnote->addWidget(footnoteIcon_, 0, Qt::AlignVCenter);
    footnote->addWidget(footnoteText_, 1);
    cards->addLayout(footnote);
    column->addLayout(cards);
    column->addStretch(1);

    // Fixed text at the foot of the step, below the stretch.
    QLabel *note =
        label(u"Keys stay in the keyring on this computer. Wendle only sends audio directly to OpenAI when "
              "OpenAI is the active path."_s,
              systemFont(11, QFont::DemiBold), Theme::textTertiary(), this);
    note->setObjectName(u"keyringNote"_s);
    note->setWordWrap(true);
    column->addWidget(note);
}

// Green needs all three: the entry open, the draft checked as valid, and a draft present. A
// refused draft is red even while the saved row is showing. A valid draft whose field was cleared
// falls back to accent.
QColor ApiKeyStep::keyFieldBorderColor(const OnboardingSnapshot &snapshot)
{
    if (snapshot.showsKeyEntry && snapshot.draftKeyState.is(KeyCase::valid) && snapshot.hasDraftKey())
        return Theme::green();
    if (snapshot.draftKeyState.is(KeyCase::invalid))
        return Theme::red();
    return Theme::accent();
}

void ApiKeyStep::display(const OnboardingSnapshot &s)
{
    // Fallback card and footnote.
    const ModelCase model = s.localModelState.stateCase();
    // failed is red and ready is green. Every other model state, such as one still in progress,
    // uses the secondary colour.
    const QColor statusColor = model == ModelCase::failed ? Theme::red()
        : model == ModelCase::ready                       ? Theme::green()
                                                          : Theme::textSecondary();
    const auto statusIcon = model == ModelCase::failed ? SymbolView::Symbol::exclamationTriangleFill
        : model == ModelCase::ready                    ? SymbolView::Symbol::checkmarkCircleFill
                                                       : SymbolView::Symbol::arrowDownCircle;
    fallbackIcon_->setSymbol(statusIcon, statusColor);
    showStatus(fallbackText_, OnboardingModel::fallbackStatusText(s.localModelState), statusColor);
    // Only a ready model lets the setup finish without a key, so the footnote says so; otherwise
    // it says when the setup will finish.
    if (model == ModelCase::ready) {
        footnoteIcon_->setSymbol(SymbolView::Symbol::lockShield, Theme::green());
        footnoteText_->setText(u"You can finish without OpenAI and start dictating on-device right away."_s);
    } else {
        footnoteIcon_->setSymbol(SymbolView::Symbol::clockArrowCirclepath, Theme::textSecondary());
        footnoteText_->setText(
            u"If you skip OpenAI, setup finishes as soon as the on-device fallback is ready."_s);
    }

    // The key card shows the saved key only while a key is saved and the entry is not open.
    const bool showsSaved = s.storedKeyMask && !s.showsKeyEntry;
    savedKeyRow_->setVisible(showsSaved);
    keyEntry_->setVisible(!showsSaved);

    if (showsSaved) {
        mask_->setText(*s.storedKeyMask);
        const Badge badge = badgeFor(s.storedKeyState);
        badge_->setText(badge.label);
        // The pill's background is its own colour at 12% opacity behind the text.
        badge_->setStyleSheet(
            u"QLabel { color: %1; background: %2; border-radius: 9px; padding: 4px 8px; }"_s.arg(
                badge.color.name(QColor::HexArgb), withOpacity(badge.color, 0.12).name(QColor::HexArgb)));
        // idle and valid show no line, since the badge already says it; checking and invalid add a
        // line under the mask.
        switch (s.storedKeyState.stateCase()) {
        case KeyCase::checking:
            showStatus(storedStatus_, u"Checking saved key…"_s, Theme::textSecondary());
            break;
        case KeyCase::invalid:
            showStatus(storedStatus_, s.storedKeyState.message(), Theme::red());
            break;
        case KeyCase::idle:
        case KeyCase::valid:
            showStatus(storedStatus_, QString(), Theme::textSecondary());
            break;
        }
    } else {
        // Only a text that differs is written back, so the cursor stays where the user typed.
        if (field_->text() != s.apiKeyInput)
            field_->setText(s.apiKeyInput);
        // setOutline repaints only when the colour changes, so calling it on every display costs
        // nothing when nothing moved.
        fieldBox_->setOutline(keyFieldBorderColor(s));
        switch (s.draftKeyState.stateCase()) {
        case KeyCase::checking:
            showStatus(draftStatus_, u"Checking your OpenAI key…"_s, Theme::textSecondary());
            break;
        case KeyCase::invalid:
            showStatus(draftStatus_, s.draftKeyState.message(), Theme::red());
            break;
        case KeyCase::idle:
        case KeyCase::valid:
            showStatus(draftStatus_, QString(), Theme::textSecondary());
            break;
        }
        // Only shown when a saved key exists to go back to.
        keepSavedKey_->setVisible(s.storedKeyMask.has_value());
    }
}

// In Password mode the field shows bullets and gives assistive tools no text. The accessible name
// follows the state so screen readers announce what the button will do.
void ApiKeyStep::setKeyShown(bool shown)
{
    field_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    showKey_->setText(shown ? u"Hide"_s : u"Show"_s);
    showKey_->setAccessibleName(shown ? u"Hide key"_s : u"Show key"_s);
}

// The echo mode is the only record of the state; no separate flag can drift from it.
bool ApiKeyStep::isKeyShown() const
{
    return field_->echoMode() == QLineEdit::Normal;
}

// The pasted text goes out through setKeyInput, not into the field, so it appears when the next
// snapshot comes back.
void ApiKeyStep::pasteFromClipboard()
{
    const QMimeData *clipboard = QApplication::clipboard()->mimeData();
    // No text on the clipboard yields the empty text, which clears the draft. Trimming drops
    // spaces or a line break copied along with the key.
    const QString text = clipboard && clipboard->hasText() ? clipboard->text().trimmed() : QString();
    if (actions_.setKeyInput)
        actions_.setKeyInput(text);
}

} // namespace wendle
