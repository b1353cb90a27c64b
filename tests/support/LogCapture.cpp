/*
 * Collects the Qt log messages of chosen categories into each live capture's own list of lines.
 * All live captures sit in one shared list guarded by one mutex. A static message handler is
 * installed when the first capture starts and the earlier handler is put back when the last one
 * ends; messages no capture wants go on to that earlier handler. A static category filter, chained
 * after the filter it replaced, switches on every level for categories captured with Levels::all.
 */
#include "LogCapture.h"

#include <QList>
#include <QMutex>

namespace wendle::test {

namespace {

// Messages come from any thread (the recognizer's, the sound server's), captures come and go on
// the main thread.
QMutex mutex;
QList<LogCapture *> active;
// Saved only when the list of captures goes from empty to one, and put back when it empties again.
QtMessageHandler previousHandler = nullptr;
QLoggingCategory::CategoryFilter previousFilter = nullptr;

} // namespace

LogCapture::LogCapture(const QLoggingCategory &category, Levels levels)
    : name_(category.categoryName())
    , levels_(levels)
{
    {
        const QMutexLocker lock(&mutex);
        if (active.isEmpty())
            previousHandler = qInstallMessageHandler(&LogCapture::handle);
        active.append(this);
    }
    // Installing the filter applies it again to every category, this one included.
    const auto replaced = QLoggingCategory::installFilter(&LogCapture::filter);
    // A nested capture gets LogCapture::filter back as the replaced filter; keeping it would make
    // filter call itself without end.
    if (replaced != &LogCapture::filter)
        previousFilter = replaced;
}

LogCapture::~LogCapture()
{
    bool last = false;
    {
        const QMutexLocker lock(&mutex);
        active.removeOne(this);
        // This capture leaves the list before the filter is installed again, so its category falls
        // back to what the rules and the other captures give.
        last = active.isEmpty();
        if (last)
            qInstallMessageHandler(previousHandler);
    }
    // Back to the levels the rules give, for this category; the filter stays while others
    // capture.
    QLoggingCategory::installFilter(last ? previousFilter : &LogCapture::filter);
}

QStringList LogCapture::lines() const
{
    const QMutexLocker lock(&mutex);
    return lines_;
}

QStringList LogCapture::startingWith(const QString &prefix) const
{
    QStringList found;
    for (const QString &line : lines())
        if (line.startsWith(prefix))
            found.append(line);
    return found;
}

bool LogCapture::wants(QtMsgType type, const char *category) const
{
    if (!category || name_ != category)
        return false;
    // With Levels::warnings a debug or info message of the category is not captured and goes on to
    // the earlier handler unless another capture wants it.
    return levels_ == Levels::all || type == QtWarningMsg || type == QtCriticalMsg;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler forward = nullptr;
    {
        const QMutexLocker lock(&mutex);
        bool captured = false;
        // Every capture of the category gets the message, so two captures of one category each
        // record it.
        for (LogCapture *capture : std::as_const(active)) {
            if (!capture->wants(type, context.category))
                continue;
            captured = true;
            capture->lines_.append(message);
            if (capture->onLine)
                capture->onLine(message);
        }
        if (!captured)
            forward = previousHandler;
    }
    // The earlier handler runs after the lock is released.
    if (forward)
        forward(type, context, message);
}

void LogCapture::filter(QLoggingCategory *category)
{
    // The earlier filter sets the rules' levels first; the loop below then only adds levels, never
    // turns one off.
    if (previousFilter)
        previousFilter(category);
    const QMutexLocker lock(&mutex);
    for (const LogCapture *capture : std::as_const(active)) {
        if (capture->levels_ != Levels::all || capture->name_ != category->categoryName())
            continue;
        for (const QtMsgType level : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            category->setEnabled(level, true);
    }
}

} // namespace wendle::test
