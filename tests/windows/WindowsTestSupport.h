#pragma once

#include "core/Shared.h"
#include "engine/RecentTranscriptStore.h"
#include "support/TestSupport.h"
#include "support/WindowManagerView.h"

#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <string>

namespace wendle::test {

// Whether a top-level window, as the window manager frames it, sits in the middle of its
// screen's free area (to a pixel, for odd sizes).
inline bool isCentredOnScreen(const QWidget *window)
{
    const QPoint offset = window->frameGeometry().center() - window->screen()->availableGeometry().center();
    return std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1;
}

inline std::string describe(const QRect &r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + ","
        + std::to_string(r.y());
}

// Shows an open window again while the user is on another workspace: the window should come to
// that workspace, active, and the user stay there. Returns what went otherwise.
inline std::string fetchedToTheCurrentWorkspace(QWidget *window, const std::function<void()> &show)
{
    WindowManagerView wm;
    const long first = wm.currentDesktop();
    if (first < 0 || wm.desktopOf(window->winId()) != first)
        return "the window manager has no workspaces, or the window is not on the current one";
    wm.switchToDesktop(first + 1);
    if (!spinUntil([&] { return wm.currentDesktop() == first + 1; }))
        return "the window manager did not go to the next workspace";
    show();
    const bool fetched = spinUntil(
        [&] { return wm.desktopOf(window->winId()) == first + 1 && wm.active() == window->winId(); });
    std::string problem;
    if (!fetched)
        problem = "the window is on workspace " + std::to_string(wm.desktopOf(window->winId()))
            + ", the user on " + std::to_string(wm.currentDesktop());
    else if (wm.currentDesktop() != first + 1)
        problem = "the user was taken to another workspace";
    wm.switchToDesktop(first);
    spinUntil([&] { return wm.currentDesktop() == first; });
    return problem;
}

// Throw-away settings with a recents store over them, standing in for the shared ones.
struct ScopedPreferencesState {
    ScopedDefaults defaults;
    RecentTranscriptStore recents{*defaults};
    Shared<RecentTranscriptStore>::Override useRecents{recents};
};

} // namespace wendle::test
