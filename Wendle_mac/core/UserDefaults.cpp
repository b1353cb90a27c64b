#include "UserDefaults.h"

#include "Logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <limits>
#include <stdexcept>
#include <utility>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace wendle {

namespace {

QVariant normalized(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QVariant::fromValue(value.toLongLong());
    case QMetaType::Float:
        return QVariant::fromValue(value.toDouble());
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &item : value.toList())
            list.append(normalized(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it)
            map.insert(it.key(), normalized(it.value()));
        return map;
    }
    default:
        return value;
    }
}

bool isNumber(const QVariant &value)
{
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double;
}

// JSON has one number type and no bytes: every value is written with its type beside it.
QJsonValue encode(const QVariant &value)
{
    QJsonObject entry;
    switch (value.typeId()) {
    case QMetaType::Bool:
        entry[u"type"] = u"bool"_s;
        entry[u"value"] = value.toBool();
        break;
    case QMetaType::LongLong:
        // As a string: a double cannot hold every 64-bit integer.
        entry[u"type"] = u"integer"_s;
        entry[u"value"] = QString::number(value.toLongLong());
        break;
    case QMetaType::Double:
        entry[u"type"] = u"double"_s;
        entry[u"value"] = value.toDouble();
        break;
    case QMetaType::QString:
        entry[u"type"] = u"string"_s;
        entry[u"value"] = value.toString();
        break;
    case QMetaType::QByteArray:
        entry[u"type"] = u"data"_s;
        entry[u"value"] = QString::fromLatin1(value.toByteArray().toBase64());
        break;
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(encode(item));
        entry[u"type"] = u"array"_s;
        entry[u"value"] = array;
        break;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object[it.key()] = encode(it.value());
        entry[u"type"] = u"dictionary"_s;
        entry[u"value"] = object;
        break;
    }
    default:
        break;
    }
    return entry;
}

bool writeAllTo(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t n = ::write(fd, bytes.data(), size_t(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes = bytes.sliced(n);
    }
    return true;
}

// Writes bytes to a new file of the user's alone; 0, or the errno of the step that failed (the
// file is then removed again).
int writeNewFile(const QByteArray &name, const QByteArray &bytes)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int error = writeAllTo(fd, bytes) && ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(name.constData());
    return error;
}

// What the program writes: an object of exactly a "type" and a "value".
bool isTypedEntry(const QJsonValue &json)
{
    const QJsonObject entry = json.toObject();
    return json.isObject() && entry.size() == 2 && entry[u"type"].isString() && entry.contains(u"value");
}

std::optional<QVariant> decode(const QJsonValue &json);

// A list or map whose items are entries of either form; nothing when one of them is neither.
std::optional<QVariant> decodeList(const QJsonArray &array)
{
    QVariantList list;
    for (const QJsonValue &item : array) {
        auto decoded = decode(item);
        if (!decoded)
            return std::nullopt;
        list.append(*decoded);
    }
    return QVariant(list);
}

std::optional<QVariant> decodeMap(const QJsonObject &object)
{
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto decoded = decode(it.value());
        if (!decoded)
            return std::nullopt;
        map.insert(it.key(), *decoded);
    }
    return QVariant(map);
}

// A value as a person writes it by hand.
std::optional<QVariant> decodePlain(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Bool:
        return QVariant(json.toBool());
    case QJsonValue::Double: {
        // A whole number is an integer, as its writer means it (an integral double setting
        // reads it as well); the rest are doubles.
        constexpr qint64 notWhole = std::numeric_limits<qint64>::min();
        const qint64 whole = json.toInteger(notWhole);
        return whole != notWhole ? QVariant::fromValue(whole) : QVariant(json.toDouble());
    }
    case QJsonValue::String:
        return QVariant(json.toString());
    case QJsonValue::Array:
        return decodeList(json.toArray());
    case QJsonValue::Object:
        return decodeMap(json.toObject());
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return std::nullopt;
}

std::optional<QVariant> decodeTyped(const QJsonObject &entry)
{
    const QString type = entry[u"type"].toString();
    const QJsonValue value = entry[u"value"];
    if (type == u"bool" && value.isBool())
        return QVariant(value.toBool());
    if (type == u"integer" && value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        if (ok)
            return QVariant::fromValue(number);
        return std::nullopt;
    }
    if (type == u"double" && value.isDouble())
        return QVariant(value.toDouble());
    if (type == u"string" && value.isString())
        return QVariant(value.toString());
    if (type == u"data" && value.isString()) {
        auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return QVariant(*decoded);
        return std::nullopt;
    }
    if (type == u"array" && value.isArray())
        return decodeList(value.toArray());
    if (type == u"dictionary" && value.isObject())
        return decodeMap(value.toObject());
    return std::nullopt;
}

std::optional<QVariant> decode(const QJsonValue &json)
{
    return isTypedEntry(json) ? decodeTyped(json.toObject()) : decodePlain(json);
}

bool stringReadsTrue(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QChar first = trimmed.front();
    if (first == u'Y' || first == u'y' || first == u'T' || first == u't')
        return true;
    qsizetype i = (first == u'+' || first == u'-') ? 1 : 0;
    while (i < trimmed.size() && trimmed[i] == u'0')
        ++i;
    return i < trimmed.size() && trimmed[i] >= u'1' && trimmed[i] <= u'9';
}

} // namespace

UserDefaults::UserDefaults(QObject *parent)
    : QObject(parent)
{}

QVariant UserDefaults::object(const QString &key) const
{
    return values_.value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    return values_.contains(key);
}

QStringList UserDefaults::keys() const
{
    return values_.keys();
}

bool UserDefaults::isStorable(const QVariant &value)
{
    const QVariant v = normalized(value);
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    case QMetaType::QVariantList:
        for (const QVariant &item : v.toList())
            if (!isStorable(item))
                return false;
        return true;
    case QMetaType::QVariantMap:
        for (const QVariant &item : v.toMap())
            if (!isStorable(item))
                return false;
        return true;
    default:
        return false;
    }
}

void UserDefaults::set(const QString &key, const QVariant &value)
{
    if (!isStorable(value))
        throw std::invalid_argument("value type cannot be stored in the settings");
    QVariant v = normalized(value);
    auto it = values_.find(key);
    if (it != values_.end() && it->typeId() == v.typeId() && *it == v)
        return;
    values_.insert(key, std::move(v));
    persist(key);
    Q_EMIT changed(key);
}

void UserDefaults::remove(const QString &key)
{
    if (values_.remove(key) == 0)
        return;
    persist(key);
    Q_EMIT changed(key);
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant value = values_.value(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return value.toBool() ? u"1"_s : u"0"_s;
    default:
        return std::nullopt;
    }
}

bool UserDefaults::boolValue(const QString &key) const
{
    const QVariant value = values_.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0.0;
    if (value.typeId() == QMetaType::QString)
        return stringReadsTrue(value.toString());
    return false;
}

double UserDefaults::doubleValue(const QString &key) const
{
    const QVariant value = values_.value(key);
    if (isNumber(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? number : 0.0;
    }
    return 0.0;
}

std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    const QVariant value = values_.value(key);
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return std::nullopt;
}

void UserDefaults::replaceAll(QHash<QString, QVariant> values)
{
    QStringList touched;
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        auto other = values.find(it.key());
        if (other == values.end() || other->typeId() != it->typeId() || *other != *it)
            touched.append(it.key());
    }
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!values_.contains(it.key()))
            touched.append(it.key());
    values_ = std::move(values);
    for (const QString &key : std::as_const(touched))
        Q_EMIT changed(key);
}

FileUserDefaults::FileUserDefaults(QString path, QObject *parent)
    : UserDefaults(parent)
    , path_(std::move(path))
    , watcher_(new QFileSystemWatcher(this))
    , reloadTimer_(new QTimer(this))
{
    // An editor saves in steps (truncate, write; or write a copy and rename it): the file is
    // read once they have settled.
    reloadTimer_->setSingleShot(true);
    reloadTimer_->setInterval(100);
    connect(reloadTimer_, &QTimer::timeout, this, &FileUserDefaults::reload);
    connect(watcher_, &QFileSystemWatcher::fileChanged, reloadTimer_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, reloadTimer_, qOverload<>(&QTimer::start));
    // Changes that wait for a full disk to make room get a last try.
    if (auto *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &FileUserDefaults::writeUnsaved);
    load(true);
}

QString FileUserDefaults::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/wendle/defaults.json"_s;
}

void FileUserDefaults::reload()
{
    load(false);
}

FileUserDefaults::DiskFile FileUserDefaults::readFile() const
{
    DiskFile file;
    // Only a file that is certainly absent counts as none: a folder that cannot be searched
    // hides a file that may well hold the user's settings.
    struct stat info {};
    if (::stat(QFile::encodeName(path_).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        file.state = DiskFile::absent;
        return file;
    }
    file.inode = info.st_ino;
    QFile reader(path_);
    if (reader.open(QIODevice::ReadOnly))
        file.bytes = reader.readAll();
    if (!reader.isOpen() || reader.error() != QFileDevice::NoError) {
        file.state = DiskFile::unreadable;
        file.error = reader.errorString();
        return file;
    }
    if (auto root = settingsRoot(file.bytes, &file.error)) {
        file.state = DiskFile::parsed;
        file.root = std::move(*root);
    } else {
        file.state = DiskFile::unparsable;
    }
    return file;
}

void FileUserDefaults::load(bool starting)
{
    const DiskFile file = readFile();
    watch(file.state != DiskFile::absent, file.inode);
    if (unreadable_ && (file.state == DiskFile::absent || file.state == DiskFile::parsed)) {
        // They were made without the user's settings in view (a launch fix, the setup shown
        // again): written over the file they could replace settings the user chose.
        if (!unsaved_.isEmpty())
            qCWarning(lcSettings).noquote()
                << u"the settings file %1 can be read again; the %2 changes made while it could not "
                   "are dropped"_s.arg(path_)
                       .arg(unsaved_.size());
        unsaved_.clear();
    }
    switch (file.state) {
    case DiskFile::absent:
        unreadable_ = false;
        // Gone while the program runs: most likely an editor saving by a new file, or a removal
        // by mistake. The settings read last stay, and the next write puts them back.
        if (starting)
            apply({});
        return;
    case DiskFile::unreadable:
        markUnreadable(file.error);
        return;
    case DiskFile::unparsable:
        unreadable_ = false;
        if (starting) {
            if (!setAside(file.bytes, false)) {
                // Neither moved nor copied: writing would replace it.
                unreadable_ = true;
                return;
            }
            apply({});
            return;
        }
        // Most likely an edit being saved, or one to be mended: the settings read last stay,
        // and the file is set aside only when a setting must be written.
        if (!std::exchange(warnedUnparsable_, true)) {
            qCWarning(lcSettings).noquote()
                << u"the settings file %1 cannot be read (%2): Wendle goes on with the settings it read "
                   "last; the next change keeps the file aside and writes them"_s.arg(path_, file.error);
        }
        return;
    case DiskFile::parsed: {
        unreadable_ = false;
        warnedUnparsable_ = false;
        FileContents contents = decodeRoot(file.root);
        if (contents.undecodable != std::exchange(warnedUndecodable_, contents.undecodable)
            && !contents.undecodable.isEmpty()) {
            qCWarning(lcSettings).noquote()
                << u"settings in %1 whose value cannot be read are left in the file as they are and read "
                   "as absent: %2"_s.arg(path_, contents.undecodable.join(u", "_s));
        }
        apply(std::move(contents.values));
        return;
    }
    }
}

void FileUserDefaults::markUnreadable(const QString &error)
{
    // Saving now would replace every setting and the history with the defaults; the file is
    // left for the user (or the next launch) to read, and this run's changes stay in memory.
    if (!unreadable_) {
        qCWarning(lcSettings).noquote()
            << u"cannot read the settings file %1 (%2): it is kept as it is, and Wendle runs on the "
               "settings it has without saving changes until it can be read"_s.arg(path_, error);
    }
    unreadable_ = true;
}

void FileUserDefaults::apply(QHash<QString, QVariant> fromFile)
{
    // What this run changed and could not write yet stays as it is in memory.
    for (const QString &key : std::as_const(unsaved_)) {
        const auto own = values().constFind(key);
        if (own != values().cend())
            fromFile.insert(key, *own);
        else
            fromFile.remove(key);
    }
    replaceAll(std::move(fromFile));
    writeUnsaved();
}

void FileUserDefaults::watch(bool exists, quint64 inode)
{
    // The folder tells of a file made or replaced; the file itself of an edit in place. The
    // file's watch follows its inode, which every save replaces.
    const QString folder = QFileInfo(path_).absolutePath();
    if (!watcher_->directories().contains(folder) && QFileInfo(folder).isDir())
        watcher_->addPath(folder);
    const bool watched = watcher_->files().contains(path_);
    if (watched && (!exists || watchedInode_ != inode))
        watcher_->removePath(path_);
    if (exists && (!watched || watchedInode_ != inode) && watcher_->addPath(path_))
        watchedInode_ = inode;
}

void FileUserDefaults::persist(const QString &key)
{
    unsaved_.insert(key);
    writeUnsaved();
}

void FileUserDefaults::writeUnsaved()
{
    if (unsaved_.isEmpty() || unreadable_)
        return;
    // Written over the file as it is now, so that an edit made since it was last read survives.
    DiskFile file = readFile();
    QStringList keys;
    switch (file.state) {
    case DiskFile::absent:
        keys = values().keys();
        break;
    case DiskFile::unreadable:
        markUnreadable(file.error);
        return;
    case DiskFile::unparsable:
        // Once: a write that fails after it (a full disk) finds the same file next time.
        if (file.inode != setAsideInode_ && !setAside(file.bytes, true))
            return;
        setAsideInode_ = file.inode;
        file.root = QJsonObject();
        keys = values().keys();
        break;
    case DiskFile::parsed:
        keys = unsaved_.values();
        break;
    }
    QJsonObject entries = file.root[u"values"].toObject();
    for (const QString &key : std::as_const(keys)) {
        const auto value = values().constFind(key);
        if (value != values().cend())
            entries[key] = encode(*value);
        else
            entries.remove(key);
    }
    file.root[u"format"] = 1;
    file.root[u"values"] = entries;

    if (const std::optional<QString> error = save(QJsonDocument(file.root).toJson(QJsonDocument::Indented))) {
        // Said once per reason: every later change fails the same way until space is freed.
        if (std::exchange(lastWriteError_, *error) != *error)
            qCWarning(lcSettings).noquote()
                << u"cannot write the settings file %1 (%2): it is kept as it was, and changed settings "
                   "are kept in memory and written with the next change"_s.arg(path_, *error);
        return;
    }
    if (!std::exchange(lastWriteError_, QString()).isEmpty())
        qCInfo(lcSettings).noquote() << u"the settings file %1 is written again"_s.arg(path_);
    warnedUnparsable_ = false;
    unsaved_.clear();
    struct stat info {};
    if (::stat(QFile::encodeName(path_).constData(), &info) == 0)
        watch(true, info.st_ino);
}

std::optional<QString> FileUserDefaults::save(const QByteArray &bytes)
{
    const QFileInfo info(path_);
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Every step is checked before the file replaces the old one: Qt 6.4's commit() does not
    // notice that flushing its buffer failed, and renamed an empty file over the settings when
    // the disk was full.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    if (::fsync(file.handle()) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

QStringList FileUserDefaults::setAsideCopies() const
{
    const QDir folder = QFileInfo(path_).absoluteDir();
    QStringList copies;
    // The names hold the UTC time of the copy, so they sort oldest first.
    const QStringList pattern{QFileInfo(path_).fileName() + u".unreadable-*"_s};
    for (const QString &name : folder.entryList(pattern, QDir::Files | QDir::Hidden, QDir::Name))
        copies.append(folder.filePath(name));
    return copies;
}

bool FileUserDefaults::setAside(const QByteArray &bytes, bool keepOriginal)
{
    const QString stem =
        path_ + u".unreadable-"_s + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss-zzz"_s);
    QString target;
    int error = EEXIST;
    for (int n = 1; n <= 100 && error == EEXIST; ++n) {
        target = n == 1 ? stem : stem + u'-' + QString::number(n);
        const QByteArray name = QFile::encodeName(target);
        // A second name for the file keeps its bytes exactly and needs no room on a full disk;
        // a copy of what was read serves where the file system has no hard links.
        error = ::link(QFile::encodeName(path_).constData(), name.constData()) == 0 ? 0 : errno;
        if (error != 0 && error != EEXIST)
            error = writeNewFile(name, bytes);
    }
    if (error != 0) {
        qCWarning(lcSettings).noquote()
            << u"the settings file %1 cannot be read, nor kept aside (%2): nothing is written over it"_s.arg(
                   path_, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    // It holds the history: the user's alone, whatever the file it came from allowed (a link
    // shares the mode of the file, which is replaced or removed next).
    ::chmod(QFile::encodeName(target).constData(), 0600);
    if (!keepOriginal)
        ::unlink(QFile::encodeName(path_).constData());
    setAsidePath_ = target;
    qCWarning(lcSettings).noquote() << u"the settings file %1 could not be read; it is kept as %2"_s.arg(
        path_, target);
    pruneSetAsideCopies();
    return true;
}

void FileUserDefaults::pruneSetAsideCopies()
{
    const QStringList copies = setAsideCopies();
    for (qsizetype i = 0; i < copies.size(); ++i) {
        if (i < copies.size() - keptSetAsideCopies)
            QFile::remove(copies[i]);
        else
            // Copies made before they were kept private.
            ::chmod(QFile::encodeName(copies[i]).constData(), 0600);
    }
}

void FileUserDefaults::removeSetAsideCopies()
{
    const QStringList copies = setAsideCopies();
    for (const QString &copy : copies)
        QFile::remove(copy);
    if (!copies.isEmpty())
        qCInfo(lcSettings) << "removed" << copies.size() << "kept copies of unreadable settings files";
    setAsidePath_.clear();
}

std::optional<QJsonObject> FileUserDefaults::settingsRoot(const QByteArray &bytes, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = u"%1 at byte %2"_s.arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    QJsonObject root = document.object();
    if (!document.isObject() || !root[u"values"].isObject()) {
        if (error)
            *error = u"no \"values\" object"_s;
        return std::nullopt;
    }
    return root;
}

FileUserDefaults::FileContents FileUserDefaults::decodeRoot(const QJsonObject &root)
{
    FileContents contents;
    contents.readable = true;
    const QJsonObject values = root[u"values"].toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (auto value = decode(it.value()))
            contents.values.insert(it.key(), *value);
        else
            contents.undecodable.append(it.key());
    }
    contents.complete = contents.undecodable.isEmpty();
    return contents;
}

FileUserDefaults::FileContents FileUserDefaults::parse(const QByteArray &bytes)
{
    if (auto root = settingsRoot(bytes))
        return decodeRoot(*root);
    return {};
}

QByteArray FileUserDefaults::serialize(const QHash<QString, QVariant> &values)
{
    QJsonObject entries;
    for (auto it = values.begin(); it != values.end(); ++it)
        entries[it.key()] = encode(it.value());
    QJsonObject root;
    root[u"format"] = 1;
    root[u"values"] = entries;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace wendle
