#include "test_process.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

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
