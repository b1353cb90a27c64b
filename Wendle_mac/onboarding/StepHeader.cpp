#include "StepHeader.h"

#include "OnboardingStyle.h"

#include "status/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wendle {

using namespace OnboardingStyle;

StepHeader::StepHeader(const QString &eyebrow, const QString &title, const QString &copy, QWidget *parent)
    : QWidget(parent)
    , eyebrow_(label(eyebrow, capitals(systemFont(11, QFont::DemiBold), 0.5), Theme::textTertiary(), this))
    , title_(label(title, tracked(systemFont(24, QFont::Bold), -0.4), Theme::textPrimary(), this))
    , copy_(label(copy, systemFont(14, QFont::DemiBold), Theme::textSecondary(), this))
{
    eyebrow_->setObjectName(QStringLiteral("stepEyebrow"));
    title_->setObjectName(QStringLiteral("stepTitle"));
    copy_->setObjectName(QStringLiteral("stepCopy"));
    title_->setAccessibleName(title);
    copy_->setWordWrap(true);
    copy_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(eyebrow_);
    column->addWidget(title_);
    column->addWidget(copy_);
}

} // namespace wendle
