#pragma once
// Driving a hosted common dialog from a test: run checks while its frame is up, press its items,
// read and pick the entries of a file dialog's list.
#include "controls/host_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

namespace testsupport {

// How long a hosted-dialog test waits for what the dialog's own threads bring (a folder listing, a
// preview) before failing: it returns as soon as the thing arrives, so this only needs to cover a
// loaded machine running the sanitizer build.
constexpr int kHostedDialogWaitMs = 30000;

// Runs f once d's frame is up; a dialog still open a minute later is cancelled so a failing check
// never hangs the suite (long enough for a loaded machine running the sanitizer build).
template <class F>
void WhileHostedDialogRuns(TFormCommonDialog* d, F f)
{
    QTimer::singleShot(0, d, [d, f] {
        if (!d->FrameHandle() || !d->Showing()) {
            ADD_FAILURE() << "the dialog is not running";
            return;
        }
        f();
    });
    QTimer::singleShot(60000, d, [d] {
        if (d->FrameHandle()) {
            ADD_FAILURE() << "the dialog was still open";
            d->FrameHandle()->reject();
        }
    });
}

// Presses the button that plays item id of the running dialog.
inline void ClickDialogItem(TFormCommonDialog* d, int id)
{
    auto* b = qobject_cast<QAbstractButton*>(d->DialogItem(id));
    ASSERT_NE(b, nullptr) << id;
    b->click();
}

// The names the running file dialog lists in its folder, as they are now.
inline QStringList ListedFileNames(QFileDialog* fd)
{
    QStringList names;
    auto* list = fd ? fd->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
    if (!list)
        return names;
    for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
        names << list->model()->index(r, 0, list->rootIndex()).data().toString();
    return names;
}

// Selects name in the running file dialog's list as a click does. The folder's entries arrive
// from the file system model's own thread, so it waits for the name.
inline void SelectInFileList(QFileDialog* fd, const QString& name)
{
    auto* list = fd ? fd->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
    ASSERT_NE(list, nullptr);
    QModelIndex index;
    (void)QTest::qWaitFor(
        [&] {
            for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r) {
                const QModelIndex i = list->model()->index(r, 0, list->rootIndex());
                if (i.data().toString() == name)
                    index = i;
            }
            return index.isValid();
        },
        kHostedDialogWaitMs);
    ASSERT_TRUE(index.isValid()) << name.toStdString();
    list->setCurrentIndex(index);
}

// The file dialog running in the modal frame now shown (the program's own open and save dialogs
// run in one without a form); nullptr when there is none.
inline QFileDialog* ModalFileDialog()
{
    QWidget* frame = QApplication::activeModalWidget();
    return frame ? frame->findChild<QFileDialog*>() : nullptr;
}

// Types text into the running file dialog's name box as a user does: the box has the focus, so
// the list's matching file does not rewrite it.
inline void TypeFileName(QFileDialog* fd, const QString& text)
{
    auto* edit = fd ? fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    ASSERT_NE(edit, nullptr);
    // The toolkit names the window active a while after the window system does; the focus
    // goes only into the window it names.
    edit->window()->activateWindow();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activeWindow() == edit->window(); }, kHostedDialogWaitMs));
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    edit->setText(text);
}

// Presses the running file dialog's Open or Save button, or its Cancel button.
inline void PressFileDialogButton(QFileDialog* fd, bool accept)
{
    auto* box = fd ? fd->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")) : nullptr;
    ASSERT_NE(box, nullptr);
    QAbstractButton* button =
        box->button(!accept                                       ? QDialogButtonBox::Cancel
                    : fd->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                  : QDialogButtonBox::Open);
    ASSERT_NE(button, nullptr);
    button->click();
}

// The names listed once the list shows wanted (sorted), or as they stand when it does not within
// the wait; the folder's entries arrive from the file system model's own thread.
inline QStringList ListedOnceShown(QFileDialog* fd, QStringList wanted)
{
    wanted.sort();
    QStringList names;
    (void)QTest::qWaitFor(
        [&] {
            names = ListedFileNames(fd);
            names.sort();
            return names == wanted;
        },
        kHostedDialogWaitMs);
    return names;
}

// What a file dialog of the program did with a name typed in its name box and its Open or Save
// button pressed: whether it stayed open, and then what its list showed (once it showed listed,
// when a list is awaited) before it was cancelled.
struct TypedNameRun {
    bool Stayed = false;
    QStringList Listed;
};
// Runs the program's file dialog that open brings up, in folder, with text typed and pressed.
inline TypedNameRun RunFileDialogWithTypedName(const std::function<void()>& open, const QString& folder,
                                               const QString& text,
                                               const std::optional<QStringList>& listed = std::nullopt)
{
    TypedNameRun run;
    QTimer::singleShot(0, [&] {
        QFileDialog* fd = ModalFileDialog();
        ASSERT_NE(fd, nullptr);
        fd->setDirectory(folder);
        TypeFileName(fd, text);
        PressFileDialogButton(fd, true);
        run.Stayed = ModalFileDialog() == fd && fd->isVisible();
        if (!run.Stayed)
            return;
        if (listed)
            run.Listed = ListedOnceShown(fd, *listed);
        PressFileDialogButton(fd, false);
    });
    open();
    return run;
}

} // namespace testsupport
