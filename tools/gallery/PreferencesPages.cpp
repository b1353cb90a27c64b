#include "PreferencesPages.h"

#include "windows/GeneralPane.h"
#include "windows/PreferencesView.h"
#include "engine/RecentTranscriptStore.h"
#include "engine/Settings.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QPainter>
#include <QTabWidget>
#include <QWidget>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace wendle;

namespace {

QImage render(QWidget &widget, qreal ratio)
{
    widget.show();
    QApplication::processEvents();
    QImage image(int(std::ceil(widget.width() * ratio)), int(std::ceil(widget.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(widget.palette().color(QPalette::Window));
    widget.render(&image);
    return image;
}

void addBoth(std::vector<std::pair<QString, QImage>> &pages, const QString &name, QWidget &widget)
{
    for (qreal ratio : {1.0, 2.0})
        pages.emplace_back(u"%1-%2x"_s.arg(name).arg(int(ratio)), render(widget, ratio));
}

} // namespace

std::vector<std::pair<QString, QImage>> preferencesGalleryPages()
{
    std::vector<std::pair<QString, QImage>> pages;
    UserDefaults defaults;
    UserDefaults::setStandard(&defaults);
    {
        RecentTranscriptStore recents(defaults);
        RecentTranscriptStore::setShared(&recents);

        // Fresh settings: every switch at its default, no history.
        {
            PreferencesView view({});
            addBoth(pages, u"preferences-general-defaults"_s, view);
        }
        // Switches changed and a kept transcript, so "Clear history" shows.
        Settings::launchAtLogin.write(true);
        Settings::pasteAtCursor.write(false);
        Settings::playSoundOnFinish.write(true);
        recents.add(u"A kept transcript"_s, RecentTranscriptEngine::openAI, std::nullopt);
        {
            PreferencesView view({});
            addBoth(pages, u"preferences-general-changed"_s, view);
            // The whole form, below the window's fold too.
            GeneralPane pane({});
            pane.resize(PreferencesView::width, 720);
            addBoth(pages, u"preferences-general-full"_s, pane);
        }
        RecentTranscriptStore::setShared(nullptr);
    }
    UserDefaults::setStandard(nullptr);
    return pages;
}
