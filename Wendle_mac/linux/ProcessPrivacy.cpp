#include "ProcessPrivacy.h"

#include "core/Logging.h"

#include <sys/prctl.h>

#include <cerrno>
#include <cstring>

namespace wendle {

void keepMemoryPrivate()
{
    // Not dumpable: no core file, and ptrace and /proc/PID/mem are for root alone. The sanitizers'
    // leak check, which stops the threads with ptrace, still runs and reports (measured as root
    // and as another user).
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        qCWarning(lcPlatform) << "cannot keep the process out of core dumps:" << std::strerror(errno);
}

ShownToTheCompositor::ShownToTheCompositor()
    : wasPrivate_(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0)
{
    if (wasPrivate_)
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

ShownToTheCompositor::~ShownToTheCompositor()
{
    if (wasPrivate_)
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace wendle
