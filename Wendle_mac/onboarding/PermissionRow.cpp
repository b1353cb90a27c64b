/*
 * Builds one permission card: a round status mark beside the grant's name and wrapped reason, then
 * a left-aligned row of small buttons, with an optional detail widget between texts and buttons.
 * The secondary button is fixed at construction. The primary request button can be created,
 * retitled or removed later through setPrimaryAction, which keeps its callback in primaryRun_ so
 * that the one connected slot always runs the latest callback. setGranted only repaints the mark.
 * Both buttons share one stylesheet recipe, and their accessible names join the title with the
 * row's label.
 */
#include "PermissionRow.h"

#include "OnboardingStyle.h"
#include "SymbolView.h"
#include "status/Colors.h"
#include "status/FocusRing.h"

#include "status/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wendle {

using namespace OnboardingStyle;
using Colors::withOpacity;

// An 18-point disc: green with a white check once granted, a faint empty circle before.
class PermissionRow::StatusMark : public QWidget {
public:
    explicit StatusMark(QWidget *parent)
        : QWidget(parent)
    {
        // The size is fixed at 18 so the check, painted at inset 4 with size 10, stays centred (4
        // + 10 + 4 = 18).
        setFixedSize(18, 18);
        setObjectName(u"statusMark"_s);
    }
    void setGranted(bool granted)
    {
        granted_ = granted;
        // The mark shows no text, so screen readers get the state from its accessible name.
        setAccessibleName(granted ? u"Granted"_s : u"Not granted"_s);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(granted_ ? Theme::green() : withOpacity(Theme::textPrimary(), 0.08));
        painter.drawEllipse(QRectF(rect()));
        if (granted_)
            SymbolView::paint(painter, QRectF(4, 4, 10, 10), SymbolView::Symbol::checkmark, Qt::white, true);
    }

private:
    bool granted_ = false;
};

PermissionRow::PermissionRow(const QString &label, const QString &description, bool granted,
                             std::optional<Action> primaryAction, std::optional<Action> secondaryAction,
                             QWidget *parent)
    : CardView(Theme::surface(), Theme::hairline(), 10, parent)
    , mark_(new StatusMark(this))
    , label_(label)
    , granted_(granted)
{
    setAccessibleName(label);
    // column_ is kept so that setDetail can insert at index 1, between the text row (index 0) and
    // the buttons layout.
    auto *column = column_ = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto *top = new QHBoxLayout();
    top->setSpacing(10);
    top->addWidget(mark_, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    QLabel *name = OnboardingStyle::label(label, systemFont(13, QFont::DemiBold), Theme::textPrimary(), this);
    name->setObjectName(u"permissionLabel"_s);
    description_ =
        OnboardingStyle::label(description, systemFont(12, QFont::DemiBold), Theme::textSecondary(), this);
    description_->setObjectName(u"permissionDescription"_s);
    description_->setWordWrap(true);
    texts->addWidget(name);
    texts->addWidget(description_);
    top->addLayout(texts, 1);
    column->addLayout(top);

    buttons_ = new QHBoxLayout();
    buttons_->setSpacing(10);
    if (secondaryAction) {
        secondary_ = new QPushButton(secondaryAction->title, this);
        // Every row has the same button titles: the name says which grant each acts on.
        secondary_->setAccessibleName(forGrant(secondaryAction->title));
        secondary_->setObjectName(u"secondaryAction"_s);
        styleSmallButton(secondary_, false);
        // The callback is moved into the slot, and the check guards against an Action whose run is
        // empty.
        connect(secondary_, &QPushButton::clicked, this, [run = std::move(secondaryAction->run)] {
            if (run)
                run();
        });
        buttons_->addWidget(secondary_);
    }
    // The stretch goes after the secondary button, and the primary is later inserted at index 0,
    // so the buttons sit left with the primary first.
    buttons_->addStretch(1);
    column->addLayout(buttons_);

    mark_->setGranted(granted);
    // This must come after buttons_ exists, because creating the primary inserts it into that
    // layout.
    setPrimaryAction(std::move(primaryAction));
}

void PermissionRow::setGranted(bool granted)
{
    granted_ = granted;
    mark_->setGranted(granted);
}

void PermissionRow::setPrimaryAction(std::optional<Action> action)
{
    // An empty action removes the button and clears the callback; repeating it when there is no
    // button only clears the callback again.
    if (!action) {
        if (primary_) {
            // Out of the layout it would still be drawn, at the row's corner, until deleted.
            primary_->hide();
            primary_->deleteLater();
            buttons_->removeWidget(primary_);
            primary_ = nullptr;
        }
        primaryRun_ = nullptr;
        return;
    }
    // The callback is replaced whether or not the button already exists, since the slot reads
    // primaryRun_ only at click time.
    primaryRun_ = std::move(action->run);
    if (!primary_) {
        primary_ = new QPushButton(this);
        primary_->setObjectName(u"primaryAction"_s);
        styleSmallButton(primary_, true);
        connect(primary_, &QPushButton::clicked, this, [this] {
            // Copying into a local keeps the running function alive even if it calls
            // setPrimaryAction and replaces primaryRun_.
            if (auto run = primaryRun_)
                run();
        });
        buttons_->insertWidget(0, primary_);
    }
    primary_->setText(action->title);
    primary_->setAccessibleName(forGrant(action->title));
}

void PermissionRow::setDescription(const QString &description)
{
    description_->setText(description);
}

void PermissionRow::setDetail(QWidget *detail)
{
    detail->setParent(this);
    // Each call inserts at index 1, so a later detail lands above an earlier one.
    column_->insertWidget(1, detail);
}

QString PermissionRow::forGrant(const QString &title) const
{
    // For example, "Turn On" on the Accessibility row gives "Turn On for Accessibility".
    return title + u" for "_s + label_;
}

void PermissionRow::styleSmallButton(QPushButton *button, bool prominent)
{
    button->setFont(systemFont(11, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QColor accentFill = Colors::fillUnderWhiteText(Theme::accent());
    // The prominent colours are written as opaque RGB, while the bordered fill keeps its alpha
    // through HexArgb so the 10% opacity survives in the sheet.
    const QString fill = prominent ? accentFill.name(QColor::HexRgb)
                                   : withOpacity(Theme::textPrimary(), 0.10).name(QColor::HexArgb);
    const QString border =
        prominent ? accentFill.name(QColor::HexRgb) : Theme::stroke().name(QColor::HexArgb);
    const QString text = prominent ? u"#ffffff"_s : Theme::textPrimary().name(QColor::HexRgb);
    // When pressed, the prominent fill darkens to 1/1.15 of its value and the bordered fill stays
    // the same. The shared focus-ring rule is appended after the button rules.
    button->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 5px;"
        " padding: 3px 10px; min-height: 16px; }"
        " QPushButton:pressed { background: %4; }"_s.arg(fill, text, border,
                                                         prominent ? accentFill.darker(115).name() : fill)
        + FocusRing::styleSheetRule(3, 10, 1));
}

} // namespace wendle
