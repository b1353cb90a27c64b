#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace wendle::test {

// The warnings and errors written while it lives, of one logging category ("" for all), in
// order. One at a time: it takes over Qt's message handler and gives it back when it goes.
class CapturedLog {
public:
    explicit CapturedLog(const char *category = "")
    {
        wantedCategory() = category;
        lines().clear();
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                const bool wanted = type == QtWarningMsg || type == QtCriticalMsg;
                if (wanted
                    && (wantedCategory().isEmpty() || wantedCategory() == QByteArrayView(context.category)))
                    lines().append(message);
            });
    }
    ~CapturedLog() { qInstallMessageHandler(previous_); }
    CapturedLog(const CapturedLog &) = delete;
    CapturedLog &operator=(const CapturedLog &) = delete;

    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static QByteArrayView &wantedCategory()
    {
        static QByteArrayView category;
        return category;
    }
    QtMessageHandler previous_;
};

} // namespace wendle::test
