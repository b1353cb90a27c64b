/*
 * Builds the local-fallback card: one clickable row per LocalWhisperModel and a status line made
 * of an icon, a title, a detail text and a Retry button. Clicking a row writes two settings, the
 * active model and the pending one, and asks the ModelManager to download or prepare the model.
 * redraw recomputes every row's tint and badge and the status line from those two settings and
 * from the manager's states. It runs when either setting changes in UserDefaults, when the
 * manager's states or tasks change under observation tracking, and on palette changes. While the
 * section is shown, a change can also promote a ready pending model to active.
 */
#include "OfflineSettingsSection.h"

#include "PreferencesForm.h"
#include "SettingBinding.h"
#include "engine/Settings.h"
#include "status/Colors.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Case = wendle::ModelManager::State::Case;

namespace wendle {

namespace {

using Tone = OfflineSettingsSection::FallbackStatus::Tone;
using Colors::withAlpha;

// Picks the fill colour for a tone. Tone::secondary, and any value the switch does not list, falls
// through to the widget's secondary colour.
QColor toneColor(Tone tone, const QWidget *widget)
{
    switch (tone) {
    case Tone::accent:
        return PreferencesForm::accentColor(widget);
    case Tone::green:
        return PreferencesForm::systemGreen();
    case Tone::orange:
        return PreferencesForm::systemOrange();
    case Tone::secondary:
        break;
    }
    return Colors::secondaryColor(widget);
}

// Same mapping as toneColor, but it returns a Colors::PaletteRule for text, which redraw hands to
// Colors::setTextColor for the status title.
Colors::PaletteRule toneText(Tone tone)
{
    switch (tone) {
    case Tone::accent:
        return PreferencesForm::accentText();
    case Tone::green:
        return PreferencesForm::statusText(PreferencesForm::systemGreen());
    case Tone::orange:
        return PreferencesForm::statusText(PreferencesForm::systemOrange());
    case Tone::secondary:
        break;
    }
    return PreferencesForm::secondaryText();
}

// One model's row: name and size line on the left, the badge (or the download arrow) on the
// right; the whole row is the button.
class ModelRow : public QAbstractButton {
public:
    // The object name carries the model's raw value after "modelRow-". The height-for-width policy
    // makes the layout ask heightForWidth, so the wrapped size line gets the room it needs.
    ModelRow(LocalWhisperModel model, QWidget *parent)
        : QAbstractButton(parent)
        , model_(model)
    {
        setObjectName(u"modelRow-"_s + rawValue(model));
        setAccessibleName(OfflineSettingsSection::displayName(model));
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The accessible description is the badge text. updateGeometry is needed because a wider or
    // narrower badge changes the text width, and so the row's height.
    void set(QColor background, OfflineSettingsSection::SelectionBadge badge, QColor tint)
    {
        background_ = background;
        badge_ = std::move(badge);
        tint_ = tint;
        setAccessibleDescription(badge_.text);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    bool hasHeightForWidth() const override { return true; }
    // The size line wraps onto as many lines as the row's width needs.
    int heightForWidth(int width) const override
    {
        const QFontMetrics name(nameFont()), caption(captionFont());
        const QRect sizeLine =
            caption.boundingRect(QRect(0, 0, int(textWidth(width)), 10000), Qt::TextWordWrap,
                                 OfflineSettingsSection::sizeLine(model_));
        // The top margin is 12, then the name line, a 3 pt gap, the taller of one caption line or
        // the wrapped size line, and a bottom margin of 12. For example, a name of 17 and a size
        // line wrapping to 28 give 12+17+3+28+12 = 72. The 10000 height only keeps boundingRect
        // from cutting the wrap short.
        return 12 + name.height() + 3 + std::max(caption.height(), sizeLine.height()) + 12;
    }

protected:
    QFont nameFont() const
    {
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        return f;
    }
    QFont captionFont() const
    {
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        return f;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), background_);
        const QColor secondary = Colors::secondaryColor(this);
        const QFontMetrics nameMetrics(nameFont()), captionMetrics(captionFont());
        drawBadge(painter, secondary);
        // The text box uses the same 12 pt margins and the same textWidth as heightForWidth. This
        // keeps the painted size line inside the height the layout reserved.
        const QRectF text(12, 12, textWidth(width()), height() - 24);
        painter.setFont(nameFont());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(text.left(), text.top(), text.width(), nameMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, OfflineSettingsSection::displayName(model_));
        painter.setFont(captionFont());
        painter.setPen(secondary);
        // The size line starts 3 pt under the name line, the same gap heightForWidth counts.
        const double sizeTop = text.top() + nameMetrics.height() + 3;
        painter.drawText(QRectF(text.left(), sizeTop, text.width(), text.bottom() - sizeTop),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         OfflineSettingsSection::sizeLine(model_));
        if (hasFocus()) {
            // The focus frame is inset by 1.5, so the whole 1 pt pen stays inside the row's rect.
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
            painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }

    // The badge's font and the width it takes at the right of the row.
    QFont badgeFont() const
    {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPointSizeF(font().pointSizeF() * 0.75);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    double badgeWidth() const
    {
        // With no badge text, the space is the 16 pt download arrow. Otherwise it is the text's
        // advance in the badge font plus 18 of padding inside the capsule.
        if (badge_.text.isEmpty())
            return 16;
        return QFontMetricsF(badgeFont()).horizontalAdvance(badge_.text) + 18;
    }
    // The width of the name and the size line: what the margins and the badge leave.
    double textWidth(int rowWidth) const { return std::max(1.0, rowWidth - 24 - badgeWidth() - 10); }

    void drawBadge(QPainter &painter, const QColor &secondary)
    {
        // The badge is right-aligned 12 pt in from the row's edge and centred vertically.
        const double right = width() - 12;
        const double middle = height() / 2.0;
        if (badge_.text.isEmpty()) {
            // The download arrow: a circle with an arrow pointing down, 16 pt.
            const QRectF box(right - 16, middle - 8, 16, 16);
            painter.setPen(QPen(secondary, 1.4));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(box.adjusted(1, 1, -1, -1));
            const QPointF c = box.center();
            // The arrow's shaft runs 4 pt above and below the centre. The next two lines form its
            // head, meeting at the shaft's bottom end.
            painter.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
            painter.drawLine(QPointF(c.x() - 3, c.y() + 1), QPointF(c.x(), c.y() + 4));
            painter.drawLine(QPointF(c.x() + 3, c.y() + 1), QPointF(c.x(), c.y() + 4));
            return;
        }
        const double w = badgeWidth();
        // The capsule is 23 pt tall with a radius of half that, so its ends are round. It is
        // filled with the tint at 8 %, outlined at 30 %, and lettered in a colour readableColor
        // picks against the palette.
        const QRectF capsule(right - w, middle - 11.5, w, 23);
        QPainterPath shape;
        shape.addRoundedRect(capsule, 11.5, 11.5);
        painter.fillPath(shape, withAlpha(tint_, 0.08));
        painter.setPen(QPen(withAlpha(tint_, 0.30), 0.5));
        painter.drawPath(shape);
        painter.setFont(badgeFont());
        painter.setPen(Colors::readableColor(tint_, palette()));
        painter.drawText(capsule, Qt::AlignCenter, badge_.text);
    }

private:
    LocalWhisperModel model_;
    QColor background_ = Qt::transparent;
    OfflineSettingsSection::SelectionBadge badge_;
    QColor tint_;
};

// The status line's symbol: a filled disc for every state, a ring for the download states and a
// gear's dot for preparation are told apart by the accessible name (the symbol's name).
class StatusIcon : public QLabel {
public:
    using QLabel::QLabel;
    // The name both chooses the glyph painted on the disc and becomes the accessible name.
    void set(const QString &name, const QColor &color)
    {
        name_ = name;
        color_ = color;
        setAccessibleName(name);
        update();
    }
    QSize sizeHint() const override { return {13, 13}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 12 pt disc centred vertically in the label and shifted by half a point, drawn in the
        // tone colour corrected by visibleColor.
        const QRectF box(0.5, (height() - 13) / 2.0 + 0.5, 12, 12);
        painter.setPen(Qt::NoPen);
        // The system's status colours are too light to be seen on a light form.
        painter.setBrush(Colors::visibleColor(color_, palette()));
        painter.drawEllipse(box);
        // Glyphs are stroked in the palette's Base colour over the disc, with round caps.
        painter.setPen(QPen(palette().color(QPalette::Base), 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = box.center();
        // The glyph is chosen by the name's prefix. A name matching none, such as the
        // "circle.fill" that status() gives for a model not yet downloaded, leaves a plain disc.
        if (name_.startsWith(u"checkmark")) {
            painter.drawPolyline(
                QPolygonF{{c.x() - 3, c.y()}, {c.x() - 1, c.y() + 2.5}, {c.x() + 3, c.y() - 2.5}});
        } else if (name_.startsWith(u"arrow.down")) {
            painter.drawLine(QPointF(c.x(), c.y() - 3), QPointF(c.x(), c.y() + 3));
            painter.drawPolyline(
                QPolygonF{{c.x() - 2.5, c.y() + 0.5}, {c.x(), c.y() + 3}, {c.x() + 2.5, c.y() + 0.5}});
        } else if (name_.startsWith(u"exclamationmark")) {
            painter.drawLine(QPointF(c.x(), c.y() - 3), QPointF(c.x(), c.y() + 0.5));
            painter.drawPoint(QPointF(c.x(), c.y() + 3));
        } else if (name_.startsWith(u"gearshape")) {
            // The gear is shown as a hollow ring inside the disc.
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(c, 2.2, 2.2);
        }
    }

private:
    QString name_;
    QColor color_;
};

} // namespace

// Builds the card first, then the rows and the status line. It hooks up model observation and the
// settings signal after that, and the final redraw makes the first paint show the current state.
OfflineSettingsSection::OfflineSettingsSection(ModelManager &modelManager, QWidget *parent)
    : QWidget(parent)
    , modelManager_(modelManager)
{
    setObjectName(u"offlineSettingsSection"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new PreferencesForm::Card(0.07, 0.12, 10, this);
    outer->addWidget(card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    auto *header = new QVBoxLayout;
    header->setSpacing(3);
    auto *headline = new QLabel(u"Local fallback"_s, card);
    QFont headlineFont = headline->font();
    headlineFont.setWeight(QFont::DemiBold);
    headline->setFont(headlineFont);
    header->addWidget(headline);
    header->addWidget(PreferencesForm::caption(
        u"Used by Auto when OpenAI is unavailable. The current fallback stays active until a new model is ready."_s,
        card));
    layout->addLayout(header);

    auto *list = new PreferencesForm::Card(0.06, 0.12, 10, card);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The enum value of each model is both its slot in rows_ and the test for a separator, so
    // every row but the first gets a 1 pt line above it, indented 12 pt from the left.
    for (LocalWhisperModel model : allCases<LocalWhisperModel>()) {
        const auto index = size_t(model);
        if (index > 0) {
            auto *separator = new QWidget(list);
            separator->setFixedHeight(1);
            separator->setAutoFillBackground(true);
            // The separator's colour is re-derived from the palette: the secondary colour at 12 %.
            Colors::followPalette(separator, QPalette::Window, [](const QPalette &palette) {
                return withAlpha(Colors::secondaryColor(palette), 0.12);
            });
            auto *indent = new QHBoxLayout;
            indent->setContentsMargins(12, 0, 0, 0);
            indent->addWidget(separator);
            rows->addLayout(indent);
        }
        auto *row = new ModelRow(model, list);
        connect(row, &QAbstractButton::clicked, this, [this, model] { select(model); });
        rows->addWidget(row);
        // rows_ keeps the ModelRow instances made here. redraw casts them back to ModelRow to
        // update them.
        rows_[index] = row;
    }
    layout->addWidget(list);

    auto *statusLine = new QHBoxLayout;
    statusLine->setSpacing(8);
    statusIcon_ = new StatusIcon(card);
    statusIcon_->setObjectName(u"fallbackStatusIcon"_s);
    statusLine->addWidget(statusIcon_, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    statusTitle_ = PreferencesForm::caption(QString(), card);
    statusTitle_->setObjectName(u"fallbackStatusTitle"_s);
    QFont titleFont = statusTitle_->font();
    titleFont.setWeight(QFont::Medium);
    statusTitle_->setFont(titleFont);
    statusDetail_ = PreferencesForm::caption(QString(), card);
    statusDetail_->setObjectName(u"fallbackStatusDetail"_s);
    texts->addWidget(statusTitle_);
    texts->addWidget(statusDetail_);
    statusLine->addLayout(texts, 1);
    retryButton_ = new QPushButton(u"Retry"_s, card);
    retryButton_->setObjectName(u"fallbackRetry"_s);
    retryButton_->setFlat(true);
    // The button acts on the model that the last redraw took from status(). With none recorded, a
    // click does nothing.
    connect(retryButton_, &QPushButton::clicked, this, [this] {
        if (shownRetryModel_)
            retry(*shownRetryModel_);
    });
    statusLine->addWidget(retryButton_, 0, Qt::AlignVCenter);
    layout->addLayout(statusLine);

    followModels();
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        // Promotion is tried only while the section is shown and when the pending value differs
        // from the last one seen. Writes that leave it unchanged do not retry. Either key then
        // triggers a redraw.
        if (key == Settings::pendingLocalWhisperModel.key()) {
            const QString pending = boundValue(Settings::pendingLocalWhisperModel);
            if (shown_ && pending != seenPending_) {
                seenPending_ = pending;
                promotePendingIfReady();
            }
        }
        if (key == Settings::pendingLocalWhisperModel.key() || key == Settings::localWhisperModel.key())
            redraw();
    });
    redraw();
}

OfflineSettingsSection::~OfflineSettingsSection() = default;

// Values outside the switch get an empty name.
QString OfflineSettingsSection::displayName(LocalWhisperModel model)
{
    switch (model) {
    case LocalWhisperModel::tiny:
        return u"Fast"_s;
    case LocalWhisperModel::base:
        return u"Balanced"_s;
    case LocalWhisperModel::small:
        return u"Accurate"_s;
    }
    return {};
}

QString OfflineSettingsSection::sizeLine(LocalWhisperModel model)
{
    switch (model) {
    case LocalWhisperModel::tiny:
        return u"~39 MB · smallest download, quickest startup"_s;
    case LocalWhisperModel::base:
        return u"~74 MB · recommended for most local dictation"_s;
    case LocalWhisperModel::small:
        return u"~244 MB · best local quality"_s;
    }
    return {};
}

LocalWhisperModel OfflineSettingsSection::activeModel() const
{
    return boundValue(Settings::localWhisperModel);
}

std::optional<LocalWhisperModel> OfflineSettingsSection::pendingModel() const
{
    // Gives nullopt when the stored string names no model, which is how a cleared pending setting
    // reads.
    return fromRawValue<LocalWhisperModel>(boundValue(Settings::pendingLocalWhisperModel));
}

ModelManager::State OfflineSettingsSection::stateOf(LocalWhisperModel model) const
{
    const ModelManager::State state = modelManager_.state(model);
    // A rescan reports a downloaded model ready while its prewarm still runs: as long as its
    // task runs, it is still being prepared.
    if (state.stateCase() == Case::ready && modelManager_.tasks().contains(model))
        return ModelManager::State::preparing();
    return state;
}

// Promotes only a pending model whose effective state is ready. It writes the active setting, then
// clears pending. Each write raises UserDefaults::changed and so a redraw.
void OfflineSettingsSection::promotePendingIfReady()
{
    const auto pending = pendingModel();
    if (!pending || stateOf(*pending).stateCase() != Case::ready)
        return;
    Settings::localWhisperModel.write(*pending);
    Settings::pendingLocalWhisperModel.write(QString());
}

// Acts on the clicked model's state. A failed model becomes pending, has its failure cleared and
// is downloaded again. A ready model abandons any other pending model and becomes active, clearing
// pending if it was this model. Any other state abandons a different pending model and makes this
// one pending. For example, with base active and small not downloaded, a click marks small pending
// and starts its download, while base stays active until promotion.
void OfflineSettingsSection::select(LocalWhisperModel model)
{
    switch (stateOf(model).stateCase()) {
    case Case::failed:
        Settings::pendingLocalWhisperModel.write(rawValue(model));
        modelManager_.clearFailure(model);
        startPreparing(model);
        break;
    case Case::ready:
        abandonPending(model);
        Settings::localWhisperModel.write(model);
        if (boundValue(Settings::pendingLocalWhisperModel) == rawValue(model))
            Settings::pendingLocalWhisperModel.write(QString());
        break;
    case Case::notDownloaded:
    case Case::downloading:
    case Case::preparing:
        abandonPending(model);
        Settings::pendingLocalWhisperModel.write(rawValue(model));
        startPreparing(model);
        break;
    }
}

// Calls download only for notDownloaded or failed. A model already downloading, preparing or ready
// is left alone, so repeated clicks start nothing new.
void OfflineSettingsSection::startPreparing(LocalWhisperModel model)
{
    switch (stateOf(model).stateCase()) {
    case Case::downloading:
    case Case::preparing:
    case Case::ready:
        return;
    case Case::notDownloaded:
    case Case::failed:
        modelManager_.download(model);
        return;
    }
}

// Keeps the pending setting when it is empty or names the kept model. Otherwise it cancels that
// pending model's download or preparation if one runs, then clears the setting.
void OfflineSettingsSection::abandonPending(LocalWhisperModel keep)
{
    const auto pending = pendingModel();
    if (!pending || *pending == keep)
        return;
    const Case state = stateOf(*pending).stateCase();
    if (state == Case::downloading || state == Case::preparing)
        modelManager_.cancelDownload(*pending);
    Settings::pendingLocalWhisperModel.write(QString());
}

// The Retry button's path: it clears the failure, makes the model pending and prepares it, without
// checking its state first.
void OfflineSettingsSection::retry(LocalWhisperModel model)
{
    modelManager_.clearFailure(model);
    Settings::pendingLocalWhisperModel.write(rawValue(model));
    startPreparing(model);
}

QString OfflineSettingsSection::progressText(const ModelManager::State &state, const QString &fallback)
{
    const int percent = state.percent();
    // For example, 0 % gives the fallback, and 42 gives "42%".
    return percent >= 1 ? QString::number(percent) + u'%' : fallback;
}

OfflineSettingsSection::FallbackStatus OfflineSettingsSection::status() const
{
    const LocalWhisperModel active = activeModel();
    const auto pending = pendingModel();
    // A pending model different from the active one takes over the status line, and the detail
    // names the active model that stays in use. For example, with base active and small at 37 %:
    // "Preparing Accurate… 37%", "Balanced stays active until ready.", accent tone, arrow icon.
    if (pending && *pending != active) {
        const ModelManager::State state = stateOf(*pending);
        const QString preparing = u"Preparing "_s + displayName(*pending) + u"…"_s;
        const QString staysUntilReady = displayName(active) + u" stays active until ready."_s;
        switch (state.stateCase()) {
        case Case::notDownloaded:
            return {preparing, staysUntilReady, Tone::accent, u"arrow.down.circle.fill"_s, std::nullopt};
        case Case::downloading: {
            const QString percent = progressText(state, QString());
            return {percent.isEmpty() ? preparing : preparing + u' ' + percent, staysUntilReady, Tone::accent,
                    u"arrow.down.circle.fill"_s, std::nullopt};
        }
        case Case::preparing:
            return {preparing, staysUntilReady, Tone::accent, u"gearshape.fill"_s, std::nullopt};
        case Case::ready:
            return {displayName(*pending) + u" is ready."_s,
                    u"Using "_s + displayName(*pending) + u" as your local fallback."_s, Tone::green,
                    u"checkmark.circle.fill"_s, std::nullopt};
        case Case::failed:
            return {u"Couldn't prepare "_s + displayName(*pending) + u'.',
                    state.message().isEmpty() ? displayName(active) + u" stays active."_s : state.message(),
                    Tone::orange, u"exclamationmark.circle.fill"_s, *pending};
        }
    }
    // With no distinct pending model, the line reports the active model's own state. Only the
    // failed cases fill retryModel, which shows the Retry button.
    const ModelManager::State state = stateOf(active);
    switch (state.stateCase()) {
    case Case::notDownloaded:
        return {u"Choose a fallback model to prepare it."_s, std::nullopt, Tone::secondary, u"circle.fill"_s,
                std::nullopt};
    case Case::downloading:
    case Case::preparing:
        return {u"Preparing "_s + displayName(active) + u"…"_s,
                u"Local fallback will be available once setup finishes."_s, Tone::accent, u"gearshape.fill"_s,
                std::nullopt};
    case Case::failed:
        return {displayName(active) + u" needs attention."_s, state.message(), Tone::orange,
                u"exclamationmark.circle.fill"_s, active};
    case Case::ready:
        break;
    }
    return {displayName(active) + u" fallback ready."_s, std::nullopt, Tone::green,
            u"checkmark.circle.fill"_s, std::nullopt};
}

OfflineSettingsSection::SelectionBadge OfflineSettingsSection::badge(LocalWhisperModel model) const
{
    const ModelManager::State state = stateOf(model);
    const auto pending = pendingModel();
    const LocalWhisperModel active = activeModel();
    // A pending row that is not active, or any row still downloading, shows its percentage, or
    // "Preparing" below 1 %. A not-downloaded row gets empty text, which ModelRow draws as the
    // download arrow.
    if ((pending == model && model != active) || state.isDownloading())
        return {progressText(state, u"Preparing"_s), Tone::accent};
    switch (state.stateCase()) {
    case Case::failed:
        return {u"Retry"_s, Tone::orange};
    case Case::ready:
        return model == active ? SelectionBadge{u"Active"_s, Tone::green}
                               : SelectionBadge{u"Ready"_s, Tone::secondary};
    case Case::preparing:
        return {u"Preparing"_s, Tone::accent};
    case Case::downloading:
    case Case::notDownloaded:
        break;
    }
    return {QString(), Tone::secondary};
}

OfflineSettingsSection::RowTint OfflineSettingsSection::rowTint(LocalWhisperModel model) const
{
    // Active is checked first, so a pending setting equal to the active model tints the row as
    // active.
    if (model == activeModel())
        return RowTint::active;
    if (pendingModel() == model)
        return RowTint::pending;
    return RowTint::none;
}

void OfflineSettingsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show after a hide does the work. It refreshes the manager and promotes a
    // ready pending model. It also records the states and the pending value, so later
    // notifications compare against what was current when shown.
    if (shown_)
        return;
    shown_ = true;
    modelManager_.refresh();
    promotePendingIfReady();
    seenStates_ = effectiveStates();
    seenPending_ = boundValue(Settings::pendingLocalWhisperModel);
    redraw();
}

void OfflineSettingsSection::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Both change handlers check shown_, so no promotion happens while hidden.
    shown_ = false;
}

void OfflineSettingsSection::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        redraw();
}

// Collects stateOf for each model in allCases order. A model whose prewarm task still runs
// therefore counts as preparing, not ready.
std::vector<ModelManager::State> OfflineSettingsSection::effectiveStates() const
{
    std::vector<ModelManager::State> states;
    for (LocalWhisperModel model : allCases<LocalWhisperModel>())
        states.push_back(stateOf(model));
    return states;
}

void OfflineSettingsSection::followModels()
{
    // The states and the running tasks together tell what a model is doing; the manager
    // notifies in the middle of its own writes, so the section reacts once they are done.
    withObservationTracking(
        [this] {
            (void)modelManager_.states();
            (void)modelManager_.tasks();
        },
        [self = QPointer(this)] {
            // The QPointer stops the callback, and the call it queues, from touching a destroyed
            // section. The zero-delay single shot defers the reaction to the event loop.
            // followModels is called again before reacting, to re-register the tracking.
            if (!self)
                return;
            QTimer::singleShot(0, self.data(), [self] {
                if (!self)
                    return;
                self->followModels();
                self->modelsChanged();
            });
        });
}

void OfflineSettingsSection::modelsChanged()
{
    const std::vector<ModelManager::State> states = effectiveStates();
    // Promotion is tried only while shown and only when the effective states differ from those
    // last seen. The redraw happens every time.
    if (shown_ && states != seenStates_) {
        seenStates_ = states;
        promotePendingIfReady();
    }
    redraw();
}

void OfflineSettingsSection::redraw()
{
    // The row backgrounds are the palette's highlight colour at 12 % for the active row and 8 %
    // for the pending one, and transparent otherwise.
    const QColor accent = palette().color(QPalette::Highlight);
    for (LocalWhisperModel model : allCases<LocalWhisperModel>()) {
        QColor background = Qt::transparent;
        switch (rowTint(model)) {
        case RowTint::active:
            background = withAlpha(accent, 0.12);
            break;
        case RowTint::pending:
            background = withAlpha(accent, 0.08);
            break;
        case RowTint::none:
            break;
        }
        const SelectionBadge b = badge(model);
        static_cast<ModelRow *>(rows_[size_t(model)])->set(background, b, toneColor(b.tint, this));
    }
    const FallbackStatus s = status();
    // The title takes its colour from toneText. The detail label is hidden when status() gives
    // none. The Retry button shows only when status() names a model to retry, and that model is
    // kept for its click handler.
    static_cast<StatusIcon *>(statusIcon_)->set(s.icon, toneColor(s.tone, this));
    statusTitle_->setText(s.title);
    Colors::setTextColor(statusTitle_, toneText(s.tone));
    statusDetail_->setText(s.detail.value_or(QString()));
    statusDetail_->setVisible(s.detail.has_value());
    shownRetryModel_ = s.retryModel;
    retryButton_->setVisible(s.retryModel.has_value());
}

} // namespace wendle
