#include "platform/nested_loop_testing.h"

#include <QThread>
#include <utility>
#include <vector>

namespace {

struct TRunningLoop {
    uint64_t Number;
    const char* What;
    std::function<void()> End;
    int Level; // of the event loops around it
};

// The window's thread's loops, outermost first.
std::vector<TRunningLoop>& RunningLoops()
{
    static std::vector<TRunningLoop> loops;
    return loops;
}

uint64_t g_lastLoop = 0;

} // namespace

TNestedLoop::TNestedLoop(const char* what, std::function<void()> end)
{
    RunningLoops().push_back({++g_lastLoop, what, std::move(end), QThread::currentThread()->loopLevel()});
}

TNestedLoop::~TNestedLoop()
{
    RunningLoops().pop_back();
}

uint64_t RunningNestedLoop(const char** what)
{
    const std::vector<TRunningLoop>& loops = RunningLoops();
    // Its own loop is the one just inside those around it; a modal window's would be deeper.
    if (loops.empty() || QThread::currentThread()->loopLevel() != loops.back().Level + 1)
        return 0;
    if (what)
        *what = loops.back().What;
    return loops.back().Number;
}

void EndNestedLoop(uint64_t loop)
{
    for (const TRunningLoop& running : RunningLoops())
        if (running.Number == loop && running.End) {
            // A copy: the end may let the loop's owner go on and free it.
            const std::function<void()> end = running.End;
            end();
            return;
        }
}
