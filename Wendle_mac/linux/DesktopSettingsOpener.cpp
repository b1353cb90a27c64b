#include "DesktopSettingsOpener.h"

#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace wendle {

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
    case Panel::microphone:
        if (!(command = found(u"gnome-control-center"_s, {u"sound"_s})))
            if (!(command = found(u"systemsettings"_s, {u"kcm_pulseaudio"_s})))
                command = found(u"pavucontrol"_s, {u"--tab=4"_s});
        break;
    case Panel::accessibility:
        if (!(command = found(u"gnome-control-center"_s, {u"universal-access"_s})))
            command = found(u"systemsettings"_s, {u"kcm_access"_s});
        break;
    case Panel::inputMonitoring:
        break;
    }
    return command;
}

QString DesktopSettingsOpener::helpText(Panel panel)
{
    switch (panel) {
    case Panel::microphone:
        return u"Wendle records from the sound server's default input. Connect a microphone, then choose it "
               "as the input device in your desktop's sound settings."_s;
    case Panel::inputMonitoring:
        return u"Wendle reads the keyboard through the input devices in /dev/input. Give your account access "
               "once, then log out and back in:\n\nsudo usermod -aG input \"$USER\""_s;
    case Panel::accessibility:
        return u"Wendle finds the field you type in through the desktop's accessibility service. Turn on "
               "accessibility (assistive technologies) in your desktop's settings."_s;
    }
    return {};
}

void DesktopSettingsOpener::open(Panel panel)
{
    if (const auto command = commandFor(panel);
        command && QProcess::startDetached(command->program, command->arguments))
        return;
    auto *note =
        new QMessageBox(QMessageBox::Information, u"Wendle · Settings"_s, helpText(panel), QMessageBox::Ok);
    note->setTextFormat(Qt::PlainText);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note->setAttribute(Qt::WA_DeleteOnClose);
    note->show();
}

} // namespace wendle
