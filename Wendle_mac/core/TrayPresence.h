#pragma once

#include <QObject>

namespace wendle {

// Whether the desktop shows a tray that the program's item can join, and of which kind: a
// StatusNotifier host (a panel, reached over the session bus through its watcher) or an XEmbed
// tray on the X display. Either may come after the program (a panel that starts later at login),
// go away (a panel that crashes or restarts) and come back. Main thread only.
class TrayPresence : public QObject {
    Q_OBJECT

public:
    // A StatusNotifier watcher is on the session bus and a host has registered with it.
    virtual bool statusNotifierHost() const = 0;
    // An XEmbed tray owns the display's system tray selection.
    virtual bool xembedTray() const = 0;
    bool any() const { return statusNotifierHost() || xembedTray(); }

    // Shared<TrayPresence>: the desktop's, as the composition root installs it.
    static TrayPresence &shared();

Q_SIGNALS:
    // Either answer changed.
    void changed();
};

} // namespace wendle
