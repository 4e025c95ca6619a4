/*
 * Tests the image property dialog. They check its layout and captions in English and German, and
 * how the Paste, Edit, Save and size controls follow whether a picture is held. They also cover
 * the ratio rule for the size boxes, what OK and Cancel hand back through RunImagePropertyDlg, and
 * the Load, Save, Edit and Acquire flows. A button click that opens a modal dialog blocks until
 * that dialog closes, so the hosted dialog is driven beforehand from a zero-delay timer, a
 * WhenShown callback or a file dialog handler. Message texts are collected by the fixture's
 * recorder and compared as boxes.
 */
#include "app/image_editor_frame.h"
#include "app/image_open_dlg.h"
#include "app/image_property_dlg.h"
#include "app/twain.h"
#include "interface/context_help.h"
#include "interface/file_dialogs_testing.h"
#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "lang/string_ids.h"
#include "platform/bitmap.h"
#include "platform/message_box.h"
#include "platform/picture.h"
#include "platform/registry.h"

#include "support/dialog_test_support.h"
#include "support/hosted_dialog_test_support.h"
#include "support/sane_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

// Builds a w by h picture whose red rises from left to right, whose green rises from top to bottom
// and whose blue stays at 40, so every corner has its own colour. For w = 40, column 39 gets red
// 39*255/39 = 255. std::max(1, w - 1) keeps a one-pixel-wide or one-pixel-high picture from
// dividing by zero.
TPicture picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 40));
    TBitmap bmp;
    bmp.SetImage(img);
    TPicture p;
    p.SetGraphic(&bmp);
    return p;
}

// Every test builds its own dialog; the fixture only resets the shared clipboard, the file dialog
// handler and the recorded messages around each test.
class ImageDlgTest : public ::testing::Test {
protected:
    // The clipboard starts empty so that Paste is disabled and no picture left by another test can
    // be pasted.
    void SetUp() override { QApplication::clipboard()->clear(); }
    void TearDown() override
    {
        // Later tests must get the normal file dialog again, not the handler a Save test
        // installed.
        SetFileDialogHandler(nullptr);
        QApplication::clipboard()->clear();
    }
    testsupport::MessageRecorder recorder;
    // Alias for the recorder's texts, so each test can compare the shown messages as a plain list.
    QStringList& boxes = recorder.texts;
};

} // namespace

TEST_F(ImageDlgTest, FormControlsAndTheEmptyPicture)
{
    TImagePropertyDlg dlg;
    EXPECT_EQ(dlg.size(), QSize(426, 332));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Object Properties - Image"));
    EXPECT_EQ(dlg.PageControl1->geometry(), QRect(4, 5, 417, 289));
    EXPECT_EQ(dlg.PageControl1->tabText(0), QStringLiteral(" Object Information "));
    EXPECT_EQ(dlg.Panel->geometry(), QRect(12, 27, 261, 218));
    EXPECT_EQ(dlg.PaintBox->geometry(), QRect(2, 2, 255, 211));
    EXPECT_EQ(dlg.LoadBtn->text(), QStringLiteral("&Load"));
    EXPECT_EQ(dlg.AcquireBtn->text(), QStringLiteral("Ac&quire..."));
    EXPECT_EQ(dlg.StretchInRatioChk->text(), QStringLiteral("&Stretch In Ratio"));
    EXPECT_EQ(HelpContext(dlg.AcquireBtn), 2096);
    // Without a picture: Edit, Save and the size boxes are off, the position boxes on.
    for (QWidget* w : std::initializer_list<QWidget*>{dlg.EditBtn, dlg.SavePicBtn, dlg.Edit3, dlg.Edit4})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(dlg.Edit1->isEnabled());
    EXPECT_TRUE(dlg.Edit2->isEnabled());
    // Each group box must hold its children inside its own area at the default language.
    testsupport::ExpectChildrenInside(dlg.GroupBox1);
    for (QPushButton* b :
         {dlg.LoadBtn, dlg.ClearBtn, dlg.PasteBtn, dlg.EditBtn, dlg.SavePicBtn, dlg.AcquireBtn})
        testsupport::ExpectCaptionFits(b);
    EXPECT_GE(dlg.StretchInRatioChk->width(), dlg.StretchInRatioChk->sizeHint().width());
    // The checkbox starts at or right of the panel's right edge, so the two never overlap.
    EXPECT_GE(dlg.StretchInRatioChk->x(), dlg.Panel->geometry().right());
}

TEST_F(ImageDlgTest, GermanCaptionsFit)
{
    // Lives for the whole test so that the dialog below is built with German strings; the assert
    // stops the test if they did not load, since English captions would prove nothing.
    testsupport::GermanLanguage german;
    ASSERT_TRUE(german.Loaded());
    TImagePropertyDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Objekteigenschaften - Bild"));
    for (QPushButton* b : {dlg.LoadBtn, dlg.ClearBtn, dlg.PasteBtn, dlg.EditBtn, dlg.SavePicBtn,
                           dlg.AcquireBtn, dlg.OKBtn, dlg.CancelBtn})
        testsupport::ExpectCaptionFits(b);
    EXPECT_GE(dlg.StretchInRatioChk->width(), dlg.StretchInRatioChk->sizeHint().width());
    EXPECT_GE(dlg.StretchInRatioChk->x(), dlg.Panel->geometry().right());
    testsupport::ExpectChildrenInside(dlg.GroupBox1);
    testsupport::ExpectChildrenInside(dlg.GroupBox2);
}

TEST_F(ImageDlgTest, PasteFollowsOnlyAPictureOnTheClipboard)
{
    TImagePropertyDlg dlg;
    EXPECT_FALSE(dlg.PasteBtn->isEnabled());
    // Plain text alone must leave Paste disabled; processEvents lets the clipboard change reach
    // the dialog before each check.
    QApplication::clipboard()->setText(QStringLiteral("just text"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg.PasteBtn->isEnabled());
    const TPicture pic = picture(30, 20);
    QApplication::clipboard()->setImage(pic.Graphic()->ToImage());
    QCoreApplication::processEvents();
    ASSERT_TRUE(dlg.PasteBtn->isEnabled());
    // A paste takes the clipboard image at its own size and turns on Edit, Save and both size
    // boxes.
    dlg.PasteBtn->click();
    EXPECT_EQ(dlg.Picture->Width(), 30);
    EXPECT_EQ(dlg.Picture->Height(), 20);
    for (QWidget* w : std::initializer_list<QWidget*>{dlg.EditBtn, dlg.SavePicBtn, dlg.Edit3, dlg.Edit4})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Clear takes it away again.
    dlg.ClearBtn->click();
    EXPECT_TRUE(dlg.Picture->Empty());
    EXPECT_FALSE(dlg.EditBtn->isEnabled());
}

TEST_F(ImageDlgTest, SizeBoxesKeepThePictureRatio)
{
    // RatioSide(a, b, c) gives a * c / b rounded to a whole number: 500 * 100 / 200 = 250. The
    // asserted halves and fractions fix the rounding, and a zero second argument gives 0 instead
    // of dividing by zero.
    EXPECT_EQ(RatioSide(500, 200, 100), 250);
    EXPECT_EQ(RatioSide(30, 100, 200), 60);
    EXPECT_EQ(RatioSide(5, 3, 1), 2); // 1.666 rounds up
    EXPECT_EQ(RatioSide(3, 2, 1), 1); // 1.5 rounds down
    EXPECT_EQ(RatioSide(7, 0, 5), 0);

    TImagePropertyDlg dlg;
    const TPicture pic = picture(200, 100);
    dlg.Picture->Assign(&pic);
    // SetPictureControls must run after the picture is assigned, or the size boxes would stay
    // disabled.
    dlg.SetPictureControls();
    dlg.Edit3->setText(QStringLiteral("100"));
    dlg.Edit4->setText(QStringLiteral("50"));
    // Without the ratio check, leaving the width box keeps the height typed before.
    dlg.Edit3->setText(QStringLiteral("500"));
    dlg.Edit3Exit(dlg.Edit3);
    EXPECT_EQ(dlg.Edit4->text(), QStringLiteral("50")); // not in ratio mode
    dlg.StretchInRatioChk->setChecked(true);
    // With the ratio on a 200 by 100 picture, width 500 gives height 500 * 100 / 200 = 250.
    dlg.Edit3Exit(dlg.Edit3);
    EXPECT_EQ(dlg.Edit4->text(), QStringLiteral("250"));
    dlg.Edit4->setText(QStringLiteral("30"));
    // Edit3Exit handles both boxes and reads which one is left from its argument: height 30 gives
    // width 30 * 200 / 100 = 60.
    dlg.Edit3Exit(dlg.Edit4);
    EXPECT_EQ(dlg.Edit3->text(), QStringLiteral("60"));
    // A box without a number changes nothing now; OK names it.
    dlg.Edit3->setText(QString());
    dlg.Edit3Exit(dlg.Edit3);
    EXPECT_EQ(dlg.Edit4->text(), QStringLiteral("30"));
}

TEST_F(ImageDlgTest, OkRefusesBoxesWithoutWholeNumbersAndCancelKeepsTheObject)
{
    TImagePropertiesRequest request;
    const TPicture before = picture(10, 10);
    request.Picture.Assign(&before);
    request.Left = 1;
    request.Top = 2;
    request.Width = 30;
    request.Height = 40;
    testsupport::WhenShown<TImagePropertyDlg>([](TImagePropertyDlg* dlg) {
        // The picture is cleared and the top box is emptied, then OK is pressed. OK must refuse,
        // keep the dialog open, switch to the tab with the boxes and show the position message.
        dlg->ClearBtn->click();
        dlg->Edit2->setText(QString());
        dlg->OKBtn->click();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->PageControl1->currentWidget(), dlg->TabSheet2);
        dlg->CancelBtn->click();
    });
    // Cancel returns false and leaves the request untouched: the picture keeps its width of 10
    // although Clear emptied it in the dialog.
    EXPECT_FALSE(RunImagePropertyDlg(nullptr, request));
    EXPECT_EQ(boxes, QStringList{LoadLangStr(PositionNotNumberString)});
    EXPECT_EQ(request.Picture.Width(), 10);
    EXPECT_EQ(request.Top, 2);

    testsupport::WhenShown<TImagePropertyDlg>([](TImagePropertyDlg* dlg) {
        dlg->StretchInRatioChk->setChecked(true);
        dlg->Edit1->setText(QStringLiteral("77"));
        dlg->OKBtn->click();
    });
    // A second run with OK copies the ratio flag and the new left value back. The picture is
    // unchanged because nothing was loaded.
    EXPECT_TRUE(RunImagePropertyDlg(nullptr, request));
    EXPECT_TRUE(request.StretchInRatio);
    EXPECT_EQ(request.Left, 77);
    EXPECT_EQ(request.Picture.Width(), 10);
}

TEST_F(ImageDlgTest, SaveWritesTheBitmapTheRightWayRound)
{
    const QString dir = testsupport::freshDir(QStringLiteral("save-picture"));
    const QString path = dir + QStringLiteral("/saved.bmp");
    {
        // An older file already sits at the target, so the save has to replace an existing file.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file");
    }
    TImagePropertyDlg dlg;
    const TPicture pic = picture(40, 25);
    dlg.Picture->Assign(&pic);
    dlg.SetPictureControls();
    TOpenDialogEx seen;
    // Replaces the save dialog: it records the filter, default extension and options it was given,
    // and answers with the target path.
    SetFileDialogHandler([&](TOpenDialogEx& d) {
        seen.Filter = d.Filter;
        seen.DefaultExt = d.DefaultExt;
        seen.Options = d.Options;
        EXPECT_TRUE(d.IsSave());
        d.FileName = path;
        return true;
    });
    dlg.SavePicBtn->click();
    EXPECT_EQ(seen.Filter, QStringLiteral("Windows Bitmaps(*.bmp)|*.bmp"));
    EXPECT_EQ(seen.DefaultExt, QStringLiteral("bmp"));
    EXPECT_TRUE(seen.Options & ofOverwritePrompt);
    TPicture back;
    back.LoadFromFile(path);
    ASSERT_EQ(back.Width(), 40);
    ASSERT_EQ(back.Height(), 25);
    // Compares the top-right and bottom-left pixels. The gradient gives these two corners
    // different colours, so a picture written upside down or mirrored would fail here.
    EXPECT_EQ(back.Graphic()->ToImage().pixel(39, 0), pic.Graphic()->ToImage().pixel(39, 0));
    EXPECT_EQ(back.Graphic()->ToImage().pixel(0, 24), pic.Graphic()->ToImage().pixel(0, 24));
    // Written beside and renamed: nothing else is left in the folder.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saved.bmp")});

    // A folder that takes no file: the old file stays as it was and the error is shown.
    testsupport::FolderLock lock(dir);
    // Runs only when the folder could be locked against writing. Then the new file must not appear
    // and exactly one message must be shown.
    if (lock.Ok()) {
        const QString other = dir + QStringLiteral("/new.bmp");
        SetFileDialogHandler([&](TOpenDialogEx& d) {
            d.FileName = other;
            return true;
        });
        dlg.SavePicBtn->click();
        EXPECT_FALSE(QFileInfo::exists(other));
        EXPECT_EQ(boxes.size(), 1);
    }
}

TEST_F(ImageDlgTest, LoadOpensThePreviewDialogAndTakesTheChosenFile)
{
    const QString dir = testsupport::freshDir(QStringLiteral("load-picture"));
    const QString file = dir + QStringLiteral("/grey.tif");
    ASSERT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("images/tiff_grey.tif")), file));
    TImagePropertyDlg dlg;
    // A file name already set makes the open dialog start in that file's directory.
    dlg.FileName = file; // loaded before: the dialog starts at it
    // Fires once Load's modal open dialog is running. It types the name into the item that casts
    // to a line edit and presses the dialog item with id 1.
    QTimer::singleShot(0, [&] {
        auto* open = dlg.findChild<TImageOpenFileDlg*>();
        ASSERT_NE(open, nullptr);
        ASSERT_NE(open->OpenDialog->FrameHandle(), nullptr);
        EXPECT_EQ(open->OpenDialog->GetDirectory(), dir);
        auto* edit = qobject_cast<QLineEdit*>(open->OpenDialog->DialogItem(1152));
        ASSERT_NE(edit, nullptr);
        edit->setText(QStringLiteral("grey.tif"));
        qobject_cast<QPushButton*>(open->OpenDialog->DialogItem(1))->click();
    });
    dlg.LoadBtn->click();
    EXPECT_EQ(dlg.FileName, file);
    EXPECT_FALSE(dlg.Picture->Empty());
    EXPECT_TRUE(dlg.EditBtn->isEnabled());
    // The open dialog must be gone once Load returns.
    EXPECT_EQ(dlg.findChild<TImageOpenFileDlg*>(), nullptr);
}

// OK takes the picture the preview read: the file is not read a second time (here it is
// damaged behind the preview's back, under the same time stamp, so a second read would fail).
TEST_F(ImageDlgTest, LoadTakesThePreviewedPictureWithoutReadingItAgain)
{
    const QString dir = testsupport::freshDir(QStringLiteral("load-previewed"));
    const QString file = dir + QStringLiteral("/grey.tif");
    ASSERT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("images/tiff_grey.tif")), file));
    TPicture original;
    original.LoadFromFile(file);
    {
        // The stored last directory and the preview switch decide where the open dialog starts and
        // whether it previews.
        TRegIniFile reg(ProductKey());
        reg.WriteString(BasicInfo(), QStringLiteral("ImageLastDir"), dir);
        reg.WriteBool(BasicInfo(), QStringLiteral("ImagePreview"), true);
    }
    TImagePropertyDlg dlg;
    QTimer::singleShot(0, [&] {
        auto* open = dlg.findChild<TImageOpenFileDlg*>();
        ASSERT_NE(open, nullptr);
        auto* edit = qobject_cast<QLineEdit*>(open->OpenDialog->DialogItem(1152));
        edit->setText(QStringLiteral("grey.tif"));
        // Waits until the preview has really decoded the file before damaging it.
        open->UpdatePreview();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !open->PreviewPicture->Empty(); },
                                    testsupport::kHostedDialogWaitMs));
        const QDateTime stamp = QFileInfo(file).lastModified();
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("II*\0no longer a picture");
        ASSERT_TRUE(damaged.flush());
        // Putting back the old time stamp means a check on the modification time cannot notice the
        // change; only reading the file again would fail.
        ASSERT_TRUE(damaged.setFileTime(stamp, QFileDevice::FileModificationTime));
        damaged.close();
        qobject_cast<QPushButton*>(open->OpenDialog->DialogItem(1))->click();
    });
    dlg.LoadBtn->click();
    // Any message here would mean the damaged file was read again.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dlg.FileName, file);
    EXPECT_EQ(dlg.Picture->Width(), original.Width());
    EXPECT_EQ(dlg.Picture->Height(), original.Height());
}

// A pattern typed in the name box of the picture dialogs (Load's open dialog with its preview,
// Save) and pressed with the dialog's button filters the list: the dialog stays, and no picture
// is loaded or written under the pattern's name.
TEST_F(ImageDlgTest, PatternsTypedInThePictureDialogsFilterTheirLists)
{
    const QString dir = testsupport::freshDir(QStringLiteral("picture-patterns"));
    ASSERT_TRUE(QFile::copy(testsupport::fixture(QStringLiteral("images/tiff_grey.tif")),
                            dir + QStringLiteral("/grey.tif")));
    // Empty files are enough, since the test only looks at the listing and never at the contents.
    for (const char* name : {"abc.bmp", "adc.bmp", "notes.txt"}) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Snapshot of the folder, compared after every run to prove that nothing was written or
    // renamed.
    const QStringList files = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    {
        TRegIniFile reg(ProductKey());
        reg.WriteString(BasicInfo(), QStringLiteral("ImageLastDir"), dir);
    }
    TImagePropertyDlg dlg;
    const TPicture pic = picture(5, 5);
    dlg.Picture->Assign(&pic);
    dlg.SetPictureControls();
    // Each typed pattern with the names its list must show. "*.TIF" still finds grey.tif, so the
    // match ignores case.
    const struct {
        const char* typed;
        QStringList listed;
    } patterns[] = {
        {"*", {"abc.bmp", "adc.bmp", "grey.tif", "notes.txt"}},
        {"*.TIF", {"grey.tif"}},
        {"a?c.bmp", {"abc.bmp", "adc.bmp"}},
    };
    // The same patterns go through Load's open dialog and through Save's dialog.
    for (QPushButton* button : {dlg.LoadBtn, dlg.SavePicBtn}) {
        for (const auto& p : patterns) {
            SCOPED_TRACE(button->objectName().toStdString() + " " + p.typed);
            const auto run = testsupport::RunFileDialogWithTypedName([button] { button->click(); }, dir,
                                                                     QString::fromLatin1(p.typed), p.listed);
            EXPECT_TRUE(run.Stayed);
            EXPECT_EQ(run.Listed, p.listed);
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(dlg.Picture->Width(), 5);
            // The file name stays empty after both buttons, so no pattern was ever taken as the
            // name of a file.
            EXPECT_TRUE(dlg.FileName.isEmpty());
            EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), files);
        }
    }
}

// A file that cannot be read is named in its message, and the picture stays as it was.
TEST_F(ImageDlgTest, ADamagedFileLoadedHereIsNamed)
{
    const QString dir = testsupport::freshDir(QStringLiteral("load-damaged"));
    const QString file = dir + QStringLiteral("/damaged.jpg");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The explicit length of 40 is needed because the literal holds a zero byte, which would
        // otherwise end the data early.
        f.write(QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00 then nothing a decoder can use", 40));
    }
    {
        TRegIniFile reg(ProductKey());
        reg.WriteString(BasicInfo(), QStringLiteral("ImageLastDir"), dir);
        // With the preview off, the file is read only when Open is pressed, so the failure comes
        // from that read.
        reg.WriteBool(BasicInfo(), QStringLiteral("ImagePreview"), false);
    }
    TImagePropertyDlg dlg;
    const TPicture pic = picture(5, 5);
    dlg.Picture->Assign(&pic);
    QTimer::singleShot(0, [&] {
        auto* open = dlg.findChild<TImageOpenFileDlg*>();
        ASSERT_NE(open, nullptr);
        qobject_cast<QLineEdit*>(open->OpenDialog->DialogItem(1152))->setText(QStringLiteral("damaged.jpg"));
        qobject_cast<QPushButton*>(open->OpenDialog->DialogItem(1))->click();
    });
    dlg.LoadBtn->click();
    // Exactly one message, and it carries the file name, not only a generic error.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.at(0).contains(QStringLiteral("damaged.jpg"))) << boxes.at(0).toStdString();
    EXPECT_EQ(dlg.Picture->Width(), 5);
    // A failed load keeps the old picture and does not remember the unreadable file.
    EXPECT_TRUE(dlg.FileName.isEmpty());
}

// A picture format on the clipboard that does not decode: Paste says so and changes nothing.
TEST_F(ImageDlgTest, PasteOfAnUnreadablePictureSaysWhy)
{
    TImagePropertyDlg dlg;
    const TPicture pic = picture(5, 5);
    dlg.Picture->Assign(&pic);
    // setMimeData takes ownership of data. The "image/png" type alone enables Paste even though
    // its bytes cannot be decoded.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), QByteArray("not a png at all"));
    QApplication::clipboard()->setMimeData(data);
    QCoreApplication::processEvents();
    ASSERT_TRUE(dlg.PasteBtn->isEnabled());
    dlg.PasteBtn->click();
    // The message is the clipboard-specific one, and the old 5-pixel-wide picture stays.
    EXPECT_EQ(boxes, QStringList{LoadLangStr(ClipboardPictureUnreadableString)});
    EXPECT_EQ(dlg.Picture->Width(), 5);
}

TEST_F(ImageDlgTest, EditCropsInThePictureEditor)
{
    TImagePropertyDlg dlg;
    const TPicture pic = picture(60, 40);
    dlg.Picture->Assign(&pic);
    dlg.SetPictureControls();
    // Any message box the editor raises during this test is answered Yes.
    recorder.answer = IDYES;
    testsupport::WhenShown<TImageEditorFrame>([](TImageEditorFrame* e) {
        e->SelectBtn->trigger();
        // Mouse points are in paint-box pixels, so picture point (30, 20) is scaled by the zoom.
        // Dragging from the origin to it selects 30 by 20, and Crop leaves exactly that size.
        const float z = e->Zoom;
        e->PaintBoxMouseDown(Qt::LeftButton, QPoint(0, 0));
        e->PaintBoxMouseMove(QPoint(int(30 * z), int(20 * z)));
        e->PaintBoxMouseUp(Qt::LeftButton, QPoint(int(30 * z), int(20 * z)));
        e->CropItem->trigger();
        e->ExitItem->trigger();
    });
    dlg.EditBtn->click();
    EXPECT_EQ(dlg.Picture->Width(), 30);
    EXPECT_EQ(dlg.Picture->Height(), 20);
}

TEST_F(ImageDlgTest, AcquireTakesTheScannedPicture)
{
    // The scan comes from a scanner backend made for tests; the expected width of 39 is that
    // backend's picture width.
    testsupport::SaneTestBackend backend(QStringLiteral("dlg-sane"));
    TImagePropertyDlg dlg;
    dlg.AcquireBtn->click();
    EXPECT_EQ(dlg.Picture->Width(), 39);
    // A scanned picture turns on Edit like any other picture and shows no message.
    EXPECT_TRUE(dlg.EditBtn->isEnabled());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ImageDlgTest, AcquireWithoutTheScannerLibrarySaysSoOnceAndChangesNothing)
{
    // Points the scanner library setting at a path that does not exist. The setting is removed
    // right after the click so that later tests load normally.
    qputenv("KORVANE_SANE_LIBRARY", "/nonexistent/libsane.so.1");
    TImagePropertyDlg dlg;
    const TPicture pic = picture(5, 5);
    dlg.Picture->Assign(&pic);
    dlg.AcquireBtn->click();
    qunsetenv("KORVANE_SANE_LIBRARY");
    // Exactly one message, naming the path that failed, and the picture stays at 5 pixels wide.
    EXPECT_EQ(boxes, QStringList{LoadLangStr(ScannerLibraryMissingString).arg("/nonexistent/libsane.so.1")});
    EXPECT_EQ(dlg.Picture->Width(), 5);
}
