/*
 * Maps each settings panel to a command line for the first settings program found, trying GNOME's,
 * then KDE's, then a mixer for the microphone. canOpen and open both go through commandFor, so
 * they always agree on what is available.
 */
#include "DesktopSettingsOpener.h"

#include "core/Logging.h"

#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace wendle {

// An empty finder is replaced by a search of the executable path, so finder_ is always callable.
DesktopSettingsOpener::DesktopSettingsOpener(Finder finder)
    : finder_(finder ? std::move(finder)
                     : [](const QString &program) { return QStandardPaths::findExecutable(program); })
{}

std::optional<DesktopSettingsOpener::Command> DesktopSettingsOpener::commandFor(Panel panel) const
{
    const auto found = [&](const QString &program, QStringList arguments) -> std::optional<Command> {
        const QString path = finder_(program);
        if (path.isEmpty())
            return std::nullopt;
        return Command{path, std::move(arguments)};
    };
    std::optional<Command> command;
    switch (panel) {
    // Tried in this order; e.g. with only pavucontrol installed, the microphone command is that
    // program with "--tab=4".
    case Panel::microphone:
        if (!(command = found(u"gnome-control-center"_s, {u"sound"_s})))
            if (!(command = found(u"systemsettings"_s, {u"kcm_pulseaudio"_s})))
                command = found(u"pavucontrol"_s, {u"--tab=4"_s});
        break;
    case Panel::accessibility:
        if (!(command = found(u"gnome-control-center"_s, {u"universal-access"_s})))
            command = found(u"systemsettings"_s, {u"kcm_access"_s});
        break;
    // No program is tried, so commandFor gives nothing and canOpen is false.
    case Panel::inputMonitoring:
        break;
    }
    return command;
}

bool DesktopSettingsOpener::canOpen(Panel panel) const
{
    return commandFor(panel).has_value();
}

void DesktopSettingsOpener::open(Panel panel)
{
    const auto command = commandFor(panel);
    if (!command)
        return;
    // Started detached, so the settings program is not waited for and outlives this one; a failed
    // start is only logged.
    if (!QProcess::startDetached(command->program, command->arguments))
        qCWarning(lcPlatform) << "Settings could not be opened:" << command->program;
}

} // namespace wendle
