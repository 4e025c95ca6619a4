#include "test_process.h"

#include <QApplication>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

namespace {

// What CTest takes for "not run" (SKIP_RETURN_CODE in tests/CMakeLists.txt).
constexpr int kSkippedExitCode = 77;

class StartEachTest : public ::testing::EmptyTestEventListener {
public:
    explicit StartEachTest(testsupport::TestProcess& process) : m_process(process) {}
    void OnTestStart(const ::testing::TestInfo&) override { m_process.StartTest(); }

private:
    testsupport::TestProcess& m_process;
};

} // namespace

// SANE's test backend lets its reader thread be cancelled at any instant and ends every scan by
// cancelling it: a cancel that lands inside the allocator leaves one of its locks held, and a
// later thread hangs on it. In the tests a thread is cancelled only where it waits (the default),
// which ends the reader as surely and never inside the allocator. Defined in the executable, it
// comes before the C library's for every library the test loads.
extern "C" int pthread_setcanceltype(int type, int* oldType)
{
    using Real = int (*)(int, int*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    return real(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldType);
}

// Widgets run offscreen; settings, state, temporary files and the home the tests and the tools
// they start see are folders of this run only, fresh for each test, so tests never touch the
// user's own. A run that failed nowhere but skipped a case ends with its own code: a failure
// always wins over a skip.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testsupport::TestProcess process;
    QApplication app(argc, argv);
    ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    tests.listeners().Append(new StartEachTest(process));
    if (RUN_ALL_TESTS() != 0)
        return 1;
    return tests.skipped_test_count() > 0 ? kSkippedExitCode : 0;
}
