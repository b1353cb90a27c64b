#pragma once

#include "core/UserDefaults.h"
#include "engine/EngineEnums.h"

#include <QByteArray>
#include <QMetaObject>
#include <QString>
#include <QVariant>

#include <optional>
#include <type_traits>
#include <utility>

namespace wendle {

// How a setting reads what is stored under its key when it is not simply a value of the
// setting's own type. An absent key always reads as the default.
enum class SettingRule {
    // Only a stored value of the setting's type counts; anything else reads as the default.
    // For an enumeration the stored value is a text, and a text naming no case reads as the
    // default.
    strict,
    // The store's conventional coercions (UserDefaults::string, boolValue, doubleValue): a
    // number reads as its text, a text "yes" as true. Still the default where the store's
    // reading gives nothing.
    coerced,
};

// One settings key with its type, its default and its reading rule. Supported types: bool,
// double, QString, a string-backed enumeration (EnumTable) and std::optional<QByteArray>
// (data; nothing stored is the default). Declared once, in engine/Settings.h; read and written
// through it by the engine, AppSettings and the preference bindings.
//
//     const bool paste = Settings::pasteAtCursor.read();            // the standard store
//     Settings::transcriptionMode.write(defaults, TranscriptionMode::localOnly);
//     Settings::pasteAtCursor.onChange(defaults, widget, [=] { redraw(); });
template <typename T>
class Setting {
public:
    Setting(QString key, T defaultValue, SettingRule rule = SettingRule::strict)
        : key_(std::move(key))
        , default_(std::move(defaultValue))
        , rule_(rule)
    {}

    const QString &key() const { return key_; }
    const T &defaultValue() const { return default_; }
    SettingRule rule() const { return rule_; }

    T read(const UserDefaults &defaults) const;
    T read() const { return read(UserDefaults::standard()); }

    // Stores the value with the setting's type (an enumeration as its raw text). An empty
    // optional for data removes the key.
    void write(UserDefaults &defaults, const T &value) const;
    void write(const T &value) const { write(UserDefaults::standard(), value); }

    void remove(UserDefaults &defaults) const { defaults.remove(key_); }
    void remove() const { remove(UserDefaults::standard()); }

    // Whether anything, of any type, is stored under the key.
    bool isStored(const UserDefaults &defaults) const { return defaults.contains(key_); }
    bool isStored() const { return isStored(UserDefaults::standard()); }

    // Calls callback on the context's thread whenever the stored value changes, whoever wrote
    // it; ends with the context or with QObject::disconnect on the result.
    template <typename Callback>
    QMetaObject::Connection onChange(UserDefaults &defaults, const QObject *context, Callback callback) const
    {
        return QObject::connect(&defaults, &UserDefaults::changed, context,
                                [key = key_, callback = std::move(callback)](const QString &changed) {
                                    if (changed == key)
                                        callback();
                                });
    }

private:
    std::optional<QString> storedText(const UserDefaults &defaults) const
    {
        if (rule_ == SettingRule::coerced)
            return defaults.string(key_);
        const QVariant stored = defaults.object(key_);
        if (stored.typeId() != QMetaType::QString)
            return std::nullopt;
        return stored.toString();
    }

    QString key_;
    T default_;
    SettingRule rule_;
};

template <typename T>
T Setting<T>::read(const UserDefaults &defaults) const
{
    const QVariant stored = defaults.object(key_);
    if (!stored.isValid())
        return default_;
    if constexpr (std::is_same_v<T, bool>) {
        if (rule_ == SettingRule::coerced)
            return defaults.boolValue(key_);
        return stored.typeId() == QMetaType::Bool ? stored.toBool() : default_;
    } else if constexpr (std::is_same_v<T, double>) {
        if (rule_ == SettingRule::coerced)
            return defaults.doubleValue(key_);
        const bool number = stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::LongLong;
        return number ? stored.toDouble() : default_;
    } else if constexpr (std::is_same_v<T, QString>) {
        return storedText(defaults).value_or(default_);
    } else if constexpr (std::is_enum_v<T>) {
        const std::optional<QString> text = storedText(defaults);
        return text ? fromRawValue<T>(*text).value_or(default_) : default_;
    } else {
        static_assert(std::is_same_v<T, std::optional<QByteArray>>, "unsupported setting type");
        if (auto data = defaults.data(key_))
            return data;
        return default_;
    }
}

template <typename T>
void Setting<T>::write(UserDefaults &defaults, const T &value) const
{
    if constexpr (std::is_enum_v<T>) {
        defaults.set(key_, rawValue(value));
    } else if constexpr (std::is_same_v<T, std::optional<QByteArray>>) {
        if (value)
            defaults.set(key_, *value);
        else
            defaults.remove(key_);
    } else {
        defaults.set(key_, QVariant::fromValue(value));
    }
}

} // namespace wendle
