#include "WelcomeStep.h"

#include "OnboardingStyle.h"
#include "status/Colors.h"

#include "status/PulseRingPair.h"
#include "status/Theme.h"
#include "status/ViewImage.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wendle {

using namespace OnboardingStyle;
using Colors::withOpacity;

namespace {
// The rings grow to 1.15 of their frame; this much room around the frame keeps them whole.
constexpr int ringRoom = 12;
} // namespace

GlowDisc::GlowDisc(double diameter, double glowRadius, QWidget *parent)
    : QWidget(parent)
    , diameter_(diameter)
    , glowRadius_(glowRadius)
{
    const int side = int(diameter + 2 * glowRadius);
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The rings around the disc repaint it on every frame, and its radial gradient would go to Qt's
// thread pool each time: it is drawn once per pixel ratio and blitted.
void GlowDisc::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || picture_.devicePixelRatio() != ratio)
        picture_ = paintedImage(QSizeF(size()), ratio, [this](QPainter &painter) { paintDisc(painter); });
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), picture_);
}

void GlowDisc::paintDisc(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double radius = diameter_ / 2;
    // The glow: the accent at 60 % fading out over the shadow's radius beyond the disc.
    QRadialGradient glow(centre, radius + glowRadius_);
    const double edge = radius / (radius + glowRadius_);
    glow.setColorAt(0, withOpacity(Theme::accent(), 0.6));
    glow.setColorAt(edge, withOpacity(Theme::accent(), 0.45));
    glow.setColorAt(1, withOpacity(Theme::accent(), 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, radius + glowRadius_, radius + glowRadius_);
    painter.setBrush(Theme::accent());
    painter.drawEllipse(centre, radius, radius);
}

WelcomeStep::WelcomeStep(QWidget *parent)
    : OnboardingStepView(parent)
{
    setObjectName(u"welcomeStep"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addStretch(1);

    auto *mark = new QWidget(this);
    mark->setObjectName(u"welcomeMark"_s);
    mark->setFixedSize(140 + 2 * ringRoom, 140 + 2 * ringRoom);
    auto *stack = new QGridLayout(mark);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *rings = new PulseRingPair(withOpacity(Theme::accent(), 0.4), 1.5, 2.0, mark);
    rings->setContentsMargins(ringRoom, ringRoom, ringRoom, ringRoom);
    stack->addWidget(rings, 0, 0);
    stack->addWidget(new GlowDisc(22, 16, mark), 0, 0, Qt::AlignCenter);
    column->addWidget(mark, 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(12);
    QLabel *heading = label(title(), tracked(systemFont(28, QFont::Bold), -0.8), Theme::textPrimary(), this);
    heading->setObjectName(u"welcomeTitle"_s);
    heading->setAlignment(Qt::AlignCenter);
    QLabel *text = label(body(), systemFont(14, QFont::DemiBold), Theme::textSecondary(), this);
    text->setObjectName(u"welcomeBody"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFixedWidth(360);
    texts->addWidget(heading, 0, Qt::AlignHCenter);
    texts->addWidget(text, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    column->addStretch(1);
}

} // namespace wendle
