#pragma once
// How the program takes the signals it handles or ignores. A library the program calls may
// change that for the whole process (a scanner backend's reader resets SIGTERM to its default,
// which ends the program at once): what the program set is recorded here and put back after
// every call into such a library.

// Installs handler (a function, SIG_IGN or SIG_DFL) for signal with flags and records it as the
// program's own.
void SetProgramSignalAction(int signal, void (*handler)(int), int flags = 0);
// Puts back every recorded action that is no longer installed. Safe on any thread.
void RestoreProgramSignalActions();
// True when every recorded action is installed as recorded.
bool ProgramSignalActionsInstalled();

// Restores the program's signal actions when it goes: one around each call into a library that
// may change them.
class TKeepProgramSignals {
public:
    TKeepProgramSignals() = default;
    ~TKeepProgramSignals() { RestoreProgramSignalActions(); }
    TKeepProgramSignals(const TKeepProgramSignals&) = delete;
    TKeepProgramSignals& operator=(const TKeepProgramSignals&) = delete;
};
