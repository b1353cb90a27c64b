#pragma once

#include "core/SettingsOpener.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace wendle {

// The settings application's panel where GNOME's or KDE's is installed, else a sound mixer for
// the microphone, else a note of our own that says how the grant is given. Input Monitoring
// has no panel on any desktop: it always gets the note.
class DesktopSettingsOpener final : public SettingsOpener {
public:
    struct Command {
        QString program;
        QStringList arguments;
    };
    using Finder = std::function<QString(const QString &program)>;

    // finder locates a program (QStandardPaths::findExecutable by default).
    explicit DesktopSettingsOpener(Finder finder = {});

    void open(Panel panel) override;
    // What open runs for the panel; nothing when it shows the note instead.
    std::optional<Command> commandFor(Panel panel) const;
    static QString helpText(Panel panel);

private:
    Finder finder_;
};

} // namespace wendle
