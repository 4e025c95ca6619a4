/*
 * Tests the file dialog layer: turning pipe-separated filter strings into Qt name filters,
 * answering Execute through an installed handler, and running a real save dialog. A handler set
 * with SetFileDialogHandler receives the dialog object and decides the result in the dialog's
 * place until it is set back to nullptr. The last test answers the dialog from a zero-delay timer,
 * which fires only once Execute runs its modal event loop.
 */
#include "interface/file_dialogs_testing.h"
#include "lang/builtin_strings.h"
#include "lang/string_ids.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(FileDialogs, WindowsFiltersBecomeQtNameFilters)
{
    const struct {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"Korvane Object File(*.kvo)|*.kvo", {"Korvane Object File(*.kvo)"}},
        // Qt splits its patterns at blanks only.
        {"Pictures (*.bmp; *.jpg)|*.jpg;*.bmp", {"Pictures (*.jpg *.bmp)"}},
        {"All (*.bmp;*.tif)|*.bmp;*.tif|Bitmaps (*.bmp)|*.bmp", {"All (*.bmp *.tif)", "Bitmaps (*.bmp)"}},
        {"Old (*.bmp)|*.png", {"Old (*.bmp) (*.png)"}},
        {"Pictures|*.bmp;*.jpg|All|*.*", {"Pictures (*.bmp *.jpg)", "All (*.*)"}},
        {"", {}},
        {"Dangling", {}},
        {"Empty||Bmp|*.bmp|Odd", {"Bmp (*.bmp)"}},
    };
    // Description and pattern alternate, and semicolons between patterns become blanks. A
    // parenthesized list naming the same patterns is replaced by the pattern part; one naming
    // others is kept, with the patterns appended, as in "Old (*.bmp) (*.png)". A description with
    // no pattern part, or with an empty one, drops out.
    for (const auto& c : cases)
        EXPECT_EQ(FilterToNameFilters(QString::fromUtf8(c.filter)), c.expected) << c.filter;
}

TEST(FileDialogs, HandlerAnswersInsteadOfTheDialog)
{
    TSaveDialogEx save;
    save.Filter = BuiltinString(LabelFileFilterString);
    int calls = 0;
    // The handler stands in for the dialog: it sees the dialog object, may set FileName, and its
    // return value is what Execute returns.
    SetFileDialogHandler([&](TOpenDialogEx& d) {
        ++calls;
        EXPECT_TRUE(d.IsSave());
        EXPECT_EQ(d.Filter, BuiltinString(LabelFileFilterString));
        d.FileName = QStringLiteral("/tmp/a.kvo");
        return true;
    });
    EXPECT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, QStringLiteral("/tmp/a.kvo"));
    // The second handler returns false without counting, so calls stays 1 below.
    SetFileDialogHandler([](TOpenDialogEx& d) { return false; });
    TOpenDialogEx open;
    EXPECT_FALSE(open.IsSave());
    // A handler that answers false makes Execute fail, here for an open dialog.
    EXPECT_FALSE(open.Execute());
    // Clearing the handler before the final check lets later tests show real dialogs.
    SetFileDialogHandler(nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(FileDialogs, SaveDialogAddsTheDefaultExtension)
{
    const QString dir = testsupport::freshDir(QStringLiteral("save-dialog"));
    TSaveDialogEx save;
    save.Filter = BuiltinString(LabelFileFilterString);
    save.DefaultExt = BuiltinString(LabelFileExtensionString);
    save.InitialDir = dir;
    save.FileName = QStringLiteral("label");
    // A zero-delay timer fires from the event loop Execute runs, so the dialog already exists when
    // the lambda looks for it.
    QTimer::singleShot(0, [] {
        // The program's dialogs run in the hosted frame, the file dialog embedded in it.
        QWidget* frame = QApplication::activeModalWidget();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->objectName(), QStringLiteral("HostFrame"));
        // The file dialog is found as a child of the frame, not as a window of its own.
        auto* dialog = frame->findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->isWindow());
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        // No read-only box unless the options ask for it.
        EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("readOnlyCheck"))->isVisible());
        // Accepts with the file name set before Execute.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(save.Execute());
    // "label" had no extension, so DefaultExt was added and the name joined to InitialDir.
    EXPECT_EQ(save.FileName, dir + QStringLiteral("/label.kvo"));
    // FilterIndex reads 1 for the filter left selected.
    EXPECT_EQ(save.FilterIndex, 1);
}

} // namespace
