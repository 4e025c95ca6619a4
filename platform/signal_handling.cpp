/*
 * Records, per signal number, the action the program installed, so it can later compare each
 * record with what the process has now and reinstall any that differ. One mutex guards the table.
 * Setting records and installs in one step. Restoring and checking both walk signals 1 to NSIG - 1
 * and skip any signal the program never set.
 */
#include "platform/signal_handling.h"

#include <array>
#include <csignal>
#include <mutex>

namespace {

// Set separates a signal the program chose from one it never touched; an untouched signal is
// neither restored nor checked.
struct TRecordedAction {
    bool Set = false;
    void (*Handler)(int) = SIG_DFL;
    int Flags = 0;
};

std::mutex g_signalMutex;
std::array<TRecordedAction, NSIG> g_recorded;

// Only a plain handler can match: an action now installed with SA_SIGINFO always counts as
// replaced, whatever function it holds.
bool signalInstalledAs(int signal, const TRecordedAction& recorded)
{
    struct sigaction now = {};
    if (::sigaction(signal, nullptr, &now) != 0)
        return true; // nothing that can be read can be put back either
    // A handler installed with SA_SIGINFO sits in sa_sigaction, which shares sa_handler's place.
    return (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == recorded.Handler;
}

void installSignalAction(int signal, const TRecordedAction& recorded)
{
    struct sigaction action = {};
    action.sa_handler = recorded.Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = recorded.Flags;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void SetProgramSignalAction(int signal, void (*handler)(int), int flags)
{
    // Signal 0 and numbers from NSIG up have no entry in the table and are ignored.
    if (signal <= 0 || signal >= NSIG)
        return;
    std::lock_guard<std::mutex> lock(g_signalMutex);
    g_recorded[size_t(signal)] = {true, handler, flags};
    installSignalAction(signal, g_recorded[size_t(signal)]);
}

void RestoreProgramSignalActions()
{
    std::lock_guard<std::mutex> lock(g_signalMutex);
    for (int signal = 1; signal < NSIG; ++signal) {
        const TRecordedAction& recorded = g_recorded[size_t(signal)];
        // Only actions that differ are reinstalled, so a restore after a library call that changed
        // nothing installs nothing.
        if (recorded.Set && !signalInstalledAs(signal, recorded))
            installSignalAction(signal, recorded);
    }
}

bool ProgramSignalActionsInstalled()
{
    std::lock_guard<std::mutex> lock(g_signalMutex);
    for (int signal = 1; signal < NSIG; ++signal) {
        const TRecordedAction& recorded = g_recorded[size_t(signal)];
        if (recorded.Set && !signalInstalledAs(signal, recorded))
            return false;
    }
    return true;
}
