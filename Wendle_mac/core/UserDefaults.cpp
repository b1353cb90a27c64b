#include "UserDefaults.h"

#include "Logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

#include <cerrno>
#include <sys/stat.h>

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

std::optional<QVariant> decode(const QJsonValue &json)
{
    const QJsonObject entry = json.toObject();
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
    if (type == u"array" && value.isArray()) {
        QVariantList list;
        for (const QJsonValue &item : value.toArray()) {
            auto decoded = decode(item);
            if (!decoded)
                return std::nullopt;
            list.append(*decoded);
        }
        return QVariant(list);
    }
    if (type == u"dictionary" && value.isObject()) {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto decoded = decode(it.value());
            if (!decoded)
                return std::nullopt;
            map.insert(it.key(), *decoded);
        }
        return QVariant(map);
    }
    return std::nullopt;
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
    persist();
    Q_EMIT changed(key);
}

void UserDefaults::remove(const QString &key)
{
    if (values_.remove(key) == 0)
        return;
    persist();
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
{
    reload();
}

QString FileUserDefaults::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/wendle/defaults.json"_s;
}

void FileUserDefaults::reload()
{
    // Only a file that is certainly absent counts as none: a folder that cannot be searched
    // hides a file that may well hold the user's settings.
    struct stat info {};
    if (::stat(QFile::encodeName(path_).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        unreadable_ = false;
        replaceAll({});
        return;
    }
    QFile file(path_);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        // Saving now would replace every setting and the history with the defaults; the file is
        // left for the user (or the next launch) to read, and this run's changes stay in memory.
        if (!unreadable_) {
            qCWarning(lcSettings).noquote()
                << u"cannot read the settings file %1 (%2): it is kept as it is, and Wendle runs on "
                   "default settings without saving changes until it can be read"_s.arg(path_,
                                                                                        file.errorString());
        }
        unreadable_ = true;
        return;
    }
    unreadable_ = false;
    file.close();

    FileContents contents = parse(bytes);
    const bool lostEntries = !contents.complete;
    if (lostEntries) {
        // Keep what could not be read for the user to recover; the next write would otherwise
        // replace it.
        setAsidePath_ =
            path_ + u".unreadable-"_s + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss-zzz"_s);
        const bool kept =
            contents.readable ? QFile::copy(path_, setAsidePath_) : QFile::rename(path_, setAsidePath_);
        qCWarning(lcSettings) << "the settings file could not be read in full; kept as" << setAsidePath_
                              << (kept ? "" : "(failed)");
    }
    replaceAll(std::move(contents.values));
}

FileUserDefaults::FileContents FileUserDefaults::parse(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonObject root = document.object();
    FileContents contents;
    contents.readable =
        parseError.error == QJsonParseError::NoError && document.isObject() && root[u"values"].isObject();
    if (!contents.readable)
        return contents;
    contents.complete = true;
    const QJsonObject values = root[u"values"].toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (auto value = decode(it.value()))
            contents.values.insert(it.key(), *value);
        else
            contents.complete = false;
    }
    return contents;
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

void FileUserDefaults::persist()
{
    if (unreadable_)
        return;
    const QFileInfo info(path_);
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcSettings) << "cannot write the settings file" << path_ << file.errorString();
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(serialize(values()));
    if (!file.commit())
        qCWarning(lcSettings) << "cannot write the settings file" << path_ << file.errorString();
}

} // namespace wendle
