#pragma once

#include "core/Observation.h"
#include "support/LogCapture.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <utility>
#include <vector>

namespace wendle {
class DictationManager;
}

namespace wendle::test {

// The road of a dictation from the fn release, for the printed figures: when each point of it
// was passed, in milliseconds after the release. The points are the engine's own milestones
// (its timing log), its state changes ("transcribing", "idle") and what the test marks itself
// ("requested": the speech service has the whole upload; "in the field": the other program
// shows the text).
class DictationTimeline {
public:
    // One step of the road: its name, and how long it took from the end of the one before.
    struct Step {
        const char *name;
        double ms;
    };
    using Road = std::vector<Step>;

    // Follows the engine's timing log while it lives.
    DictationTimeline();

    // Starts the clock at the release, forgetting an earlier road, and follows the manager's
    // state from now on. (Made earlier, the shared manager would pick its services before the
    // test has laid out what they find.)
    void start(DictationManager &manager);
    bool isStarted() const { return clock_.isValid(); }
    double now() const;
    // Passes a point of the test's own, now; nothing before start().
    void mark(const char *point);
    // When the point was first passed; -1 while it has not been.
    double at(const char *point) const;

    // The steps passed, in the road's order. A point not passed (the cloud's on an on-device
    // dictation) is no step: the next one runs from the point before it.
    Road road() const;
    // What the program waited on the speech service: from the request's body built to its
    // answer received.
    double serviceWait() const;

private:
    QElapsedTimer clock_;
    QList<std::pair<QByteArray, double>> points_;
    LogCapture timingLog_;
    Subscription state_;
};

// One line per step of the roads: its median over them, each prefixed with prefix.
void printRoad(const std::vector<DictationTimeline::Road> &roads, const char *prefix);

} // namespace wendle::test
