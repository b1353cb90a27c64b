#pragma once

#include "core/SettingsOpener.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace wendle {

// The settings application's panel where GNOME's or KDE's is installed, else a sound mixer for
// the microphone. Keyboard access (the code's Input Monitoring) has no panel on any desktop: it
// is given outside the desktop's settings, as the setup says.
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
    bool canOpen(Panel panel) const override;
    // What open runs for the panel; nothing where the desktop has none.
    std::optional<Command> commandFor(Panel panel) const;

private:
    Finder finder_;
};

} // namespace wendle
