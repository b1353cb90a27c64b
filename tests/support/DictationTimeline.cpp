/*
 * Records when each milestone of a dictation is passed, in milliseconds from start(), and turns
 * those times into step durations. Points arrive from three places: lines written to the timing
 * log, the manager's changes to transcribing and idle, and the test's own mark calls. Any point
 * arriving before the clock runs is dropped. road() walks the fixed kRoad order, and printRoad
 * prints the median of each step over many roads.
 */
#include "DictationTimeline.h"

#include "core/Logging.h"
#include "engine/DictationManager.h"
#include "support/ProcessLoad.h"

#include <cstdio>
#include <cstring>

namespace wendle::test {

namespace {

// The road in the order its points are passed, each with the name its step is printed by.
const struct {
    const char *point;
    const char *step;
} kRoad[] = {
    {"transcribing", "stop and flush"},
    {"key read", "key from the keyring"},
    {"body built", "multipart body"},
    {"requested", "upload until the service has it"},
    {"answer received", "answer until the client has it"},
    {"history saved", "history saved"},
    {"focus queried", "focus query"},
    {"clipboard read", "clipboard read (the previous contents)"},
    {"clipboard written", "clipboard write"},
    {"paste posted", "synthetic paste"},
    {"idle", "engine back to idle"},
    {"in the field", "target's receipt"},
};

} // namespace

DictationTimeline::DictationTimeline()
    : timingLog_(lcTiming())
{
    // Each timing log line becomes a point named by its whole message, so kRoad's point names must
    // match those messages exactly to be found.
    timingLog_.onLine = [this](const QString &message) { mark(message.toUtf8().constData()); };
}

void DictationTimeline::start(DictationManager &manager)
{
    state_ = manager.observeState([this, &manager] {
        if (manager.state() == DictationState::transcribing)
            mark("transcribing");
        else if (manager.state() == DictationState::idle)
            mark("idle");
    });
    points_.clear();
    clock_.start();
}

double DictationTimeline::now() const
{
    return double(clock_.nsecsElapsed()) / 1e6;
}

void DictationTimeline::mark(const char *point)
{
    if (isStarted())
        points_.append({QByteArray(point), now()});
}

double DictationTimeline::at(const char *point) const
{
    for (const auto &[name, ms] : points_)
        if (name == point)
            return ms;
    return -1;
}

DictationTimeline::Road DictationTimeline::road() const
{
    Road steps;
    double previous = 0;
    for (const auto &[point, step] : kRoad) {
        const double end = at(point);
        // A point not passed is skipped and the next step runs from the last one passed:
        // transcribing at 40 ms, no key read, body built at 55 ms gives the multipart body a step
        // of 15 ms.
        if (end < 0)
            continue;
        steps.push_back({step, end - previous});
        previous = end;
    }
    return steps;
}

double DictationTimeline::serviceWait() const
{
    const double built = at("body built");
    const double answered = at("answer received");
    // Either end missing, as on an on-device dictation, gives 0 instead of a negative span.
    return built >= 0 && answered >= 0 ? answered - built : 0;
}

void printRoad(const std::vector<DictationTimeline::Road> &roads, const char *prefix)
{
    for (const auto &entry : kRoad) {
        std::vector<double> times;
        for (const DictationTimeline::Road &road : roads)
            for (const DictationTimeline::Step &step : road)
                if (std::strcmp(step.name, entry.step) == 0)
                    times.push_back(step.ms);
        if (!times.empty())
            std::printf("%s%-40s %6.1f ms\n", prefix, entry.step, median(times));
    }
    std::fflush(stdout);
}

} // namespace wendle::test
