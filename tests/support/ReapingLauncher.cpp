// Runs a test program and then ends everything it left running. This launcher is the subreaper
// of all it starts, so a process that outlives its parent (a server whose test child left with
// _Exit, a daemon that forks into the background, what a compositor double-forks) is adopted
// here instead of by init, and stays below it. ctest ends a test that runs past its time limit
// by killing the launcher's whole tree of processes, the adopted ones with it; once the program
// has ended otherwise, whatever of that tree is still running a while later is named on stderr
// and killed, and the test fails: a test ends what it starts. With --report it also says when
// nothing was left (for a whole run, whose log should say so).
// Usage: reaping_launcher [--report] PROGRAM [ARG...]

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What ends on its own once the program has (a server told to stop, a client whose compositor
// went) gets this long, on a loaded machine too.
constexpr auto gracePeriod = 10s;

volatile pid_t program = 0;

// A signal meant for the test (a user's Ctrl+C, say) reaches the program, which may clean up;
// its leftovers are then ended here as after any other end.
void forwardSignal(int number)
{
    if (program > 0)
        ::kill(program, number);
}

std::string readFile(const std::string &path)
{
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, std::size_t(count));
    ::close(fd);
    return content;
}

struct Process {
    pid_t pid;
    pid_t parent;
    char state;
};

std::vector<Process> allProcesses()
{
    std::vector<Process> processes;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return processes;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        // "pid (comm) state ppid ...": the command name may hold spaces and parentheses.
        const std::string stat = readFile("/proc/" + std::string(entry->d_name) + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2)
            processes.push_back({pid_t(pid), pid_t(parent), state});
    }
    ::closedir(proc);
    return processes;
}

// Every process below this one that has not ended (zombies have, and are reaped here).
std::vector<pid_t> runningDescendants()
{
    const std::vector<Process> processes = allProcesses();
    std::vector<pid_t> below{::getpid()};
    std::vector<pid_t> running;
    for (std::size_t i = 0; i < below.size(); ++i) {
        for (const Process &process : processes) {
            if (process.parent != below[i])
                continue;
            below.push_back(process.pid);
            if (process.state != 'Z' && process.state != 'X')
                running.push_back(process.pid);
        }
    }
    return running;
}

void reapEnded()
{
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
}

std::string commandLine(pid_t pid)
{
    std::string line = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    while (!line.empty() && line.back() == '\0')
        line.pop_back();
    for (char &c : line)
        if (c == '\0')
            c = ' ';
    if (line.empty()) {
        line = readFile("/proc/" + std::to_string(pid) + "/comm");
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        line = '[' + line + ']';
    }
    return line;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool report = argc > 1 && std::strcmp(argv[1], "--report") == 0;
    if (report) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: reaping_launcher [--report] PROGRAM [ARG...]\n");
        return 2;
    }
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::fprintf(stderr, "reaping_launcher: cannot adopt what the test leaves: %s\n",
                     std::strerror(errno));
        return 2;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::fprintf(stderr, "reaping_launcher: fork: %s\n", std::strerror(errno));
        return 2;
    }
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "reaping_launcher: %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(127);
    }
    program = child;
    struct sigaction forwarding = {};
    forwarding.sa_handler = forwardSignal;
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(number, &forwarding, nullptr);

    // Adopted processes that end meanwhile are reaped as they go.
    int status = 0;
    for (;;) {
        int ended = 0;
        const pid_t pid = ::waitpid(-1, &ended, 0);
        if (pid == child) {
            status = ended;
            break;
        }
        if (pid < 0 && errno != EINTR) {
            status = W_EXITCODE(2, 0);
            break;
        }
    }

    std::vector<pid_t> left;
    const auto deadline = std::chrono::steady_clock::now() + gracePeriod;
    for (;;) {
        reapEnded();
        left = runningDescendants();
        if (left.empty() || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(50ms);
    }
    if (!left.empty()) {
        std::fprintf(stderr, "reaping_launcher: %s left %zu process%s running; ending %s:\n", argv[1],
                     left.size(), left.size() == 1 ? "" : "es", left.size() == 1 ? "it" : "them");
        for (pid_t pid : left)
            std::fprintf(stderr, "  %d %s\n", int(pid), commandLine(pid).c_str());
        // SIGKILL leaves nothing the time to start another; a child of one killed here is adopted
        // here and found on the next round.
        for (int round = 0; round < 100; ++round) {
            const std::vector<pid_t> running = runningDescendants();
            if (running.empty())
                break;
            for (pid_t pid : running)
                ::kill(pid, SIGKILL);
            std::this_thread::sleep_for(10ms);
            reapEnded();
        }
    } else if (report) {
        std::fprintf(stderr, "reaping_launcher: nothing that %s started is still running\n", argv[1]);
    }

    if (WIFSIGNALED(status)) {
        // The same end as the program's, so that ctest reports a crash as one; without the core
        // file of this launcher, which says nothing of the program.
        const rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(WTERMSIG(status), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    return code == 0 && !left.empty() ? 1 : code;
}
