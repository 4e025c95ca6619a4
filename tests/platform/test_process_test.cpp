// The tests' own harness (tests/support/test_process.h): what a test leaves waiting does not
// hang the run, and what it leaves changed is put back before the next.
#include "support/test_process.h"

#include "app/paper_tree.h"
#include "controls/control_strings.h"
#include "controls/folder_dialog.h"
#include "document/paper_type.h"
#include "interface/interface_language.h"
#include "lang/string_ids.h"
#include "platform/cursors.h"
#include "platform/file_icons.h"
#include "platform/nested_loop.h"
#include "platform/safe_write.h"
#include "platform/translated_text.h"
#include "shellcontrols/shell_utils.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>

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

// So does a nested loop of the program's that has no window of its own (a drag, a wait): it is
// ended as its own end does. A modal window inside such a loop is what waits, and is closed first.
TEST(TestHarness, ANestedLoopLeftRunningFailsItsTestAndIsEnded)
{
    testsupport::SetModalWaitLimit(400);
    bool ended = false;
    {
        QEventLoop loop;
        const TNestedLoop running("nobody ends this", [&] {
            ended = true;
            loop.quit();
        });
        EXPECT_NONFATAL_FAILURE(loop.exec(), "(nobody ends this) was left running");
    }
    EXPECT_TRUE(ended);

    ended = false;
    QEventLoop loop;
    const TNestedLoop running("ended once its dialog is", [&] {
        ended = true;
        loop.quit();
    });
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Inside the loop"));
    QMetaObject::invokeMethod(
        &dialog,
        [&] {
            EXPECT_NONFATAL_FAILURE(dialog.exec(), "(QDialog \"Inside the loop\") was left waiting");
            EXPECT_FALSE(ended);
        },
        Qt::QueuedConnection);
    EXPECT_NONFATAL_FAILURE(loop.exec(), "(ended once its dialog is) was left running");
    EXPECT_TRUE(ended);
}

QString NoText(int)
{
    return QStringLiteral("changed");
}
QString NoTranslation(const QString&)
{
    return QStringLiteral("changed");
}
QString NoTypeName(const QString&)
{
    return QStringLiteral("changed");
}
QString NoCopyName()
{
    return QStringLiteral("changed");
}
QString NoPath(const uint8_t*)
{
    return QStringLiteral("changed");
}

// A test that changed the hooks the program installs as it starts, forced the screen's cursor,
// left a mouse button held and the pointer elsewhere, filled the paper catalogue and had its
// trees made, and moved the home: the next test finds them as the program had them (StartTest
// is what runs before every test).
TEST(TestHarness, WhatATestLeftChangedIsPutBackForTheNext)
{
    const QByteArray home = qgetenv("HOME");
    const QPoint pointer = QCursor::pos();
    {
        QWidget window;
        window.setGeometry(pointer.x() + 20, pointer.y() + 20, 100, 80);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Ends held, as QTest's double click leaves it.
        QTest::mouseDClick(&window, Qt::LeftButton, {}, QPoint(30, 30));
        QCursor::setPos(pointer + QPoint(50, 40));
    }
    ASSERT_EQ(QGuiApplication::mouseButtons(), Qt::LeftButton);
    SetControlStringLoader(&NoText);
    SetTextTranslator(&NoTranslation);
    SetFileTypeNamer(&NoTypeName);
    SetKeptCopyNamer(&NoCopyName);
    SetNSStringLoader(&NoText);
    SetFolderIdListPath(&NoPath);
    Screen->SetScreenCursor(crHourGlass);
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    auto paper = std::make_unique<PaperType>();
    paper->ID = NameGUID("harness-paper");
    paper->Name = QStringLiteral("Left behind");
    PaperCatalogue().push_back(std::move(paper));
    TPaperTrees::Instance()->Refresh();
    ASSERT_NE(TPaperTrees::Instance()->Tree(true, false), nullptr);
    qputenv("HOME", "/nowhere");

    testsupport::TestProcess::StartTest();

    EXPECT_EQ(SetControlStringLoader(nullptr), &LoadLangStr);
    EXPECT_EQ(SetNSStringLoader(nullptr), &LoadLangStr);
    EXPECT_EQ(SetFolderIdListPath(nullptr), &ShellGetPathFromIdList);
    const TTextTranslator translator = SetTextTranslator(nullptr);
    const TFileTypeNamer typeNamer = SetFileTypeNamer(nullptr);
    const TKeptCopyNamer copyNamer = SetKeptCopyNamer(nullptr);
    ASSERT_TRUE(translator && typeNamer && copyNamer);
    EXPECT_NE(translator, &NoTranslation);
    EXPECT_EQ(typeNamer(QStringLiteral("kvo")), LoadLangStr(LabelFileFilterString).section(QLatin1Char('('), 0, 0).trimmed());
    EXPECT_EQ(copyNamer(), LoadLangStr(KeptCopyNameString));
    testsupport::TestProcess::StartTest(); // the hooks again, as this test took them out
    EXPECT_EQ(Screen->ScreenCursor(), crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
    EXPECT_EQ(QCursor::pos(), pointer);
    EXPECT_TRUE(PaperCatalogue().empty());
    EXPECT_EQ(TPaperTrees::Instance()->Tree(true, false), nullptr);
    EXPECT_NE(qgetenv("HOME"), QByteArray("/nowhere"));
    EXPECT_NE(qgetenv("HOME"), home) << "a fresh home for each test";
}

} // namespace
