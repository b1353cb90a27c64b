#pragma once

#include "Shared.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QFileSystemWatcher;
class QTimer;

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

    // Reads what backs the store again (the settings file), notifying for every key whose value
    // changed; nothing for a store in memory.
    virtual void synchronize() {}
    // Removes the copies of unreadable settings files that were kept aside: they hold past
    // transcripts. Nothing for a store in memory.
    virtual void removeSetAsideCopies() {}

Q_SIGNALS:
    void changed(const QString &key);

protected:
    // Called after key's value changed in memory (set or removed).
    virtual void persist(const QString &key) { Q_UNUSED(key) }
    void replaceAll(QHash<QString, QVariant> values);
    const QHash<QString, QVariant> &values() const { return values_; }

private:
    QHash<QString, QVariant> values_;
};

// Settings kept in one JSON file, readable only by the user (0600). A write replaces the file
// atomically and changes only the keys this run changed, over what the file holds at that
// moment, so that an edit made by hand while the program runs survives; the file is read again
// whenever it changes (a watcher) and at synchronize(). Besides the typed entries the program
// writes ({"type": …, "value": …}), an entry may be a plain JSON value as a person writes it:
// a string, a bool, a number (a whole one is an integer, others a double), or an array or
// object of those. An entry that decodes as neither is left in the file and reads as absent.
//
// A file that cannot be parsed at start is set aside under a new name (private, the newest
// keptSetAsideCopies kept) and the store goes on from defaults; one that stops parsing while
// the program runs (an edit being saved) is left alone until a setting must be written, which
// sets it aside and writes the settings read last with this run's changes. A file that exists
// but cannot be read at all (permissions, an I/O error) is left in place and nothing is written
// over it: the store runs on what it has, in memory, until a reload reads it. A file removed
// while the program runs is written again, whole, by the next write. A write that fails (a
// full disk) leaves the file as it was; the changes wait in memory for the next write.
class FileUserDefaults final : public UserDefaults {
    Q_OBJECT

public:
    // Each copy holds the history and every setting of a file that could not be read. The
    // newest is what a user recovers from; a few more keep the first copy, with the settings as
    // they were, through another failed edit or two, without letting them pile up.
    static constexpr int keptSetAsideCopies = 3;

    explicit FileUserDefaults(QString path, QObject *parent = nullptr);

    // $XDG_CONFIG_HOME/wendle/defaults.json
    static QString defaultPath();
    QString path() const { return path_; }
    // Where this store last set an unparsable file aside, empty when it did not.
    QString setAsidePath() const { return setAsidePath_; }
    // The copies of unreadable files beside the file, oldest first.
    QStringList setAsideCopies() const;
    // Whether the file exists but could not be read, so that changes are not being saved.
    bool isUnreadable() const { return unreadable_; }
    // Whether changes of this run wait to be written: the last write failed (a full disk, say),
    // and they go out with the next change or reload; or the file could not be read, and they
    // are dropped when it can be read again, as they were made without it.
    bool hasUnsavedChanges() const { return !unsaved_.isEmpty(); }

    // Reads the file again, notifying for every key whose value changed; this run's unsaved
    // changes stay (but those made while it could not be read) and are written if they can be.
    void reload();
    void synchronize() override { reload(); }
    void removeSetAsideCopies() override;

    // What the bytes of a settings file hold: the values that could be decoded; readable when
    // they are a JSON object with a "values" object, complete when every entry in it decoded.
    struct FileContents {
        QHash<QString, QVariant> values;
        bool readable = false;
        bool complete = false;
        QStringList undecodable;
    };
    static FileContents parse(const QByteArray &bytes);
    // The bytes of a settings file holding values, as they are saved.
    static QByteArray serialize(const QHash<QString, QVariant> &values);

protected:
    void persist(const QString &key) override;

private:
    struct DiskFile {
        enum State {
            absent,
            unreadable,
            unparsable,
            parsed
        } state = absent;
        QByteArray bytes;
        QString error;
        QJsonObject root;
        quint64 inode = 0;
    };
    DiskFile readFile() const;
    void load(bool starting);
    void markUnreadable(const QString &error);
    void apply(QHash<QString, QVariant> fromFile);
    void watch(bool exists, quint64 inode);
    void writeUnsaved();
    // Replaces the file with bytes, or leaves it as it was and gives the reason.
    std::optional<QString> save(const QByteArray &bytes);
    // Keeps the unparsable file (whose bytes were read) under a new, private name, removing it
    // from its place unless keepOriginal; false, and nothing changed, when it cannot.
    bool setAside(const QByteArray &bytes, bool keepOriginal);
    void pruneSetAsideCopies();
    static std::optional<QJsonObject> settingsRoot(const QByteArray &bytes, QString *error = nullptr);
    static FileContents decodeRoot(const QJsonObject &root);

    QString path_;
    QFileSystemWatcher *watcher_;
    QTimer *reloadTimer_;
    quint64 watchedInode_ = 0;
    quint64 setAsideInode_ = 0;
    QString setAsidePath_;
    bool unreadable_ = false;
    bool warnedUnparsable_ = false;
    QStringList warnedUndecodable_;
    QSet<QString> unsaved_;
    QString lastWriteError_;
};

} // namespace wendle
