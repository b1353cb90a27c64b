#pragma once

// What the benchmarks measure a process by: CPU time, wake-ups (context switches) and threads,
// of this process or of a program a test started. Figures to print, never pass marks.

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <map>
#include <utility>
#include <vector>

namespace wendle::test {

// CPU time (user and system, every thread, the ended ones too) of this process so far.
double processCpuSeconds();
// The same of another process, from /proc/PID/stat, in the kernel's clock ticks.
double processCpuSeconds(qint64 pid);

// One thread's counts from /proc/PID/task/TID.
struct ThreadCounts {
    QString name;
    qint64 switches = 0; // voluntary and involuntary context switches
    qint64 cpuTicks = 0; // user and system time, in sysconf(_SC_CLK_TCK) ticks
};

// Every live thread of a process, by thread id.
std::map<qint64, ThreadCounts> threadsOf(qint64 pid);

// Voluntary and involuntary context switches summed over the live threads of a process (this
// one by default): each is a wake-up of one thread.
qint64 contextSwitches(qint64 pid = 0);

// What a process cost over a span of wall time.
struct ProcessLoad {
    double cpuPercent = 0; // of one core
    double wakeUpsPerSecond = 0;
    int threads = 0; // at the end of the span
    double seconds = 0; // the span as measured
    // Wake-ups per second by thread name (threads of one name summed), the busiest first: who
    // wakes, where the total alone cannot say.
    std::vector<std::pair<QString, double>> wakeUpsByThread;
};

// Idles in the event loop for the span and returns what the process (this one by default)
// cost meanwhile. The loop blocks between events, as the program's does: spinning would count
// the spin itself.
ProcessLoad measureLoad(std::chrono::milliseconds span, qint64 pid = 0);

// Waits in the event loop without spinning, as the program does between events.
void idle(std::chrono::milliseconds duration);

// The machine's load averages over 1, 5 and 15 minutes as /proc/loadavg gives them ("7.72 3.86
// 4.01"): how much other work ran beside a benchmark's figures.
QString machineLoad();

// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> values);

// One line: what was timed, its median, minimum, maximum and count, in milliseconds; the label
// padded to the given width so that a benchmark's lines align.
void printTimings(const char *what, std::vector<double> milliseconds, int labelWidth = 48);

} // namespace wendle::test
