/*
 * Measures a process through /proc: CPU time comes from its stat file, or from the CPU-time clock
 * for this process, and each thread's name, context switches and ticks come from its task folder.
 * measureLoad takes a threadsOf snapshot before and after blocking in an event loop for the span.
 * It matches threads by id and turns the differences into rates per second of measured wall time.
 * The rest are small benchmark helpers: waiting without spinning, the load average, a median and
 * one line of timings.
 */
#include "ProcessLoad.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace wendle::test {

namespace {

// A pid of 0 or below stands for this process, so 0 reads /proc/<own pid>/task.
qint64 selfOr(qint64 pid)
{
    return pid > 0 ? pid : QCoreApplication::applicationPid();
}

// The fields of a /proc stat file after the parenthesised command name, which may itself hold
// spaces and parentheses: utime and stime are the 12th and 13th of them.
QList<QByteArray> statFields(const QString &path)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // Cutting after the last ')' skips the command name whatever it holds, and +2 steps past ") "
    // so the state comes first. A file that cannot be opened gives an empty list.
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

qint64 cpuTicksOf(const QList<QByteArray> &fields)
{
    // Zero-based fields 11 and 12 are utime and stime; a short or empty list counts as 0 ticks
    // instead of failing.
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : 0;
}

} // namespace

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double processCpuSeconds(qint64 pid)
{
    // This process goes through clock_gettime, with nanosecond resolution and ended threads
    // included; another process only through whole ticks, e.g. 250 ticks at 100 per second give
    // 2.5 seconds.
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return processCpuSeconds();
    return double(cpuTicksOf(statFields(u"/proc/%1/stat"_s.arg(pid)))) / double(sysconf(_SC_CLK_TCK));
}

std::map<qint64, ThreadCounts> threadsOf(qint64 pid)
{
    std::map<qint64, ThreadCounts> threads;
    const QDir tasks(u"/proc/%1/task"_s.arg(selfOr(pid)));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadCounts counts;
        QFile status(tasks.filePath(tid + u"/status"_s));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Name:"))
                    counts.name = QString::fromUtf8(line.mid(5).trimmed());
                else if (line.startsWith("voluntary_ctxt_switches:")
                         || line.startsWith("nonvoluntary_ctxt_switches:"))
                    counts.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        // A thread that ends between the listing and this read keeps zero ticks, and zero switches
        // too if its status file could not be opened.
        counts.cpuTicks = cpuTicksOf(statFields(tasks.filePath(tid + u"/stat"_s)));
        threads[tid.toLongLong()] = counts;
    }
    return threads;
}

qint64 contextSwitches(qint64 pid)
{
    qint64 switches = 0;
    for (const auto &[tid, counts] : threadsOf(pid))
        switches += counts.switches;
    return switches;
}

ProcessLoad measureLoad(std::chrono::milliseconds span, qint64 pid)
{
    QEventLoop loop;
    // The timer starts before the snapshots are taken, so the rates divide by the wall time
    // actually measured, not by the requested span.
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const double cpu = processCpuSeconds(pid);
    const auto threadsBefore = threadsOf(pid);
    wall.start();
    loop.exec();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpuAfter = processCpuSeconds(pid);
    const auto threads = threadsOf(pid);

    // A thread that ended during the span is not counted; one that started counts from zero.
    qint64 switches = 0;
    std::map<QString, qint64> byName;
    for (const auto &[tid, counts] : threads) {
        const auto before = threadsBefore.find(tid);
        // Example: 40 switches now against 25 before give 15 wake-ups; a thread new since the
        // first snapshot adds all of its switches.
        const qint64 woken = counts.switches - (before != threadsBefore.end() ? before->second.switches : 0);
        switches += woken;
        byName[counts.name] += woken;
    }
    ProcessLoad load{
        100.0 * (cpuAfter - cpu) / seconds, double(switches) / seconds, int(threads.size()), seconds, {}};
    for (const auto &[name, woken] : byName)
        load.wakeUpsByThread.emplace_back(name, double(woken) / seconds);
    std::sort(load.wakeUpsByThread.begin(), load.wakeUpsByThread.end(),
              [](const auto &a, const auto &b) { return a.second > b.second; });
    return load;
}

void idle(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

QString machineLoad()
{
    QFile loadavg(u"/proc/loadavg"_s);
    if (!loadavg.open(QIODevice::ReadOnly))
        return u"unknown"_s;
    const QList<QByteArray> fields = loadavg.readAll().split(' ');
    // Only the three averages are kept; the running and total task counts and the last pid that
    // follow are dropped.
    return fields.size() < 3 ? u"unknown"_s : QString::fromLatin1(fields.mid(0, 3).join(' '));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // Four sorted values give index 2, the upper of the two middle ones.
    return values[values.size() / 2];
}

void printTimings(const char *what, std::vector<double> milliseconds, int labelWidth)
{
    // Sorting first lets the middle index, front and back give the median, minimum and maximum.
    std::sort(milliseconds.begin(), milliseconds.end());
    if (milliseconds.empty()) {
        std::printf("%-*s no runs\n", labelWidth, what);
        return;
    }
    std::printf("%-*s median %7.2f ms   min %7.2f ms   max %7.2f ms   (n=%zu)\n", labelWidth, what,
                milliseconds[milliseconds.size() / 2], milliseconds.front(), milliseconds.back(),
                milliseconds.size());
}

} // namespace wendle::test
