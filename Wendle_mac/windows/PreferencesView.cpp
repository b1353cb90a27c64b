/*
 * Builds the preferences content: a tab widget holding the General and Transcription panes, each
 * created without a parent and reparented to the tabs by addTab, with the onboarding callback
 * moved into the General pane.
 */
#include "PreferencesView.h"

#include "GeneralPane.h"
#include "TranscriptionPane.h"

#include <QIcon>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wendle {

PreferencesView::PreferencesView(std::function<void()> onShowOnboarding, QWidget *parent)
    : QWidget(parent)
    , tabs_(new QTabWidget(this))
    , general_(new GeneralPane(std::move(onShowOnboarding)))
    , transcription_(new TranscriptionPane)
{
    setObjectName(u"preferencesView"_s);
    tabs_->setObjectName(u"preferencesTabs"_s);
    tabs_->setDocumentMode(true);
    tabs_->addTab(general_, QIcon::fromTheme(u"preferences-system"_s), u"General"_s);
    tabs_->addTab(transcription_, QIcon::fromTheme(u"audio-input-microphone"_s), u"Transcription"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    // Fixed at 500 × 400, the size the window controller also fixes its window to.
    setFixedSize(width, height);
}

} // namespace wendle
