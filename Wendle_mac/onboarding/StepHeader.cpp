/*
 * Builds the header of a step as a margin-free column of eyebrow, title and wrapping copy, 8
 * pixels apart. The eyebrow is drawn in 11-point capitals spaced 0.5 apart, the title in 24-point
 * bold tracked −0.4, the copy in 14-point type. Each part carries an object name so it can be
 * looked up by name.
 */
#include "StepHeader.h"

#include "OnboardingStyle.h"

#include "status/TextBlock.h"
#include "status/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wendle {

using namespace OnboardingStyle;

// The three children are built in the initializer list with this as parent, in the order their
// members are declared.
StepHeader::StepHeader(const QString &eyebrow, const QString &title, const QString &copy, QWidget *parent)
    : QWidget(parent)
    , eyebrow_(label(eyebrow, capitals(systemFont(11, QFont::DemiBold), 0.5), Theme::textTertiary(), this))
    , title_(label(title, tracked(systemFont(24, QFont::Bold), -0.4), Theme::textPrimary(), this))
    , copy_(new TextBlock(copy, this))
{
    eyebrow_->setObjectName(QStringLiteral("stepEyebrow"));
    title_->setObjectName(QStringLiteral("stepTitle"));
    copy_->setObjectName(QStringLiteral("stepCopy"));
    title_->setAccessibleName(title);
    copy_->setFont(systemFont(14, QFont::DemiBold));
    copy_->setTextColor(Theme::textSecondary());
    copy_->setLineSpacing(2);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(eyebrow_);
    column->addWidget(title_);
    column->addWidget(copy_);
}

} // namespace wendle
