/*
 * Checks the message-box layer in two ways. MessageSeam installs a handler through
 * SetMessageBoxHandler that records each MessageBoxCall and returns a chosen answer, so
 * MessageBox, MessageDlg, ShowMessage, ShowException and Guard can be checked for kind, text,
 * caption, flags and buttons without any window. The MessageBoxDefault tests clear the handler so
 * that a real QMessageBox comes up. WhenBoxShows then acts on that box once it shows, and fails
 * the test at a deadline. The handler is process-wide state, so each test sets or clears it before
 * relying on it, and MessageSeam clears it again in TearDown.
 */
#include <gtest/gtest.h>

#include "platform/application.h"
#include "platform/message_box_testing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

namespace {

// Acts on the real box once it shows. A box that never shows, or is still up at the deadline (far
// beyond a busy machine's), fails the test and is closed, so the call returns instead of waiting.
class WhenBoxShows : public QObject {
public:
    // Installs itself on the whole application so it sees the Show event of every widget,
    // including the box the call under test creates. The 60000 ms single-shot deadline starts at
    // once, so it counts from construction, not from when the box shows.
    explicit WhenBoxShows(std::function<void(QMessageBox*)> act) : m_act(std::move(act))
    {
        qApp->installEventFilter(this);
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, this, [this] { Expire(); });
        m_deadline.start(60000);
    }
    // Stops watching events once the helper leaves scope, so boxes in later tests are not acted
    // on.
    ~WhenBoxShows() override { qApp->removeEventFilter(this); }
    // Not copyable, because the connected deadline lambda and the installed filter both refer to
    // this object.
    WhenBoxShows(const WhenBoxShows&) = delete;
    WhenBoxShows& operator=(const WhenBoxShows&) = delete;

private:
    // Acts only on the first QMessageBox that receives a Show event, since m_shown keeps out later
    // boxes and repeated Show events. Returning false passes every event on to its target
    // unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !m_shown) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                m_shown = true;
                // Once the box's own loop runs.
                QTimer::singleShot(0, box, [this, box] { m_act(box); });
            }
        }
        return false;
    }
    // Runs when the deadline fires. It records a non-fatal failure saying whether a box ever
    // showed, then rejects every visible QMessageBox among the top-level widgets, so the blocking
    // call returns instead of hanging the test run.
    void Expire()
    {
        ADD_FAILURE() << (m_shown ? "the message box was still up" : "no message box showed");
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->done(QDialog::Rejected);
    }

    // The action to run on the shown box, called from the event loop after the Show event.
    std::function<void(QMessageBox*)> m_act;
    // Owned by the helper, so destroying the helper also stops the timer and no late Expire runs.
    QTimer m_deadline;
    // Set at the first box's Show event; it also picks the failure text in Expire.
    bool m_shown = false;
};

// Replaces the real dialog with a recorder: each box or dialog is appended to calls and answered
// with answer, which a test may change between calls.
class MessageSeam : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda captures this, so it must be removed before the fixture dies, which TearDown
        // does.
        SetMessageBoxHandler([this](const MessageBoxCall& c) {
            calls.push_back(c);
            return answer;
        });
    }
    // Passing nullptr brings the real dialog back. The MessageBoxDefault tests also pass it
    // themselves before they show anything.
    void TearDown() override { SetMessageBoxHandler(nullptr); }
    std::vector<MessageBoxCall> calls;
    int answer = IDYES;
};

// The handler's value comes back from MessageBox unchanged, and an explicit caption reaches the
// handler as given.
TEST_F(MessageSeam, BoxesReachTheHandlerWithTheirFlags)
{
    answer = IDNO;
    EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Save current job to file?"), QStringLiteral("Doc1"),
                         MB_YESNOCANCEL | MB_ICONQUESTION),
              IDNO);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, MessageBoxCall::Box);
    EXPECT_EQ(calls[0].text, QStringLiteral("Save current job to file?"));
    EXPECT_EQ(calls[0].caption, QStringLiteral("Doc1"));
    EXPECT_EQ(calls[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION);

    // Application->MessageBox is called below with an empty caption, and the handler must then see
    // this Title in its place.
    Application->Title = QStringLiteral("Korvane");
    answer = IDOK;
    EXPECT_EQ(Application->MessageBox(QStringLiteral("t"), QString(), MB_OK), IDOK);
    EXPECT_EQ(calls.back().caption, QStringLiteral("Korvane"));
}

// Each MessageDlg type maps to the nearest MB_ button and icon flags, with the English word for
// the type as caption. mtCustom gets no icon flag and takes the application's Title as caption.
TEST_F(MessageSeam, DialogsCarryTypeButtonsAndNearestBoxForm)
{
    struct Case { TMsgDlgType type; unsigned buttons; unsigned flags; const char* caption; };
    Application->Title = QStringLiteral("Korvane");
    const Case cases[] = {
        {mtInformation, mbOK, MB_OK | MB_ICONINFORMATION, "Information"},
        {mtConfirmation, mbYesNoCancel, MB_YESNOCANCEL | MB_ICONQUESTION, "Confirm"},
        {mtWarning, mbYes | mbNo, MB_YESNO | MB_ICONWARNING, "Warning"},
        {mtError, mbOKCancel, MB_OKCANCEL | MB_ICONERROR, "Error"},
        {mtCustom, mbOK, MB_OK, "Korvane"},
    };
    // One answer serves every case, so each call checks that the dialog result passes through,
    // besides what the handler saw.
    answer = mrOk;
    for (const Case& c : cases) {
        EXPECT_EQ(MessageDlg(QStringLiteral("x"), c.type, c.buttons), mrOk);
        EXPECT_EQ(calls.back().kind, MessageBoxCall::Dialog);
        EXPECT_EQ(calls.back().dlgType, c.type);
        EXPECT_EQ(calls.back().buttons, c.buttons);
        // The caption is streamed on failure to tell which case broke.
        EXPECT_EQ(calls.back().flags, c.flags) << c.caption;
        EXPECT_EQ(calls.back().caption, QString::fromLatin1(c.caption));
    }
    // ShowMessage must reach the handler with its text and a single OK button.
    ShowMessage(QStringLiteral("Can't find the Help file!"));
    EXPECT_EQ(calls.back().text, QStringLiteral("Can't find the Help file!"));
    EXPECT_EQ(calls.back().buttons, mbOK);
}

// ShowException reports through the same handler with kind Exception, the Title as caption, and OK
// with an error icon. A message without a final full stop gets one, while one that already has it
// is left alone.
TEST_F(MessageSeam, ExceptionsShownByTheApplicationObject)
{
    Application->Title = QStringLiteral("Korvane");
    Application->ShowException(EKorvaneError(QStringLiteral("Out of memory")));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, MessageBoxCall::Exception);
    EXPECT_EQ(calls[0].text, QStringLiteral("Out of memory."));
    EXPECT_EQ(calls[0].caption, QStringLiteral("Korvane"));
    EXPECT_EQ(calls[0].flags, MB_OK | MB_ICONERROR);

    Application->ShowException(std::runtime_error("Already ends."));
    EXPECT_EQ(calls.back().text, QStringLiteral("Already ends."));

    // Guard catches what its callable throws and shows it, and a later Guard runs normally. The
    // total of three is the two ShowException calls plus the one caught exception; the Guard that
    // does not throw adds nothing.
    bool after = false;
    Application->Guard([&] { throw EKorvaneError("Printer error"); });
    Application->Guard([&] { after = true; });
    EXPECT_TRUE(after);
    EXPECT_EQ(calls.back().text, QStringLiteral("Printer error."));
    EXPECT_EQ(calls.size(), 3u);
    // Message gives the text as constructed, without the full stop that showing adds, and keeps
    // non-ASCII letters.
    EXPECT_EQ(EKorvaneError(QStringLiteral("Größe")).Message(), QStringLiteral("Größe"));
}

// Without a handler the real dialog comes up, with the Windows buttons and results.
TEST(MessageBoxDefault, ShowsARealDialog)
{
    // Clears any handler another test may have left, so the real QMessageBox path runs.
    SetMessageBoxHandler(nullptr);
    QString seenText, seenTitle;
    int buttons = 0;
    bool onTop = false;
    // The action reads the box and then clicks No. The call must return IDNO, which shows the
    // button's result is turned back into the Windows code.
    const WhenBoxShows answer([&](QMessageBox* box) {
        // Ownerless boxes open over the splash window, which stays on top.
        onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        seenText = box->text();
        seenTitle = box->windowTitle();
        // Two buttons are expected for MB_YESNO, one each for Yes and No.
        buttons = static_cast<int>(box->buttons().size());
        if (QAbstractButton* button = box->button(QMessageBox::No))
            button->click();
    });
    EXPECT_EQ(MessageBox(nullptr, QStringLiteral("Stop printing job?"), QStringLiteral("Doc1"), MB_YESNO | MB_ICONQUESTION),
              IDNO);
    EXPECT_EQ(seenText, QStringLiteral("Stop printing job?"));
    EXPECT_EQ(seenTitle, QStringLiteral("Doc1"));
    EXPECT_EQ(buttons, 2);
    EXPECT_TRUE(onTop);
}

// The captions come from the interface language where one is set.
TEST_F(MessageSeam, CaptionsFromTheLanguage)
{
    // The loader gets the dialog type, and its result becomes the caption of the four standard
    // types.
    SetMessageCaptionLoader([](TMsgDlgType type) { return QStringLiteral("caption %1").arg(int(type)); });
    for (const TMsgDlgType type : {mtWarning, mtError, mtInformation, mtConfirmation}) {
        MessageDlg(QStringLiteral("x"), type, mbOK);
        EXPECT_EQ(calls.back().caption, QStringLiteral("caption %1").arg(int(type)));
    }
    Application->Title = QStringLiteral("Korvane");
    // mtCustom keeps the application's Title even while a loader is set.
    MessageDlg(QStringLiteral("x"), mtCustom, mbOK);
    EXPECT_EQ(calls.back().caption, QStringLiteral("Korvane"));
    // A language without the text falls back to English.
    SetMessageCaptionLoader([](TMsgDlgType) { return QString(); });
    MessageDlg(QStringLiteral("x"), mtConfirmation, mbOK);
    EXPECT_EQ(calls.back().caption, QStringLiteral("Confirm"));
    // Removes the loader so later tests see the English captions again.
    SetMessageCaptionLoader(nullptr);
}

// A box with a short text is still as wide as its title, so the title bar shows it whole.
TEST(MessageBoxDefault, AtLeastAsWideAsItsTitle)
{
    SetMessageBoxHandler(nullptr);
    const QString title = QStringLiteral("Korvane - a caption a good deal longer than its message");
    int width = 0, need = 0;
    const WhenBoxShows answer([&](QMessageBox* box) {
        width = box->width();
        // Measured with the box's own font, so the comparison holds whatever font the platform
        // gives.
        need = box->fontMetrics().horizontalAdvance(title);
        if (QAbstractButton* button = box->button(QMessageBox::Ok))
            button->click();
    });
    MessageBox(nullptr, QStringLiteral("x"), title, MB_OK);
    EXPECT_GT(need, 0);
    // The box may be wider than the title; the test only demands at least the title's width.
    EXPECT_GE(width, need);
}

// The owner going away while its box is up (the session ends) takes the box with it; the
// call comes back as cancelled instead of freeing the box a second time.
TEST(MessageBoxDefault, OwnerDestroyedWhileTheBoxIsUp)
{
    SetMessageBoxHandler(nullptr);
    // A QPointer turns null when the widget is deleted, which lets the test see the deletion and
    // makes the final delete do nothing.
    QPointer<QWidget> owner = new QWidget;
    {
        // Deleting the owner from inside the box's loop takes the box with it, and the call must
        // then come back as IDCANCEL.
        const WhenBoxShows answer([&](QMessageBox*) { delete owner; });
        EXPECT_EQ(MessageBox(owner, QStringLiteral("Save changes?"), QStringLiteral("Doc1"), MB_YESNO),
                  IDCANCEL);
    }
    EXPECT_TRUE(owner.isNull());
    delete owner;
}

} // namespace
