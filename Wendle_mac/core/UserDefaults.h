#pragma once

#include "Shared.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace wendle {

// The program's settings: a typed key-value store. Values are bool, qint64, double, QString,
// QByteArray (data), QVariantList and QVariantMap of those; each keeps its type across a
// restart. This base class keeps them in memory (tests use it as it is); FileUserDefaults
// persists them. Main thread only.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    explicit UserDefaults(QObject *parent = nullptr);

    // The stored value, or an invalid QVariant when the key is absent.
    QVariant object(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList keys() const;

    // Stores value (an int is kept as qint64); throws std::invalid_argument for a type the
    // store cannot keep. Notifies only when the stored value changes.
    void set(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Readings with the conventional coercions of a defaults store:
    // a string, or the string form of a number ("1", "1.5"); nothing for other types.
    std::optional<QString> string(const QString &key) const;
    // a bool; a number is true when non-zero; a string is true when it starts (after blanks)
    // with Y, y, T, t or a non-zero number; everything else, absent included, is false.
    bool boolValue(const QString &key) const;
    // a number, or a string that parses as one; else 0.
    double doubleValue(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;

    // The process-wide store, Shared<UserDefaults>: the settings file of the user in the
    // program, a throw-away store in a test (ScopedDefaults).
    static UserDefaults &standard() { return Shared<UserDefaults>::get(); }

    // Whether a value of this type can be stored.
    static bool isStorable(const QVariant &value);

Q_SIGNALS:
    void changed(const QString &key);

protected:
    virtual void persist() {}
    void replaceAll(QHash<QString, QVariant> values);
    const QHash<QString, QVariant> &values() const { return values_; }

private:
    QHash<QString, QVariant> values_;
};

// Settings kept in one JSON file, written whole and atomically on every change, readable only
// by the user (0600). A file that cannot be parsed is kept aside under a new name, never
// overwritten, and the store goes on from defaults (or from the entries it could decode). A
// file that exists but cannot be read at all (permissions, an I/O error) is left in place and
// nothing is written over it: the store runs on defaults, in memory, until a reload reads it.
class FileUserDefaults final : public UserDefaults {
    Q_OBJECT

public:
    explicit FileUserDefaults(QString path, QObject *parent = nullptr);

    // $XDG_CONFIG_HOME/wendle/defaults.json
    static QString defaultPath();
    QString path() const { return path_; }
    // Where an unparsable file was moved or copied to, empty when none was.
    QString setAsidePath() const { return setAsidePath_; }
    // Whether the file exists but could not be read, so that changes are not being saved.
    bool isUnreadable() const { return unreadable_; }

    // Reads the file again, notifying for every key whose value changed.
    void reload();

    // What the bytes of a settings file hold: the values that could be decoded; readable when
    // they are a JSON object with a "values" object, complete when every entry in it decoded.
    struct FileContents {
        QHash<QString, QVariant> values;
        bool readable = false;
        bool complete = false;
    };
    static FileContents parse(const QByteArray &bytes);
    // The bytes of a settings file holding values, as they are saved.
    static QByteArray serialize(const QHash<QString, QVariant> &values);

protected:
    void persist() override;

private:
    QString path_;
    QString setAsidePath_;
    bool unreadable_ = false;
};

} // namespace wendle
