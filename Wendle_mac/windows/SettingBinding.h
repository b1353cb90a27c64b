#pragma once

#include "engine/EngineEnums.h"
#include "engine/Setting.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QObject>
#include <QSignalBlocker>
#include <QString>

#include <functional>
#include <type_traits>

// One-line bindings of the preferences' controls to their settings: a control shows the
// setting's value, writes each change at once, and redraws whenever the key changes, whoever
// wrote it. A control reads strictly: a stored value of another type, or a text that names no
// case, shows as the setting's default (and stays stored until the user changes the control).
namespace wendle {

// The setting read as a control reads it.
template <typename T>
T boundValue(const Setting<T> &setting)
{
    return Setting<T>(setting.key(), setting.defaultValue(), SettingRule::strict).read();
}

// Calls redraw with the control's reading now and after every change of the key, for as long
// as owner lives.
template <typename T, typename Redraw>
void followSetting(const QObject *owner, const Setting<T> &setting, Redraw redraw)
{
    redraw(boundValue(setting));
    setting.onChange(UserDefaults::standard(), owner, [setting, redraw] { redraw(boundValue(setting)); });
}

// A switch. onFlip, when given, runs after the write (the login item follows its switch so).
inline void bindSwitch(QAbstractButton *control, const Setting<bool> &setting,
                       std::function<void(bool)> onFlip = {})
{
    control->setCheckable(true);
    followSetting(control, setting, [control](bool value) {
        const QSignalBlocker quiet(control);
        control->setChecked(value);
    });
    QObject::connect(control, &QAbstractButton::toggled, control,
                     [setting, onFlip = std::move(onFlip)](bool value) {
                         setting.write(value);
                         if (onFlip)
                             onFlip(value);
                     });
}

// A pop-up picker whose entries carry the stored text as their data. A stored value that is no
// entry's tag marks no entry.
template <typename T>
void bindPicker(QComboBox *control, const Setting<T> &setting)
{
    static_assert(std::is_same_v<T, QString> || std::is_enum_v<T>, "a picker binds a text or an enumeration");
    followSetting(control, setting, [control](const T &value) {
        const QSignalBlocker quiet(control);
        if constexpr (std::is_enum_v<T>)
            control->setCurrentIndex(control->findData(rawValue(value)));
        else
            control->setCurrentIndex(control->findData(value));
    });
    QObject::connect(control, &QComboBox::activated, control, [control, setting](int index) {
        const QString tag = control->itemData(index).toString();
        if constexpr (std::is_enum_v<T>) {
            if (auto value = fromRawValue<T>(tag))
                setting.write(*value);
        } else {
            setting.write(tag);
        }
    });
}

} // namespace wendle
