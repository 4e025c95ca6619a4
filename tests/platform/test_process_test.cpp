// The tests' own harness (tests/support/test_process.h): what a test leaves waiting does not
// hang the run.
#include "support/test_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QMenu>

namespace {

// A modal window nobody answers fails its test once the limit has passed, and is closed so that
// the run goes on: a dialog's or a box's own loop, and a popup menu's.
TEST(TestHarness, AModalWindowLeftUnansweredFailsItsTestAndIsClosed)
{
    testsupport::SetModalWaitLimit(400);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Nobody answers"));
    int result = -1;
    EXPECT_NONFATAL_FAILURE(result = dialog.exec(), "(QDialog \"Nobody answers\") was left waiting");
    EXPECT_EQ(result, QDialog::Rejected);

    QMenu menu;
    menu.addAction(QStringLiteral("Nobody chooses"));
    QAction* chosen = menu.actions().value(0);
    EXPECT_NONFATAL_FAILURE(chosen = menu.exec(QPoint(10, 10)), "(QMenu \"\") was left waiting");
    EXPECT_EQ(chosen, nullptr);
}

} // namespace
