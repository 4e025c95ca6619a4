// The track-list dialog with a disc image as its drive and a CDDB server on loopback: the disc
// as the server sees it, the query and site rounds through the dialog's own buttons, failures
// that leave the buttons usable, the font size, the template, and closing while waiting.
#include "cddb_server.h"
#include "controls/font_combo_box.h"
#include "disc_images.h"
#include "discdata/cddb_list_dlg.h"
#include "discdata/network_error_text.h"
#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "platform/registry.h"
#include "asocket/script_server.h"
#include "support/dialog_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>

using cddbserver::Loopback;
using cddbserver::Script;
using cddbserver::TCddbServer;
using scriptserver::RunPendingEvents;
using scriptserver::WaitFor;

namespace {

// Picks row of the next chooser that opens; counts the choosers seen.
class ChooserAnswer {
public:
    // Polls every 5 ms for as long as the object lives, because the chooser is modal and runs its
    // own nested event loop that the test cannot step through; a tick that finds no active modal
    // widget named "Chooser" does nothing, so one object answers whichever choosers a round opens,
    // one after another.
    explicit ChooserAnswer(int row) : m_row(row)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* chooser = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!chooser || chooser->objectName() != QLatin1String("Chooser"))
                return;
            auto* list = chooser->findChild<QListWidget*>(QStringLiteral("ChooserList"));
            // Each capture is appended, so after a site round index 0 holds the server list and
            // the next entry the album list; items from every list run together in one list.
            captions << chooser->windowTitle();
            // What the dialog's status line says while the list is open.
            auto* owner = qobject_cast<TCDDBListDlg*>(chooser->parentWidget());
            // Read while the chooser is still open, so it records what the status line shows
            // during the choice; the entry is empty when the chooser's parent is not the dialog.
            statusLines << (owner ? owner->Panel1->text() : QString());
            // True when the chooser is at least as wide as its title drawn in the chooser's own
            // font.
            titleFits << (chooser->width() >=
                          chooser->fontMetrics().horizontalAdvance(chooser->windowTitle()));
            for (int i = 0; i < list->count(); ++i)
                items << list->item(i)->text();
            // Selecting the row and pressing Return takes the entry the way a user would.
            list->setCurrentRow(m_row);
            QTest::keyClick(list, Qt::Key_Return);
        });
        m_timer.start();
    }
    // Filled by the timer with one entry per chooser seen, except items, which gets one entry per
    // row of each list.
    QStringList captions, items, statusLines;
    QList<bool> titleFits;

private:
    int m_row;
    // Stops when the object goes, so no answer outlives the test that made it.
    QTimer m_timer;
};

// Each test starts from two disc images and a resolver that knows no host names, and TearDown puts
// back the process-wide settings the tests change.
class CDDBListDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter gives every test its own directory, so images from an earlier test never
        // show up in this one's drives.
        ++counter;
        const QString dir = testsupport::freshDir(QStringLiteral("cddbdlg-discs-%1").arg(counter));
        // Lengths are in frames at 75 per second: the album has a 03:00 and a 04:00 track flagged
        // true, and the data disc has one 60-second track flagged false.
        album = discimages::Make(dir, QStringLiteral("album"), {{true, 180 * 75}, {true, 240 * 75}});
        data = discimages::Make(dir, QStringLiteral("data"), {{false, 60 * 75}});
        // The data drive is listed first, so the first test shows the dialog passing over it to
        // the album.
        SetDrives({data, album});
        // No lookup asks a name server: a host name is unknown.
        SetASocketResolver(scriptserver::NoSuchHost);
    }
    void TearDown() override
    {
        // Resolver, drive list and template hook are process-wide; left set, they would carry into
        // the next test.
        SetASocketResolver(nullptr);
        qunsetenv("KORVANE_CD_DRIVES");
        TCDDBListDlg::SetTemplateQuery(nullptr);
    }
    static void SetDrives(const QStringList& drives)
    {
        // One colon-separated variable, in the order the drive box then lists the drives: index 0
        // is the first entry.
        qputenv("KORVANE_CD_DRIVES", drives.join(u':').toLocal8Bit());
    }
    static void SetServer(const QString& host)
    {
        // Stores the host the dialog's lookups connect to, in the product's settings under
        // BasicInfo.
        TRegIniFile(ProductKey()).WriteString(BasicInfo(), QStringLiteral("CDDBServer"), host);
    }
    // Splits on line feeds only; MemoText, by contrast, returns each line ended by CR LF.
    static QStringList Lines(const TCDDBListDlg& d) { return d.Memo->toPlainText().split(u'\n'); }

    QString album, data;
    static inline int counter = 0;
};

} // namespace

// With the data drive first the album is still chosen, and each line comes from the default
// template: number, empty name, time, which is why "01.  [03:00]" has two spaces.
TEST_F(CDDBListDlgTest, ChoosesTheFirstAudioDriveAndListsItsTracks)
{
    testsupport::MessageRecorder boxes;
    TCDDBListDlg dlg(nullptr);
    EXPECT_EQ(dlg.CDDriverComboBox->currentText(), album);
    EXPECT_EQ(Lines(dlg), (QStringList{QStringLiteral("01.  [03:00]"), QStringLiteral("02.  [04:00]")}));
    EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("Unknow"));
    EXPECT_TRUE(dlg.ConnectBtn->isEnabled());
    EXPECT_TRUE(boxes.texts.isEmpty());
    // The data disc has no audio: a message, and no lookup.
    dlg.CDDriverComboBox->setCurrentIndex(0);
    // The handler is called directly after the index is set; a disc without audio disables Connect
    // and empties the memo.
    dlg.CDDriverComboBoxChange();
    EXPECT_EQ(boxes.texts,
              QStringList{QStringLiteral("There is No Disk or one Disk with no Audio Track in this Driver")});
    EXPECT_FALSE(dlg.ConnectBtn->isEnabled());
    EXPECT_TRUE(dlg.Memo->toPlainText().isEmpty());
}

TEST_F(CDDBListDlgTest, NoAudioDriveAtStartSelectsNothingAndSaysNothing)
{
    // With only the data drive there is nothing to select: the index stays at -1 and, unlike
    // choosing that drive by hand, no message box appears.
    SetDrives({data});
    testsupport::MessageRecorder boxes;
    TCDDBListDlg dlg(nullptr);
    EXPECT_EQ(dlg.CDDriverComboBox->currentIndex(), -1);
    EXPECT_FALSE(dlg.ConnectBtn->isEnabled());
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(CDDBListDlgTest, QueryRoundSendsTheDiscAsTheServerKnowsIt)
{
    // Script{} is the server's default behaviour, which offers two matches; the answer takes row
    // 1, the second.
    TCddbServer server(Script{}, Loopback(41));
    ASSERT_TRUE(server.Ok());
    SetServer(QString::fromLatin1(Loopback(41)));
    testsupport::MessageRecorder boxes;
    TCDDBListDlg dlg(nullptr);
    ChooserAnswer answer(1);
    dlg.ConnectBtnClick();
    // Connect is disabled at once, before any network event has run.
    EXPECT_FALSE(dlg.ConnectBtn->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return dlg.Panel1->text() == QLatin1String("Success!"); }));
    ASSERT_TRUE(WaitFor([&] { return server.Done(); }));
    // Worked numbers: track 1 starts at frame 150, track 2 at 150 + 180*75 = 13650, and the disc
    // ends at 13650 + 240*75 = 31650 frames, 422 seconds. The CDDB disc id: start seconds 2 and
    // 182 give digit sums 2 + 11 = 13 = 0x0d, playing length 422 - 2 = 420 = 0x1a4, two tracks,
    // hence 0d01a402.
    EXPECT_EQ(server.Received(), QByteArray("CDDB HELLO unknow unknow Dovrin 2\r\n"
                                            "proto 6\r\n"
                                            "discid 2 150 13650 422\r\n"
                                            "cddb query 0d01a402 2 150 13650 422\r\n"
                                            "cddb read misc 0d01a402\r\n"
                                            "quit\r\n"));
    EXPECT_EQ(answer.captions, QStringList{QStringLiteral("Album List, Select one...")});
    EXPECT_EQ(answer.items.size(), 2);
    // The record's DTITLE is split at " / ": the artist goes to Edit2 and the album to Edit1.
    EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("Second Album"));
    EXPECT_EQ(dlg.Edit2->text(), QStringLiteral("Second Artist"));
    EXPECT_EQ(Lines(dlg),
              (QStringList{QStringLiteral("01. Opening [03:00]"), QStringLiteral("02. Closing [04:00]")}));
    EXPECT_TRUE(dlg.ConnectBtn->isEnabled());
    EXPECT_TRUE(dlg.OKBtn->isEnabled());
    EXPECT_TRUE(boxes.texts.isEmpty());
}

// The status line speaks of the disc in the drive: a lookup's "Success!" goes when that disc
// has gone or another drive is chosen.
TEST_F(CDDBListDlgTest, TheStatusLineLeavesADiscThatHasGone)
{
    // The first round only sets up a success to be cleared; row 0 is taken.
    TCddbServer server(Script{}, Loopback(44));
    ASSERT_TRUE(server.Ok());
    SetServer(QString::fromLatin1(Loopback(44)));
    testsupport::MessageRecorder boxes;
    TCDDBListDlg dlg(nullptr);
    ChooserAnswer answer(0);
    dlg.ConnectBtnClick();
    ASSERT_TRUE(WaitFor([&] { return dlg.Panel1->text() == QLatin1String("Success!"); }));
    ASSERT_TRUE(WaitFor([&] { return dlg.ConnectBtn->isEnabled(); }));

    // The image is taken away and Connect pressed again: no disc, and no success shown.
    const QString cue = album;
    // The bin file sits beside the cue sheet under the same base name; both are moved aside, but
    // only the cue rename is checked.
    const QString bin = QFileInfo(album).absolutePath() + QLatin1Char('/') +
                        QFileInfo(album).completeBaseName() + QStringLiteral(".bin");
    ASSERT_TRUE(QFile::rename(cue, cue + QStringLiteral(".gone")));
    QFile::rename(bin, bin + QStringLiteral(".gone"));
    // Connect with the image gone reports the missing audio and clears the earlier "Success!".
    dlg.ConnectBtnClick();
    EXPECT_EQ(boxes.texts,
              QStringList{QStringLiteral("There is No Disk or one Disk with no Audio Track in this Driver")});
    EXPECT_TRUE(dlg.Panel1->text().isEmpty()) << dlg.Panel1->text().toStdString();

    // Back, looked up again in a new dialog, then another drive chosen.
    ASSERT_TRUE(QFile::rename(cue + QStringLiteral(".gone"), cue));
    QFile::rename(bin + QStringLiteral(".gone"), bin);
    // A second server and a new dialog start the drive-change half of the test from a fresh
    // success.
    TCddbServer again(Script{}, Loopback(45));
    ASSERT_TRUE(again.Ok());
    SetServer(QString::fromLatin1(Loopback(45)));
    TCDDBListDlg next(nullptr);
    next.ConnectBtnClick();
    ASSERT_TRUE(WaitFor([&] { return next.Panel1->text() == QLatin1String("Success!"); }));
    ASSERT_TRUE(WaitFor([&] { return next.ConnectBtn->isEnabled(); }));
    // Choosing the data drive after a success clears the status line as well.
    next.CDDriverComboBox->setCurrentIndex(0);
    next.CDDriverComboBoxChange();
    EXPECT_TRUE(next.Panel1->text().isEmpty()) << next.Panel1->text().toStdString();
}

// The site round chooses the server the query goes to; in every shipped language the status
// line says what the round does, the server list open too.
TEST_F(CDDBListDlgTest, SiteRoundChoosesTheServerForTheQuery)
{
    // English first, then three more language ids; each pass builds its own servers and dialog, so
    // nothing carries from one language to the next.
    for (const unsigned language : {testsupport::kEnglishLanguage, 0x00010007u, 0x0001000Cu, 0x0001000Au}) {
        SCOPED_TRACE(language);
        // For English nothing is loaded, so only the other ids must report Loaded.
        const auto shown = testsupport::LanguageUnlessEnglish(language);
        ASSERT_TRUE(!shown || shown->Loaded());
        Script sites;
        // The list's first entry names the query server's own address, so taking row 0 sends the
        // query round to queryServer and not back to the site server.
        sites.sites = QByteArray("210 OK, site information follows\r\n") + Loopback(43) +
                      " cddbp 8880 N000.00 W000.00 Loopback\r\n"
                      "cddb.example cddbp 8880 N000.00 W000.00 Elsewhere\r\n.\r\n";
        TCddbServer siteServer(sites, Loopback(42));
        TCddbServer queryServer(Script{}, Loopback(43));
        ASSERT_TRUE(siteServer.Ok() && queryServer.Ok());
        // The configured host is the site server; the query server is reached only through the
        // list.
        SetServer(QString::fromLatin1(Loopback(42)));
        testsupport::MessageRecorder boxes;
        TCDDBListDlg dlg(nullptr);
        dlg.SelectSiteChk->setChecked(true);
        ChooserAnswer answer(0);
        dlg.ConnectBtnClick();
        // The status line is compared with the loaded language's text, not the English one.
        ASSERT_TRUE(WaitFor([&] { return dlg.Panel1->text() == LoadLangStr(LookupSuccessString); }));
        ASSERT_TRUE(WaitFor([&] { return siteServer.Done(); }));
        EXPECT_EQ(siteServer.Received(),
                  QByteArray("CDDB HELLO unknow unknow Dovrin 2\r\nproto 6\r\nSITES\r\nquit\r\n"));
        // Only the start of the query exchange is fixed; it proves the disc reached the server
        // chosen from the list.
        EXPECT_TRUE(queryServer.Received().startsWith(
            "CDDB HELLO unknow unknow Dovrin 2\r\nproto 6\r\ndiscid 2 150 13650 422\r\n"));
        // The first list is the servers'.
        EXPECT_EQ(answer.captions.value(0), LoadLangStr(SelectServerCaptionString));
        // The server list's rows come first in items, then the albums', hence mid(0, 2).
        EXPECT_EQ(answer.items.mid(0, 2),
                  (QStringList{QString::fromLatin1(Loopback(43)), QStringLiteral("cddb.example")}));
        EXPECT_EQ(answer.statusLines.value(0), LoadLangStr(ProcessSitesString));
    }
    // Run after the last language object has gone, these show the English texts are back in place.
    EXPECT_EQ(LoadLangStr(SelectServerCaptionString), QStringLiteral("Select One of CDDB Servers"));
    EXPECT_EQ(LoadLangStr(LookupSuccessString), QStringLiteral("Success!"));
}

// The chooser takes an entry as a list does: a click only selects it, so that the second click of
// a double click never lands in the dialog behind; a double click or Return takes it; Escape takes
// none, which for the album list ends the lookup without reading a record and for the server list
// asks no server.
TEST_F(CDDBListDlgTest, ChooserTakesAnEntryOnDoubleClickOrReturnAndNoneOnEscape)
{
    // Escape is tried twice: on the album list of a plain round, and on the server list of a site
    // round.
    enum TAnswer { Return, DoubleClick, Escape, EscapeServers };
    struct Case {
        const char* what;
        TAnswer answer;
        int port;
    } cases[] = {{"Return", Return, 71},
                 {"double click", DoubleClick, 72},
                 {"Escape on the albums", Escape, 73},
                 {"Escape on the servers", EscapeServers, 74}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script script;
        // Each case gets a one-site list naming its own server; the list is used only when the
        // site round is on.
        script.sites = QByteArray("210 OK, site information follows\r\n") + Loopback(c.port) +
                       " cddbp 8880 N000.00 W000.00 Loopback\r\n.\r\n";
        TCddbServer server(script, Loopback(c.port));
        ASSERT_TRUE(server.Ok());
        SetServer(QString::fromLatin1(Loopback(c.port)));
        testsupport::MessageRecorder boxes;
        TCDDBListDlg dlg(nullptr);
        // Only EscapeServers turns the site round on, so its first chooser is the server list; the
        // other cases open the album list directly.
        dlg.SelectSiteChk->setChecked(c.answer == EscapeServers);
        QList<bool> openAfterClick;
        QTimer user;
        user.setInterval(5);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* chooser = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!chooser || chooser->objectName() != QLatin1String("Chooser"))
                return;
            auto* list = chooser->findChild<QListWidget*>(QStringLiteral("ChooserList"));
            // The last row is clicked; on the album list that is the second of the two matches.
            const int row = list->count() - 1;
            const QPoint at = list->visualItemRect(list->item(row)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            // Recorded right after the single click: the chooser must still be open with the
            // clicked row current, and exactly one such entry means the chooser opened once.
            openAfterClick << (chooser->isVisible() && list->currentRow() == row);
            if (c.answer == Return)
                QTest::keyClick(list, Qt::Key_Return);
            else if (c.answer == DoubleClick)
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            else
                QTest::keyClick(list, Qt::Key_Escape);
        });
        user.start();
        dlg.ConnectBtnClick();
        // Waits until the user step has run and the round has ended with Connect usable again.
        ASSERT_TRUE(WaitFor([&] { return !openAfterClick.isEmpty() && dlg.ConnectBtn->isEnabled(); }));
        ASSERT_TRUE(WaitFor([&] { return server.Done(); }));
        user.stop();
        EXPECT_EQ(openAfterClick, QList<bool>{true});
        if (c.answer == Return || c.answer == DoubleClick) {
            ASSERT_TRUE(WaitFor([&] { return dlg.Panel1->text() == QLatin1String("Success!"); }));
            EXPECT_TRUE(server.Received().contains("cddb read misc 0d01a402\r\n"))
                << server.Received().toStdString();
            EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("Second Album"));
        } else {
            // Pending events run first, so that a late step of the round would show up in what the
            // server received.
            ASSERT_TRUE(RunPendingEvents());
            // Escape on the albums must stop before "cddb read"; Escape on the servers before any
            // "discid", since no query server was asked.
            EXPECT_FALSE(server.Received().contains(c.answer == Escape ? "cddb read" : "discid"))
                << server.Received().toStdString();
            EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("Unknow"));
            EXPECT_EQ(Lines(dlg),
                      (QStringList{QStringLiteral("01.  [03:00]"), QStringLiteral("02.  [04:00]")}));
            // OK stays usable after a round that ended without a choice.
            EXPECT_TRUE(dlg.OKBtn->isEnabled());
        }
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u',').toStdString();
    }
}

// A lookup belongs to the disc it was started for: another disc chosen while the server holds
// the record ends it, and nothing of it reaches the disc now shown; that disc's own lookup then
// runs as any other.
TEST_F(CDDBListDlgTest, AnotherDiscChosenDuringALookupEndsIt)
{
    // A second audio disc of 200 and 100 seconds, index 1 in the drive box.
    const QString other =
        discimages::Make(testsupport::freshDir(QStringLiteral("cddbdlg-other-%1").arg(counter)),
                         QStringLiteral("other"), {{true, 200 * 75}, {true, 100 * 75}});
    SetDrives({album, other});
    const char* address = Loopback(48);
    SetServer(QString::fromLatin1(address));
    testsupport::MessageRecorder boxes;
    TCDDBListDlg dlg(nullptr);
    ChooserAnswer answer(1);
    {
        Script script;
        // holdRead keeps the server from answering "cddb read" until ReleaseRead, so the drive
        // change lands while the record is outstanding.
        script.holdRead = true;
        TCddbServer server(script, address);
        ASSERT_TRUE(server.Ok());
        dlg.ConnectBtnClick();
        // "Querying..." together with ReadAsked means the request for the record has reached the
        // server.
        ASSERT_TRUE(WaitFor(
            [&] { return server.ReadAsked() && dlg.Panel1->text() == QLatin1String("Querying..."); }));
        dlg.CDDriverComboBox->setCurrentIndex(1);
        dlg.CDDriverComboBoxChange();
        // Changing disc closes the socket at once and leaves the dialog ready for a new lookup.
        EXPECT_EQ(dlg.CDDBSocket->State(), wsClosed);
        EXPECT_TRUE(dlg.Panel1->text().isEmpty());
        EXPECT_TRUE(dlg.ConnectBtn->isEnabled());
        EXPECT_TRUE(dlg.OKBtn->isEnabled());
        // The record is released only after the close, so a reply to a round that has already
        // ended must change nothing.
        server.ReleaseRead();
        ASSERT_TRUE(WaitFor([&] { return server.Done(); }));
    }
    // The server went at the end of the block; posted events are flushed so any leftover of the
    // ended round gets its chance to run before the memo is read.
    QCoreApplication::sendPostedEvents();
    // 200*75 and 100*75 frames show as 03:20 and 01:40, with empty names.
    EXPECT_EQ(Lines(dlg), (QStringList{QStringLiteral("01.  [03:20]"), QStringLiteral("02.  [01:40]")}));
    EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("Unknow"));
    EXPECT_EQ(dlg.Edit2->text(), QStringLiteral("Unknow"));

    Script script;
    script.read = "210 misc 0d01a402 CD database entry follows\r\nDTITLE=Other Artist / Other Album\r\n"
                  "TTITLE0=Long\r\nTTITLE1=Short\r\n.\r\n";
    TCddbServer server(script, address);
    ASSERT_TRUE(server.Ok());
    // The ChooserAnswer made above is still polling and answers this round's chooser too.
    dlg.ConnectBtnClick();
    ASSERT_TRUE(WaitFor([&] { return dlg.Panel1->text() == QLatin1String("Success!"); }));
    EXPECT_EQ(Lines(dlg),
              (QStringList{QStringLiteral("01. Long [03:20]"), QStringLiteral("02. Short [01:40]")}));
    EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("Other Album"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u',').toStdString();
    // Back on the first disc, the other disc's names are not its own.
    dlg.CDDriverComboBox->setCurrentIndex(0);
    dlg.CDDriverComboBoxChange();
    EXPECT_EQ(Lines(dlg), (QStringList{QStringLiteral("01.  [03:00]"), QStringLiteral("02.  [04:00]")}));
}

// OK is offered as soon as the server is asked; what it takes then is the disc as shown, and
// the round's late record changes nothing.
TEST_F(CDDBListDlgTest, OKDuringALookupTakesTheDiscAsShown)
{
    Script script;
    // The record is held so that OK can be pressed while the round still waits for it.
    script.holdRead = true;
    TCddbServer server(script, Loopback(49));
    ASSERT_TRUE(server.Ok());
    SetServer(QString::fromLatin1(Loopback(49)));
    testsupport::MessageRecorder boxes;
    TCDDBListDlg dlg(nullptr);
    dlg.show();
    ChooserAnswer answer(0);
    dlg.ConnectBtnClick();
    // OK and Cancel are usable straight after Connect; only Connect is not.
    EXPECT_TRUE(dlg.OKBtn->isEnabled());
    EXPECT_TRUE(dlg.CancelBtn->isEnabled());
    EXPECT_FALSE(dlg.ConnectBtn->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return server.ReadAsked(); }));
    EXPECT_TRUE(dlg.OKBtn->isEnabled());
    // OK ends the dialog with result 1 and closes the socket, leaving the round unfinished.
    dlg.OKBtnClick();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(dlg.CDDBSocket->State(), wsClosed);
    server.ReleaseRead();
    ASSERT_TRUE(WaitFor([&] { return server.Done(); }));
    // After the late reply and its posted events the memo still holds the unnamed lines, in CR LF
    // form.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(dlg.MemoText(), QStringLiteral("01.  [03:00]\r\n02.  [04:00]\r\n"));
    EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("Unknow"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u',').toStdString();
}

// The socket layer's error texts are numbered strings: English as the component has them, and
// translated in every shipped language.
TEST_F(CDDBListDlgTest, NetworkErrorsInTheUsersLanguage)
{
    QList<int> known;
    // Every code below 12000 is checked: with no language loaded, the dialog's text equals the
    // socket layer's own.
    for (int code = 0; code < 12000; ++code) {
        ASSERT_EQ(NetworkErrorText(code), ASocketErrorDesc(code)) << code;
        // A code counts as known when its text differs from code -1's; code 0 is kept whatever its
        // text.
        if (code == 0 || ASocketErrorDesc(code) != ASocketErrorDesc(-1))
            known << code;
    }
    EXPECT_EQ(known.size(), 51);
    // -1 is added so that the text for codes outside the known list must be translated too.
    known << -1;
    // Each language must give, for every known code, a non-empty text that differs from the
    // English one.
    for (const unsigned language : {0x00010007u, 0x0001000Cu, 0x0001000Au}) {
        testsupport::InterfaceLanguage interfaceLanguage(language);
        ASSERT_TRUE(interfaceLanguage.Loaded()) << language;
        for (const int code : known) {
            EXPECT_FALSE(NetworkErrorText(code).isEmpty()) << language << " " << code;
            EXPECT_NE(NetworkErrorText(code), ASocketErrorDesc(code)) << language << " " << code;
        }
    }
    // As the dialog tells it.
    testsupport::GermanLanguage german;
    ASSERT_TRUE(german.Loaded());
    // No server listens at Loopback(50), so the connection is refused and the German message names
    // code 10061.
    SetServer(QString::fromLatin1(Loopback(50)));
    testsupport::MessageRecorder boxes;
    TCDDBListDlg dlg(nullptr);
    dlg.ConnectBtnClick();
    ASSERT_TRUE(WaitFor([&] { return dlg.ConnectBtn->isEnabled() && !boxes.texts.isEmpty(); }));
    EXPECT_EQ(boxes.texts,
              QStringList{QStringLiteral("Netzwerkfehler: Code = 10061 (Verbindung abgelehnt)")});
}

// Lookups that fail: one message saying how, the status line left at it, and the buttons
// usable again.
struct DialogFailure {
    const char* name;
    const char* server; // the host setting
    bool siteRound;
    bool listening; // a server answers there
    // Adjusts the default script for the case; null leaves it as it is.
    std::function<void(Script&)> change;
    // Expected both as the only message box and as the status line's final text.
    const char* message;
};

// The parameter is an index into DialogFailures().
class CDDBListDlgFailureTest : public CDDBListDlgTest, public ::testing::WithParamInterface<int> {};

// Built afresh on every call: once for the range size, once per name, and once by each test for
// its own case.
static std::vector<DialogFailure> DialogFailures()
{
    // Cases with no listener point at a name the fixture's resolver rejects, or at a Loopback
    // number where nothing listens; in the others, the text before "<close>" is what the server
    // sends before the connection ends, as the expected message shows.
    return {
        {"Unresolvable", "no-such-host.invalid", false, false, nullptr,
         "Network error : code = 11001 (Host not found)"},
        {"Refused", Loopback(51), false, false, nullptr, "Network error : code = 10061 (Connection refused)"},
        {"EmptySiteList", Loopback(52), true, true,
         [](Script& s) { s.sites = "210 OK, site information follows\r\n.\r\n"; }, "CDDB No Found"},
        {"NoMatch", Loopback(53), false, true, [](Script& s) { s.query = "202 No match found.\r\n"; },
         "CDDB No Found"},
        {"BadGreeting", Loopback(54), false, true,
         [](Script& s) { s.greeting = "432 No connections allowed\r\n"; }, "CDDB Query Error"},
        {"Silent", Loopback(55), false, true, [](Script& s) { s.silent = true; },
         "Network error : code = 10060 (Connection timed out)"},
        {"SilentSiteRound", Loopback(56), true, true, [](Script& s) { s.silent = true; },
         "Network error : code = 10060 (Connection timed out)"},
        {"Trickling", Loopback(57), false, true, [](Script& s) { s.trickleMs = 2; },
         "Network error : code = 10060 (Connection timed out)"},
        {"ClosedInsideRecord", Loopback(58), false, true,
         [](Script& s) {
             s.query = "211 Found inexact matches\r\nrock 0d01a402 First Artist / First Album\r\n.\r\n";
             s.read = "210 rock 0d01a402 CD database entry follows\r\nDTITLE=First Art<close>";
         },
         "The connection ended before the lookup had a result."},
        {"ClosedInsideSiteList", Loopback(59), true, true,
         [](Script& s) { s.sites = "210 OK, site information follows\r\ncddb1.example cddbp<close>"; },
         "The connection ended before the lookup had a result."},
    };
}

TEST_P(CDDBListDlgFailureTest, ReportsAndEnablesTheButtonsAgain)
{
    const DialogFailure f = DialogFailures()[GetParam()];
    Script script;
    if (f.change)
        f.change(script);
    std::unique_ptr<TCddbServer> server;
    if (f.listening) {
        server = std::make_unique<TCddbServer>(script, f.server);
        ASSERT_TRUE(server->Ok());
    }
    SetServer(QString::fromLatin1(f.server));
    testsupport::MessageRecorder boxes;
    TCDDBListDlg dlg(nullptr);
    dlg.SelectSiteChk->setChecked(f.siteRound);
    // Both watchdog settings are shortened for the silent and trickling cases only, so those cases
    // end quickly.
    if (script.silent || script.trickleMs) {
        // Only a silent server waits for the watchdog; a slow reply is never taken for silence.
        dlg.CDDBSocket->Wait()->SetInterval(10);
        dlg.CDDBSocket->SetTimeout(20);
    }
    ChooserAnswer answer(0);
    dlg.ConnectBtnClick();
    // Connect usable again and a message shown together mark the end of the failed round.
    ASSERT_TRUE(WaitFor([&] { return dlg.ConnectBtn->isEnabled() && !boxes.texts.isEmpty(); })) << f.name;
    // Pending events are drained so that a second message, if the round raised one, would be
    // counted.
    ASSERT_TRUE(RunPendingEvents());
    EXPECT_EQ(boxes.texts, QStringList{QString::fromUtf8(f.message)}) << f.name;
    EXPECT_EQ(dlg.Panel1->text(), QString::fromUtf8(f.message)) << f.name;
    EXPECT_TRUE(dlg.OKBtn->isEnabled()) << f.name;
    // No chooser opens in any failure case, not even for the single inexact match.
    EXPECT_TRUE(answer.captions.isEmpty()) << f.name;
    // A failed site round must not go on to a query.
    if (server && f.siteRound) {
        EXPECT_FALSE(server->Received().contains("discid")) << f.name;
    }
    // Every failure leaves the socket closed.
    EXPECT_EQ(dlg.CDDBSocket->State(), wsClosed) << f.name;
}

// One instance per case index, named after the case's name field, so the failing case shows in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Lookups, CDDBListDlgFailureTest, ::testing::Range(0, int(DialogFailures().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(DialogFailures()[i.param].name);
                         });

TEST_F(CDDBListDlgTest, ClosingWhileWaitingForTheSiteListEndsTheWait)
{
    Script script;
    // A silent server keeps the site round waiting until the cancel arrives.
    script.silent = true;
    TCddbServer server(script, Loopback(44));
    ASSERT_TRUE(server.Ok());
    SetServer(QString::fromLatin1(Loopback(44)));
    // Every message box is answered Yes, so the question about losing data lets the dialog close.
    testsupport::MessageRecorder boxes(IDYES);
    TCDDBListDlg dlg(nullptr);
    dlg.SelectSiteChk->setChecked(true);
    dlg.show();
    // Queued before Connect; it can only fire from the event loop the waiting round runs, which
    // the checks below prove, since ConnectBtnClick returns only after the cancel has ended the
    // dialog.
    QTimer::singleShot(50, &dlg, [&] { dlg.CancelBtnClick(); });
    dlg.ConnectBtnClick();
    // Result 2 is what a confirmed Cancel gives, as in CancelAsksWhileTracksAreListed.
    EXPECT_EQ(dlg.result(), 2);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("File List Data will be lost!\nContinute exit?")});
    EXPECT_EQ(dlg.CDDBSocket->State(), wsClosed);
}

// The owner may go while a list of matches or servers is open: the dialog and its client go
// with it, and nothing they left behind runs on.
TEST_F(CDDBListDlgTest, OwnerGoingWhileAListIsOpen)
{
    // Once with the album list as the open chooser, once with the server list.
    for (const bool siteRound : {false, true}) {
        const char* address = Loopback(siteRound ? 46 : 45);
        TCddbServer server(Script{}, address);
        ASSERT_TRUE(server.Ok());
        SetServer(QString::fromLatin1(address));
        testsupport::MessageRecorder boxes;
        // Both are held by QPointer, which turns null when its object is deleted; the dialog is
        // created as a child of owner.
        QPointer<QWidget> owner = new QWidget;
        QPointer<TCDDBListDlg> dlg = new TCDDBListDlg(owner);
        dlg->SelectSiteChk->setChecked(siteRound);
        QStringList captions;
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* chooser = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The owner check makes the deletion happen only once; the caption records which list
            // was open at that moment.
            if (owner && chooser && chooser->objectName() == QLatin1String("Chooser")) {
                captions << chooser->windowTitle();
                // Deleting the owner from inside the chooser's event loop deletes the dialog along
                // with it, as its child.
                delete owner.data();
            }
        });
        closer.start();
        dlg->ConnectBtnClick();
        // The dialog pointer turning null shows the dialog went with its owner.
        ASSERT_TRUE(WaitFor([&] { return !dlg; })) << siteRound;
        closer.stop();
        EXPECT_EQ(captions, QStringList{siteRound ? QStringLiteral("Select One of CDDB Servers")
                                                  : QStringLiteral("Album List, Select one...")});
        // Running whatever is left afterwards must raise no message box.
        ASSERT_TRUE(RunPendingEvents());
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u',').toStdString();
    }
}

TEST_F(CDDBListDlgTest, CancelAsksWhileTracksAreListed)
{
    // No first: the question is asked because tracks are listed, and No keeps the dialog open.
    testsupport::MessageRecorder boxes(IDNO);
    TCDDBListDlg dlg(nullptr);
    dlg.show();
    dlg.CancelBtnClick();
    EXPECT_TRUE(dlg.isVisible());
    // The recorder's answer can change between calls; Yes closes the dialog with result 2.
    boxes.answer = IDYES;
    dlg.CancelBtnClick();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 2);
}

TEST_F(CDDBListDlgTest, NonNumericFontSizeIsRefused)
{
    testsupport::MessageRecorder boxes;
    TCDDBListDlg dlg(nullptr);
    dlg.show();
    // Letters, empty text, trailing letters, zero and a negative size are each refused at OK with
    // one message, and the dialog stays open.
    for (const char* text : {"abc", "", "12x", "0", "-3"}) {
        dlg.FontSize->SetText(QString::fromLatin1(text));
        // Called with the size box as the sender, as when its text changes.
        dlg.FontNameChange(dlg.FontSize);
        dlg.OKBtnClick();
        EXPECT_TRUE(dlg.isVisible()) << text;
    }
    EXPECT_EQ(boxes.texts.size(), 5);
    dlg.FontSize->SetText(QStringLiteral("12"));
    dlg.FontNameChange(dlg.FontSize);
    // A valid size is applied to the memo's font.
    EXPECT_EQ(dlg.Memo->font().pointSize(), 12);
    dlg.OKBtnClick();
    EXPECT_EQ(dlg.result(), 1);
    TRegIniFile ini(ProductKey());
    // After OK the product settings hold CDDB_Chk1 as true.
    EXPECT_TRUE(ini.ReadBool(BasicInfo(), QStringLiteral("CDDB_Chk1"), false));
}

TEST_F(CDDBListDlgTest, TemplateIsAskedStoredAndUsed)
{
    testsupport::MessageRecorder boxes;
    TCDDBListDlg dlg(nullptr);
    // The hook stands in for the template input box: it receives the current template, replaces it
    // and returns true to accept the new one.
    TCDDBListDlg::SetTemplateQuery([](QString& text) {
        EXPECT_EQ(text, QStringLiteral("&n. &s [&t]"));
        // Worked: "&t - &n &s&s" with time 03:00, number 01 and an empty name gives "03:00 - 01 ";
        // the space before &s stays.
        text = QStringLiteral("&t - &n &s&s");
        return true;
    });
    dlg.CustomizeTrackInfoChk->setChecked(true);
    dlg.CustomizeTrackInfoChkClick();
    EXPECT_EQ(Lines(dlg), (QStringList{QStringLiteral("03:00 - 01 "), QStringLiteral("04:00 - 02 ")}));
    // The accepted template is stored under CDDB_Chk3_Flag.
    EXPECT_EQ(TRegIniFile(ProductKey()).ReadString(BasicInfo(), QStringLiteral("CDDB_Chk3_Flag"), QString()),
              QStringLiteral("&t - &n &s&s"));
    // Unchecking goes back to the default "&n. &s [&t]" lines.
    dlg.CustomizeTrackInfoChk->setChecked(false);
    dlg.CustomizeTrackInfoChkClick();
    EXPECT_EQ(Lines(dlg).value(0), QStringLiteral("01.  [03:00]"));
    EXPECT_EQ(dlg.MemoText(), QStringLiteral("01.  [03:00]\r\n02.  [04:00]\r\n"));
}

// Names in every alphabet, from a server at protocol level 6 and from one that stays at its own
// level and ISO 8859-1; a record that leaves a name out, and names holding the template's fields.
TEST_F(CDDBListDlgTest, RecordsInEitherEncodingReachTheLinesWhole)
{
    const struct {
        const char* name;
        // A 201 reply means level 6 and UTF-8 names; the 501 reply keeps the server at its own
        // level, whose record is read as ISO 8859-1.
        QByteArray proto, record;
        QString artist, title;
        QStringList lines;
    } cases[] = {
        {"UTF-8",
         "201 OK, CDDB protocol level now: 6\r\n",
         "DTITLE=Stra\xc3\x9f"
         "e / \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n"
         "TTITLE0=\xe6\x97\xa5\xe6\x9c\xac\r\nTTITLE1=Stra\xc3\x9f"
         "e\r\n",
         QStringLiteral("Straße"),
         QStringLiteral("Привет"),
         {QStringLiteral("01. 日本 [03:00]"), QStringLiteral("02. Straße [04:00]")}},
        {"Latin-1",
         "501 Illegal protocol level.\r\n",
         "DTITLE=Stra\xdf"
         "e / Caf\xe9\r\nTTITLE0=\xc6sop\r\nTTITLE1=Na\xefve\r\n",
         QStringLiteral("Straße"),
         QStringLiteral("Café"),
         {QStringLiteral("01. Æsop [03:00]"), QStringLiteral("02. Naïve [04:00]")}},
        {"LastNameMissing",
         "201 OK, CDDB protocol level now: 6\r\n",
         "DTITLE=A / B\r\nTTITLE0=Only\r\n",
         QStringLiteral("A"),
         QStringLiteral("B"),
         {QStringLiteral("01. Only [03:00]"), QStringLiteral("02.  [04:00]")}},
        {"FieldsInNames",
         "201 OK, CDDB protocol level now: 6\r\n",
         "DTITLE=A / B\r\nTTITLE0=Five & Six &t &s\r\nTTITLE1=&n&&n\r\n",
         QStringLiteral("A"),
         QStringLiteral("B"),
         {QStringLiteral("01. Five & Six &t &s [03:00]"), QStringLiteral("02. &n&&n [04:00]")}},
    };
    // Each case takes the next Loopback number from 70 upward; n is advanced inside the first
    // call, hence n - 1 when the host is written.
    int n = 0;
    for (const auto& c : cases) {
        Script script;
        script.proto = c.proto;
        // The record lines get a read reply header and the closing dot line.
        script.read = "210 misc 0d01a402 CD database entry follows\r\n" + c.record + ".\r\n";
        TCddbServer server(script, Loopback(70 + n++));
        ASSERT_TRUE(server.Ok());
        SetServer(QString::fromLatin1(Loopback(70 + n - 1)));
        testsupport::MessageRecorder boxes;
        TCDDBListDlg dlg(nullptr);
        ChooserAnswer answer(0);
        dlg.ConnectBtnClick();
        ASSERT_TRUE(WaitFor([&] { return dlg.Panel1->text() == QLatin1String("Success!"); })) << c.name;
        EXPECT_EQ(dlg.Edit2->text(), c.artist) << c.name;
        EXPECT_EQ(dlg.Edit1->text(), c.title) << c.name;
        // A missing TTITLE leaves that line's name empty, and "&" sequences inside names are not
        // replaced as template fields.
        EXPECT_EQ(Lines(dlg), c.lines) << c.name;
        EXPECT_TRUE(boxes.texts.isEmpty()) << c.name;
    }
}

// In every shipped language the font box shows the form's font name whole, and the form keeps
// its controls inside (the captions are checked for every dialog by the translated layouts).
TEST_F(CDDBListDlgTest, FontNameShowsWholeInEveryLanguage)
{
    for (const unsigned language : {0x00010007u, 0x0001000Cu, 0x0001000Au}) {
        testsupport::InterfaceLanguage interfaceLanguage(language);
        ASSERT_TRUE(interfaceLanguage.Loaded()) << language;
        testsupport::MessageRecorder boxes;
        TCDDBListDlg dlg(nullptr);
        // The form's font name is the same in every language.
        EXPECT_EQ(dlg.FontName->currentText(), QStringLiteral("Times New Roman"));
        QStyleOptionComboBox option;
        option.initFrom(dlg.FontName);
        // The width the style needs for a combo box showing the current text; the box must be at
        // least that wide.
        const QSize text(dlg.FontName->fontMetrics().horizontalAdvance(dlg.FontName->currentText()),
                         dlg.FontName->height());
        EXPECT_GE(
            dlg.FontName->width(),
            dlg.FontName->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, dlg.FontName).width())
            << language;
        // Label5 must start to the right of the font box, so the two never overlap.
        EXPECT_GT(dlg.Label5->x(), dlg.FontName->geometry().right()) << language;
        testsupport::ExpectChildrenInside(&dlg);
        // Every caption of the font row in the language, the font's own too.
        EXPECT_EQ(dlg.Label4->text(), LoadLangStr(FontNameLabelString)) << language;
        // Label4 must show the translated caption, not the built-in one.
        EXPECT_NE(dlg.Label4->text(), BuiltinString(FontNameLabelString)) << language;
    }
}

// The list of albums is as wide as its title in every language.
TEST_F(CDDBListDlgTest, ChooserShowsItsWholeTitle)
{
    testsupport::GermanLanguage german;
    // The chooser's caption is checked in German.
    ASSERT_TRUE(german.Loaded());
    TCddbServer server(Script{}, Loopback(47));
    ASSERT_TRUE(server.Ok());
    SetServer(QString::fromLatin1(Loopback(47)));
    testsupport::MessageRecorder boxes;
    TCDDBListDlg dlg(nullptr);
    ChooserAnswer answer(0);
    dlg.ConnectBtnClick();
    // Ends once a chooser has been seen and the round has finished.
    ASSERT_TRUE(WaitFor([&] { return !answer.captions.isEmpty() && dlg.ConnectBtn->isEnabled(); }));
    EXPECT_EQ(answer.captions, QStringList{LoadLangStr(SelectAlbumCaptionString)});
    EXPECT_EQ(answer.titleFits, QList<bool>{true});
}

// The template's prompt names the fields with their ampersands: the box's label, which takes
// mnemonics, gets them doubled.
TEST_F(CDDBListDlgTest, TemplatePromptShowsTheFieldsWhole)
{
    testsupport::MessageRecorder boxes;
    TCDDBListDlg dlg(nullptr);
    QString prompt;
    // No template hook is set here, so the real input box opens; this runs once its event loop is
    // up, takes the last non-empty label as the prompt and rejects the box.
    QTimer::singleShot(0, [&] {
        auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(input, nullptr);
        for (QLabel* l : input->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                prompt = l->text();
        input->reject();
    });
    dlg.CustomizeTrackInfoChk->setChecked(true);
    dlg.CustomizeTrackInfoChkClick();
    // Each "&" is doubled so the label shows a literal ampersand rather than marking a mnemonic.
    EXPECT_EQ(prompt, QStringLiteral("Track No:&&n ,Track Name:&&s ,Track Time:&&t"));
}
