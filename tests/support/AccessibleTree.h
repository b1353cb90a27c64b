#pragma once

#include <QString>

#include <chrono>

namespace wendle::test {

// What another program on the accessibility bus reads of this one: a line per accessible
// object, with its role, name, description and text, as a screen reader or any program of the
// session could ask for them. This process keeps its event loop running meanwhile, as its
// widgets answer from it. Read again until the bus lists this process; empty when it did not
// within timeout.
QString accessibleTreeOfThisProcess(std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace wendle::test
