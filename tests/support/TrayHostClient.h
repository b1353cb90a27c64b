#pragma once

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace wendle::test {

// Asks the test session's tray host (tools/tray-host.py) what it sees of the tray items, as a
// desktop panel would see them. Every call is answered while this process keeps its event loop
// running, since the host in turn calls into the tray item this process serves.
class TrayHostClient {
public:
    // bus: where the host is, the test session's bus unless a test runs one of its own.
    explicit TrayHostClient(QDBusConnection bus = QDBusConnection::sessionBus())
        : bus_(std::move(bus))
    {}

    // The reply of one host method, or nothing when the call failed.
    std::optional<QDBusMessage> call(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.wendle.TestTrayHost"), QStringLiteral("/TestTrayHost"),
            QStringLiteral("org.wendle.TestTrayHost"), method);
        message.setArguments(arguments);
        QDBusPendingCall pending = bus_.asyncCall(message, 15000);
        if (!spinUntil([&] { return pending.isFinished(); }, std::chrono::seconds(20)))
            return std::nullopt;
        const QDBusMessage reply = pending.reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            ADD_FAILURE() << qPrintable(method) << ": " << qPrintable(reply.errorMessage());
            return std::nullopt;
        }
        return reply;
    }

    QJsonObject json(const QString &method, const QVariantList &arguments = {})
    {
        const auto reply = call(method, arguments);
        if (!reply || reply->arguments().isEmpty())
            return {};
        return QJsonDocument::fromJson(reply->arguments().at(0).toString().toUtf8()).object();
    }

    // The key of the item that the process pid serves, once the host has read it.
    QString itemOf(qint64 pid, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        QString found;
        spinUntil(
            [&] {
                const auto reply = call(QStringLiteral("Items"));
                if (!reply)
                    return false;
                for (const QString &key : reply->arguments().at(0).toStringList()) {
                    const QString service = key.section(u'/', 0, 0);
                    const auto owner = bus_.interface()->servicePid(service);
                    if (owner.isValid() && qint64(owner.value()) == pid) {
                        found = key;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }

    // Starts a program and returns the key of its tray item once the host has read it (empty
    // if it never showed up).
    QString start(QProcess &process, const QString &program)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {});
        if (!process.waitForStarted())
            return {};
        return itemOf(process.processId(), std::chrono::seconds(20));
    }

    QJsonObject item(const QString &key) { return json(QStringLiteral("Item"), {key}); }
    QJsonObject properties(const QString &key) { return item(key).value(u"properties").toObject(); }
    // The menu's top level: AboutToShow first when ask is set, as most panels do.
    QJsonArray openMenu(const QString &key, bool ask = true)
    {
        return json(QStringLiteral("OpenMenu"), {key, ask})
            .value(u"layout")
            .toObject()
            .value(u"children")
            .toArray();
    }
    void closeMenu(const QString &key) { call(QStringLiteral("CloseMenu"), {key}); }
    bool click(const QString &key, const QString &label)
    {
        const auto reply = call(QStringLiteral("Click"), {key, label});
        return reply && reply->arguments().at(0).toBool();
    }

    // A DBusMenu label as a panel shows it: "_" marks the next character as the mnemonic and
    // "__" stands for one underscore.
    static QString shownLabel(const QString &label)
    {
        QString shown;
        for (qsizetype i = 0; i < label.size(); ++i) {
            if (label.at(i) == u'_' && i + 1 < label.size())
                ++i;
            shown += label.at(i);
        }
        return shown;
    }

    // The icon image of the given size among those the host last read.
    static QImage iconPixmap(const QJsonObject &properties, int size)
    {
        for (const QJsonValue &value : properties.value(u"IconPixmap").toArray()) {
            const QJsonObject pixmap = value.toObject();
            if (pixmap.value(u"width").toInt() != size || pixmap.value(u"height").toInt() != size)
                continue;
            const QByteArray argb = QByteArray::fromBase64(pixmap.value(u"argb").toString().toLatin1());
            if (argb.size() != size * size * 4)
                return {};
            QImage image(size, size, QImage::Format_ARGB32);
            const auto *bytes = reinterpret_cast<const uchar *>(argb.constData());
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    const uchar *p = bytes + 4 * (y * size + x);
                    image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
                }
            return image;
        }
        return {};
    }

private:
    QDBusConnection bus_;
};

// The largest difference in any channel between two images of one size (255 when the sizes
// differ).
inline int imageDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j);
            const QRgb q = y.pixel(i, j);
            // Colour only counts where the pixel shows.
            worst = std::max(worst, std::abs(qAlpha(p) - qAlpha(q)));
            if (qAlpha(p) > 32 && qAlpha(q) > 32)
                worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace wendle::test
