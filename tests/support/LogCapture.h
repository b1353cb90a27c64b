#pragma once

#include <QLoggingCategory>
#include <QStringList>

namespace wendle::test {

// The messages of one logging category, at every level, written while this lives; other
// categories go on to the previous handler. One capture at a time.
class LogCapture {
public:
    explicit LogCapture(const QLoggingCategory &category)
        : name_(category.categoryName())
    {
        QLoggingCategory::setFilterRules(QStringLiteral("%1.*=true").arg(QLatin1StringView(name_)));
        active_ = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        active_ = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (active_ && context.category && QByteArrayView(context.category) == QByteArrayView(active_->name_))
            active_->lines.append(message);
        else if (active_ && active_->previous_)
            active_->previous_(type, context, message);
    }

    const char *name_;
    QtMessageHandler previous_ = nullptr;
    static inline LogCapture *active_ = nullptr;
};

} // namespace wendle::test
