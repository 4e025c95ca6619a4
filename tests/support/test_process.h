#pragma once
// The process a test executable runs in (test_main.cpp). Everything the program and the tools it
// starts write goes to folders of the process's own (settings, temporary files, kept copies,
// Qt's and the desktop's folders, a home), never to the user's. Before every test the process is
// put back as it started, as Qt's own test harness does before each test function, so that tests
// stand alone in any order and run again in the same process.
#include <QString>

namespace testsupport {

// How long a modal window (a dialog's or a box's own event loop, a popup menu's) may wait for an
// answer, and a nested loop of the program's without a window of its own (a drag, a wait:
// platform/nested_loop.h) may run: only a test that left one unanswered waits that long. The test
// then fails and the window is closed or the loop ended, instead of the run hanging.
constexpr int ModalWaitLimitMs = 120000;
// Shortens the limit for the test that runs (the harness's own test).
void SetModalWaitLimit(int ms);

class TestProcess {
public:
    // Before the QApplication: the process's folders and environment.
    TestProcess();
    ~TestProcess();
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    // Run before every test: fresh folders, the environment and working folder of the start,
    // and every process-wide hook, registry and cache back as the process began.
    static void StartTest();
};

// The folder of the whole run that freshDir makes its folders in.
QString ProcessFolder();

} // namespace testsupport
