#pragma once

#include "engine/EngineEnums.h"
#include "platform/UserDefaults.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QObject>
#include <QSignalBlocker>
#include <QString>
#include <QVariant>

#include <functional>
#include <type_traits>

namespace wendle {

// One settings key as the preferences bind it: its key, its type and the default that an
// absent value, a value of another type, or a text that names no case reads as.
template <typename T>
struct BoundSetting {
    QString key;
    T defaultValue;

    T read() const
    {
        const QVariant stored = UserDefaults::standard().object(key);
        if constexpr (std::is_same_v<T, bool>) {
            return stored.typeId() == QMetaType::Bool ? stored.toBool() : defaultValue;
        } else if constexpr (std::is_same_v<T, double>) {
            if (stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::LongLong)
                return stored.toDouble();
            return defaultValue;
        } else if constexpr (std::is_same_v<T, QString>) {
            return stored.typeId() == QMetaType::QString ? stored.toString() : defaultValue;
        } else {
            if (stored.typeId() != QMetaType::QString)
                return defaultValue;
            return fromRawValue<T>(stored.toString()).value_or(defaultValue);
        }
    }

    void write(const T &value) const
    {
        if constexpr (std::is_enum_v<T>)
            UserDefaults::standard().set(key, rawValue(value));
        else
            UserDefaults::standard().set(key, value);
    }
};

// Calls redraw with the setting's reading now and after every change of its key, whoever made
// it, for as long as owner lives.
template <typename T>
void followSetting(QObject *owner, const BoundSetting<T> &setting, std::function<void(const T &)> redraw)
{
    redraw(setting.read());
    QObject::connect(&UserDefaults::standard(), &UserDefaults::changed, owner,
                     [setting, redraw = std::move(redraw)](const QString &key) {
                         if (key == setting.key)
                             redraw(setting.read());
                     });
}

// A switch that shows the setting and writes each flip at once. onFlip, when given, runs after
// the write (the login item's registration follows the switch so).
inline void bindSwitch(QAbstractButton *control, const BoundSetting<bool> &setting,
                       std::function<void(bool)> onFlip = {})
{
    control->setCheckable(true);
    followSetting<bool>(control, setting, [control](bool value) {
        const QSignalBlocker quiet(control);
        control->setChecked(value);
    });
    QObject::connect(control, &QAbstractButton::toggled, control, [setting, onFlip = std::move(onFlip)](bool value) {
        setting.write(value);
        if (onFlip)
            onFlip(value);
    });
}

// A pop-up picker whose entries carry the stored text as their data. A stored value that is no
// entry's tag marks no entry and stays stored until the user picks one.
template <typename T>
void bindPicker(QComboBox *control, const BoundSetting<T> &setting)
{
    auto tagOf = [](const T &value) {
        if constexpr (std::is_enum_v<T>)
            return rawValue(value);
        else
            return QString(value);
    };
    followSetting<T>(control, setting, [control, tagOf](const T &value) {
        const QSignalBlocker quiet(control);
        control->setCurrentIndex(control->findData(tagOf(value)));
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
