#pragma once

#include <QLoggingCategory>
#include <QStringList>

#include <functional>

namespace wendle::test {

// The messages of one logging category written while it lives, in order; every other message
// goes on to the handler that was there before. Captures may nest, each of its own category.
class LogCapture {
public:
    enum class Levels {
        all, // every level, switched on for the capture's life whatever the logging rules say
        warnings, // warnings and criticals only, at the levels the rules leave on
    };

    explicit LogCapture(const QLoggingCategory &category, Levels levels = Levels::all);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    QStringList startingWith(const QString &prefix) const;

    // Called with each captured message as it is written, on the thread that writes it (to
    // time it, say).
    std::function<void(const QString &)> onLine;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static void filter(QLoggingCategory *category);
    bool wants(QtMsgType type, const char *category) const;

    QByteArray name_;
    Levels levels_;
    QStringList lines_;
};

} // namespace wendle::test
