// Vertical list view: its item events and their order, and editing a caption in place (the
// user's click and F2 that start it, refusals, Enter, Escape, leaving, scrolling, the editor's
// place and keys, no mouse-down while editing, a list its own handler frees).
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bars/sb_list_view.h"

namespace {

// Turns a TItemChange into the word the log uses: ctText gives "text", ctImage gives "image", and
// every other value, ctState included, gives "state".
std::string Name(TItemChange change)
{
    return change == ctText ? "text" : change == ctImage ? "image" : "state";
}

// A shown list of captioned items whose events are written to a log, by item index.
struct LoggedList {
    // Parent of the list and the owner of it, so destroying the fixture destroys the list too,
    // unless a test has already deleted the list itself.
    QWidget window;
    // Owned by window, not by the fixture; a test that deletes the list must not use this pointer
    // afterwards, which is why the freeing tests look at the list through a QPointer.
    TSBVertListView* list;
    // Each handler appends one line, naming items by their index at the moment the event fires, so
    // a whole sequence of events can be compared in one EXPECT_EQ.
    std::vector<std::string> log;
    // Copied into OnChanging's allow flag, so a test can refuse every selection or caption change
    // while it is false.
    bool allowChange = true;
    // Copied into OnEditing's allow flag, so a test can refuse an edit before the editor opens.
    bool allowEdit = true;
    // Tested with isEmpty, so the empty default means the text is left alone; OnEdited here can
    // never replace the text with an empty caption.
    QString editedTo; // what OnEdited makes of the text, when not empty

    // Items are captioned "Item 0", "Item 1" and so on, so the editor's first text is known; the
    // window is 20 pixels wider than the list, which leaves a free strip at x 200 for the extra
    // controls some tests add to take the focus.
    explicit LoggedList(int items, int width = 200, int height = 300)
    {
        window.resize(width + 20, height);
        list = new TSBVertListView(&window);
        list->setGeometry(0, 0, width, height);
        for (int i = 0; i < items; ++i)
            list->Add()->Caption = QStringLiteral("Item %1").arg(i);
        // The window is shown and made active before any handler is set, so showing it logs
        // nothing; the active window is needed for the focus moves that start and end edits.
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Looks up the index when the event fires, so a deletion logs the index the item had just
        // before it left.
        const auto at = [this](TSBVertListItem* item) { return std::to_string(list->IndexOf(item)); };
        // The handlers copy at and reach the fixture through this; the fixture outlives the list,
        // whose parent window is one of its members.
        list->OnInsert = [=, this](QObject*, TSBVertListItem* item) { log.push_back("insert " + at(item)); };
        list->OnDeletion = [=, this](QObject*, TSBVertListItem* item) {
            // The count is logged as well, so the log shows whether the item is still counted
            // while its deletion is reported: deleting item 1 of four logs "deletion 1 of 4".
            log.push_back("deletion " + at(item) + " of " + std::to_string(list->Count()));
        };
        // Logs the question and answers it: the allow flag it sets is what the list goes by.
        list->OnChanging = [=, this](QObject*, TSBVertListItem* item, TItemChange change, bool& allow) {
            log.push_back("changing " + at(item) + " " + Name(change));
            allow = allowChange;
        };
        list->OnChange = [=, this](QObject*, TSBVertListItem* item, TItemChange change) {
            log.push_back("change " + at(item) + " " + Name(change));
        };
        list->OnSelectItem = [=, this](QObject*, TSBVertListItem* item, bool selected) {
            log.push_back("select " + at(item) + (selected ? " on" : " off"));
        };
        list->OnButtonClick = [=, this](QObject*, TSBVertListItem* item) {
            log.push_back("click " + at(item));
        };
        // Only the button is logged, not the item or the point; every button other than the left
        // one logs as "right mousedown".
        list->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
            log.push_back(button == Qt::LeftButton ? "mousedown" : "right mousedown");
        };
        list->OnEditing = [=, this](QObject*, TSBVertListItem* item, bool& allow) {
            log.push_back("editing " + at(item));
            allow = allowEdit;
        };
        // Logs the text the editor hands over, then may replace it; the list takes whatever s
        // holds on return as the new caption, which is how "Outbox" becomes "Sent" below.
        list->OnEdited = [=, this](QObject*, TSBVertListItem* item, QString& s) {
            log.push_back("edited " + at(item) + " " + s.toStdString());
            if (!editedTo.isEmpty())
                s = editedTo;
        };
    }
    TSBVertListItem* Item(int i) const { return list->Item(i); }
    // A point 3 pixels inside the item's icon rectangle: it hits the item but not its caption, so
    // a click there selects without starting a caption edit.
    QPoint On(int i) const
    {
        const TRect icon = list->IconRect(Item(i));
        return QPoint(icon.Left + 3, icon.Top + 3);
    }
    // Calls the list's press and release handlers directly; nothing goes through the event loop,
    // and the focus does not move first, unlike UserClick.
    void Click(int i, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint p = On(i);
        list->MouseDown(button, Qt::NoModifier, p.x(), p.y());
        list->MouseUp(button, p.x(), p.y());
    }
    // A click through the application, which gives the list the focus before its press.
    void UserClick(int i, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(list, button, Qt::NoModifier, On(i));
    }
    // The list's in-place editor is a QPlainTextEdit, so a long caption can wrap over several
    // lines while it is edited.
    QPlainTextEdit* Editor() const { return list->EditControl(); }
    // A click as the application delivers it (the focus first, then the press), to a list that
    // its press may free: what follows goes only to a list still there.
    void FreeingClick(int i, Qt::MouseButton button = Qt::LeftButton)
    {
        // alive goes null as soon as the list is deleted, so it is checked before each event sent
        // to the list.
        QPointer<TSBVertListView> alive(list);
        const QPoint p = On(i);
        // The focus comes first, as on a real press; this focus move alone can end an edit and so
        // run the handler that frees the list, hence the check at the top of the loop even before
        // the press.
        list->setFocus(Qt::MouseFocusReason);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            if (!alive)
                return;
            // The press carries the button as held and the release carries none, as the
            // application reports them.
            QMouseEvent e(type, QPointF(p), list->mapToGlobal(QPointF(p)), button,
                          type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(list, &e);
        }
    }
};

using Log = std::vector<std::string>;

} // namespace

TEST(SBVertListEvents, InsertDeleteAndSelectionInTheirOrder)
{
    // The window and its list are shown and the handlers set before this point, so the log starts
    // empty.
    LoggedList f(3);
    f.list->Add()->Caption = QStringLiteral("Item 3");
    EXPECT_EQ(f.log, Log{"insert 3"}) << "told once the item is in the list";

    f.log.clear();
    // From no selection: mouse-down first, then the state change is asked, made and reported as a
    // selection, and the click comes last.
    f.Click(1);
    EXPECT_EQ(f.log, (Log{"mousedown", "changing 1 state", "change 1 state", "select 1 on", "click 1"}));
    f.log.clear();
    f.Click(2);
    EXPECT_EQ(f.log, (Log{"mousedown", "changing 1 state", "change 1 state", "select 1 off",
                          "changing 2 state", "change 2 state", "select 2 on", "click 2"}))
        << "the old item leaves the selection first";

    // A refused change changes nothing.
    f.log.clear();
    // With changes refused only the old item 2 is asked; the refusal stops the whole move, so item
    // 0 is never asked and item 2 stays selected.
    f.allowChange = false;
    f.list->SetSelectedItem(f.Item(0));
    EXPECT_EQ(f.log, Log{"changing 2 state"});
    EXPECT_EQ(f.list->GetSelectedItem(), f.Item(2));
    f.allowChange = true;

    f.log.clear();
    // Four items at this point, so the deletion logs "1 of 4".
    f.list->Delete(1);
    EXPECT_EQ(f.log, Log{"deletion 1 of 4"}) << "told while the item is still there";
    EXPECT_EQ(f.list->Count(), 3);
    f.log.clear();
    // Clear removes items from the last one down: each deletion logs the item's index and the
    // count before it goes, 2 of 3, then 1 of 2, then 0 of 1.
    f.list->Clear();
    EXPECT_EQ(f.log, (Log{"deletion 2 of 3", "deletion 1 of 2", "deletion 0 of 1"}));
}

TEST(SBVertListEdit, ReadOnlyAndOnEditingRefuse)
{
    LoggedList f(3);
    // In read-only mode EditCaption returns false before any handler runs.
    f.list->SetReadOnly(true);
    EXPECT_FALSE(f.Item(1)->EditCaption());
    EXPECT_TRUE(f.log.empty()) << "a read-only list asks nothing";
    f.list->SetReadOnly(false);
    // With edits refused, EditCaption still selects the item first (changing, change, select) and
    // only then asks OnEditing, whose refusal leaves no editor open.
    f.allowEdit = false;
    EXPECT_FALSE(f.list->EditCaption(f.Item(1)));
    EXPECT_FALSE(f.list->IsEditing());
    EXPECT_EQ(f.log, (Log{"changing 1 state", "change 1 state", "select 1 on", "editing 1"}))
        << "the item is selected for the edit, without its click";
}

TEST(SBVertListEdit, EnterTakesTheTextEscapeDropsIt)
{
    LoggedList f(3);
    // The editor opens visible, with the focus and the whole caption selected, so typed text
    // replaces the caption.
    ASSERT_TRUE(f.Item(1)->EditCaption());
    QPlainTextEdit* editor = f.Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Item 1"));
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("Item 1")) << "all of it selected";
    QTest::keyClicks(editor, QStringLiteral("Drafts"));
    f.log.clear();
    // Enter hands the text to OnEdited first, then asks for and makes the text change like any
    // other change, and gives the focus back to the list.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(f.list->IsEditing());
    EXPECT_EQ(f.Item(1)->Caption, QStringLiteral("Drafts"));
    EXPECT_EQ(f.log, (Log{"edited 1 Drafts", "changing 1 text", "change 1 text"}));
    EXPECT_TRUE(f.list->hasFocus()) << "the list has the focus back";

    // The handler may change the text; Escape drops it.
    f.editedTo = QStringLiteral("Sent");
    // editedTo is set, so the typed "Outbox" is turned into "Sent" by the handler before it
    // becomes the caption.
    ASSERT_TRUE(f.Item(1)->EditCaption());
    QTest::keyClicks(f.Editor(), QStringLiteral("Outbox"));
    QTest::keyClick(f.Editor(), Qt::Key_Return);
    EXPECT_EQ(f.Item(1)->Caption, QStringLiteral("Sent"));
    f.log.clear();
    // Escape drops "Trash": only OnEditing ran, OnEdited and the change events did not.
    ASSERT_TRUE(f.Item(1)->EditCaption());
    QTest::keyClicks(f.Editor(), QStringLiteral("Trash"));
    QTest::keyClick(f.Editor(), Qt::Key_Escape);
    EXPECT_FALSE(f.list->IsEditing());
    EXPECT_EQ(f.Item(1)->Caption, QStringLiteral("Sent"));
    EXPECT_EQ(f.log, Log{"editing 1"});

    // A refused caption change keeps the old one; the same text changes nothing.
    f.editedTo.clear();
    // OnEdited still runs, but the refused text change keeps "Sent"; the keypad Enter key ends the
    // edit as Return does.
    f.allowChange = false;
    ASSERT_TRUE(f.Item(1)->EditCaption());
    QTest::keyClicks(f.Editor(), QStringLiteral("Junk"));
    QTest::keyClick(f.Editor(), Qt::Key_Enter);
    EXPECT_EQ(f.Item(1)->Caption, QStringLiteral("Sent"));
    f.allowChange = true;
    f.log.clear();
    // The text is left as "Sent", the same as the caption, so OnEdited runs but no change is asked
    // or made.
    ASSERT_TRUE(f.Item(1)->EditCaption());
    QTest::keyClick(f.Editor(), Qt::Key_Return);
    EXPECT_EQ(f.log, (Log{"editing 1", "edited 1 Sent"}));
}

TEST(SBVertListEdit, LeavingClickingOrScrollingTakesTheText)
{
    // Each case ends an edit a different way; in every case the typed text must become the
    // caption.
    struct Case {
        const char* how;
        std::function<void(LoggedList&)> leave;
    } cases[] = {
        {"a click on the list", [](LoggedList& f) { f.Click(2); }},
        {"another control",
         [](LoggedList& f) {
             // A focusable widget in the free strip right of the list; taking the focus away from
             // the editor ends the edit.
             auto* other = new QWidget(&f.window);
             other->setFocusPolicy(Qt::StrongFocus);
             other->setGeometry(200, 0, 20, 20);
             other->show();
             other->setFocus();
         }},
        {"a scroll", [](LoggedList& f) { f.list->ScrollDown(); }},
        {"the wheel", [](LoggedList& f) { f.list->WheelDelta(-120); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Twenty items overflow the 300-pixel list, so the scroll and wheel cases have room to
        // scroll down; the ASSERT checks that first.
        LoggedList f(20);
        ASSERT_TRUE(f.list->IsScrollDown());
        ASSERT_TRUE(f.Item(1)->EditCaption());
        QTest::keyClicks(f.Editor(), QStringLiteral("Kept"));
        c.leave(f);
        EXPECT_FALSE(f.list->IsEditing());
        EXPECT_EQ(f.Item(1)->Caption, QStringLiteral("Kept"));
    }
}

TEST(SBVertListEdit, NoMouseDownWhileEditing)
{
    LoggedList f(3);
    ASSERT_TRUE(f.Item(0)->EditCaption());
    f.log.clear();
    // Through the application the focus moves to the list first and ends the edit ("edited 0 Item
    // 0"); the press that follows selects item 2 without a mouse-down.
    f.UserClick(2);
    EXPECT_FALSE(f.list->IsEditing());
    EXPECT_EQ(f.log, (Log{"edited 0 Item 0", "changing 0 state", "change 0 state", "select 0 off",
                          "changing 2 state", "change 2 state", "select 2 on", "click 2"}))
        << "the press that ends the edit raises no mouse-down";
    // The right button's press is always told.
    ASSERT_TRUE(f.Item(0)->EditCaption());
    f.log.clear();
    // The right button's press ends the edit too, and its mouse-down is the last line logged.
    f.UserClick(2, Qt::RightButton);
    EXPECT_EQ(f.log.back(), "right mousedown");
    f.log.clear();
    // With no edit open, the next left press is logged normally, mouse-down first.
    f.UserClick(1);
    EXPECT_EQ(f.log.front(), "mousedown");
    // Called straight, as the framework calls it: the same.
    ASSERT_TRUE(f.Item(0)->EditCaption());
    f.log.clear();
    // A direct MouseDown, with no focus move first, still ends the edit and still logs no
    // mouse-down.
    f.Click(2);
    EXPECT_FALSE(f.list->IsEditing());
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "mousedown"), 0);
    // A press elsewhere that ends the edit leaves the list's next press its own.
    ASSERT_TRUE(f.Item(0)->EditCaption());
    // A line edit in the free strip takes the press that ends the edit; the list's next press must
    // log its mouse-down, so nothing from the ended edit is carried over.
    auto* other = new QLineEdit(&f.window);
    other->setGeometry(200, 0, 20, 20);
    other->show();
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_FALSE(f.list->IsEditing());
    f.log.clear();
    f.UserClick(1);
    EXPECT_EQ(f.log.front(), "mousedown");
}

// A list that a handler of its own frees (an edit's text taken, a caption or the selection
// changed) is not touched afterwards, whatever ended the edit or moved the selection. Run under
// AddressSanitizer, a use after the free stops the test.
TEST(SBVertListEdit, AListFreedByItsOwnHandlerIsNotUsedAfterwards)
{
    // One value for each handler that frees the list in turn; handlerNames and freedBy are indexed
    // by it, so their order must match.
    enum Handler { edited, changing, changeText, changeState, selectItem };
    const char* const handlerNames[] = {"OnEdited", "OnChanging", "OnChange (text)", "OnChange (state)",
                                        "OnSelectItem"};
    struct Trigger {
        const char* how;
        bool editFirst;
        std::function<void(LoggedList&)> run;
    };
    // Each trigger ends an edit or moves the selection; with editFirst true an edit of item 1 with
    // typed text is opened before the trigger runs.
    const Trigger triggers[] = {
        {"Enter", true, [](LoggedList& f) { QTest::keyClick(f.Editor(), Qt::Key_Return); }},
        {"a click on another item", true, [](LoggedList& f) { f.FreeingClick(2); }},
        {"a right click on another item", true, [](LoggedList& f) { f.FreeingClick(2, Qt::RightButton); }},
        {"the Tab key", true,
         [](LoggedList& f) {
             // Tab leaves the editor for the list only if the list takes the focus by Tab.
             f.list->setFocusPolicy(Qt::TabFocus);
             QTest::keyClick(f.Editor(), Qt::Key_Tab);
         }},
        {"the press of a click", true,
         [](LoggedList& f) {
             // A press without its release: the edit has to end inside MouseDown itself.
             const QPoint p = f.On(2);
             f.list->MouseDown(Qt::LeftButton, Qt::NoModifier, p.x(), p.y());
         }},
        {"the wheel", true, [](LoggedList& f) { f.list->WheelDelta(-120); }},
        {"another item's edit", true, [](LoggedList& f) { f.list->EditCaption(f.Item(2)); }},
        {"another view style", true, [](LoggedList& f) { f.list->SetViewStyle(vsSmallIcon); }},
        {"another control", true,
         [](LoggedList& f) {
             auto* other = new QLineEdit(&f.window);
             other->setGeometry(200, 0, 20, 20);
             other->show();
             other->setFocus();
         }},
        {"a click without an edit", false, [](LoggedList& f) { f.FreeingClick(2); }},
        {"the arrow keys of a sunken selection", false,
         [](LoggedList& f) {
             // With a sunken selection the arrow keys move the selection, which fires selection
             // changes with no edit open.
             f.list->SetSunkSelected(true);
             f.list->setFocus();
             QTest::keyClick(f.list, Qt::Key_Down);
         }},
    };
    // For each handler, the number of triggers after which the list was gone.
    int freedBy[5] = {};
    for (const Handler handler : {edited, changing, changeText, changeState, selectItem})
        for (const Trigger& t : triggers) {
            SCOPED_TRACE(std::string(handlerNames[handler]) + " freeing it at " + t.how);
            // Thirty items, so the wheel trigger has something to scroll.
            LoggedList f(30);
            QPointer<TSBVertListView> alive(f.list);
            // Deletes the list at most once: a later handler call finds alive null and does
            // nothing.
            const auto free = [&] {
                if (alive)
                    delete alive.data();
            };
            if (t.editFirst) {
                ASSERT_TRUE(f.Item(1)->EditCaption());
                QTest::keyClicks(f.Editor(), QStringLiteral("New"));
            }
            // The handlers are set only after the edit has opened, so the selection that
            // EditCaption makes does not free the list before the trigger runs.
            switch (handler) {
            case edited: f.list->OnEdited = [&](QObject*, TSBVertListItem*, QString&) { free(); }; break;
            case changing:
                f.list->OnChanging = [&](QObject*, TSBVertListItem*, TItemChange, bool&) { free(); };
                break;
            case changeText:
                f.list->OnChange = [&](QObject*, TSBVertListItem*, TItemChange c) {
                    if (c == ctText)
                        free();
                };
                break;
            case changeState:
                f.list->OnChange = [&](QObject*, TSBVertListItem*, TItemChange c) {
                    if (c == ctState)
                        free();
                };
                break;
            case selectItem: f.list->OnSelectItem = [&](QObject*, TSBVertListItem*, bool) { free(); }; break;
            }
            // processEvents lets any work the list posted run as well, while the sanitizer watches
            // for a use of the freed list.
            t.run(f);
            QApplication::processEvents();
            // A trigger need not fire the chosen handler; only whether the list is gone is
            // counted.
            freedBy[handler] += alive.isNull();
        }
    // Each handler must free the list under at least three triggers, so the test cannot pass by
    // freeing nothing.
    for (const Handler handler : {edited, changing, changeText, changeState, selectItem})
        EXPECT_GE(freedBy[handler], 3) << handlerNames[handler];
}

// The user starts an edit as in any list view: a click on the caption of the item already
// selected (once no second click made it a double click), or F2 on the selected item. A read-only
// list edits nothing.
TEST(SBVertListEdit, AClickOnTheSelectedCaptionOrF2StartsAnEdit)
{
    LoggedList f(3);
    // Centre of an item's label rectangle, where a click on the selected item starts an edit.
    const auto caption = [&](int i) {
        const TRect label = f.list->LabelRect(f.Item(i));
        return QPoint((label.Left + label.Right) / 2, (label.Top + label.Bottom) / 2);
    };
    // The first click selects; only the next one on its caption edits.
    QTest::mouseClick(f.list, Qt::LeftButton, Qt::NoModifier, caption(1));
    EXPECT_EQ(f.list->GetSelectedItem(), f.Item(1));
    EXPECT_FALSE(f.list->EditPending());
    // The second click on the caption of the now-selected item only schedules the edit, which
    // opens once the double-click time has passed; the wait allows up to 30 seconds.
    QTest::mouseClick(f.list, Qt::LeftButton, Qt::NoModifier, caption(1));
    EXPECT_TRUE(f.list->EditPending());
    EXPECT_FALSE(f.list->IsEditing()) << "not before the double-click time";
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list->IsEditing(); }, 30000));
    EXPECT_EQ(f.list->EditingItem(), f.Item(1));
    QTest::keyClick(f.Editor(), Qt::Key_Escape);

    // A double click, a click on the icon, or on another item's caption: no edit.
    QTest::mouseDClick(f.list, Qt::LeftButton, Qt::NoModifier, caption(1));
    EXPECT_FALSE(f.list->EditPending());
    // A double click as the window system brings it (a click, then the second press as a double
    // click and its release) on the selected caption edits nothing either, not even later.
    ASSERT_EQ(f.list->GetSelectedItem(), f.Item(1));
    // Sent through the window handle, the second press arrives as a double click, the way the
    // window system reports it; it must leave nothing pending then or later.
    QTest::mouseDClick(f.window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       f.list->mapTo(&f.window, caption(1)));
    EXPECT_FALSE(f.list->EditPending());
    EXPECT_FALSE(f.list->IsEditing());
    // A click on the icon of the selected item, not its caption, schedules nothing.
    QTest::mouseClick(f.list, Qt::LeftButton, Qt::NoModifier, f.On(1));
    EXPECT_FALSE(f.list->EditPending());
    // Item 2 is not selected yet, so this click only selects it.
    QTest::mouseClick(f.list, Qt::LeftButton, Qt::NoModifier, caption(2));
    EXPECT_FALSE(f.list->EditPending());
    // A second press before the time is up takes the edit back.
    QTest::mouseClick(f.list, Qt::LeftButton, Qt::NoModifier, caption(2));
    ASSERT_TRUE(f.list->EditPending());
    QTest::mouseClick(f.list, Qt::LeftButton, Qt::NoModifier, caption(0));
    EXPECT_FALSE(f.list->EditPending());

    // F2 edits the selected item at once.
    f.list->setFocus();
    QTest::keyClick(f.list, Qt::Key_F2);
    ASSERT_TRUE(f.list->IsEditing());
    EXPECT_EQ(f.list->EditingItem(), f.Item(0));
    QTest::keyClick(f.Editor(), Qt::Key_Escape);

    // Read-only: neither a click on the selected caption nor F2 opens an edit.
    f.list->SetReadOnly(true);
    QTest::mouseClick(f.list, Qt::LeftButton, Qt::NoModifier, caption(0));
    EXPECT_FALSE(f.list->EditPending());
    f.list->setFocus();
    QTest::keyClick(f.list, Qt::Key_F2);
    EXPECT_FALSE(f.list->IsEditing());
}

TEST(SBVertListEdit, TheEditorsPlace)
{
    struct Case {
        const char* name;
        TViewStyle style;
        int width;
        const char* caption;
        int lines; // at least
    } cases[] = {
        {"icon", vsIcon, 200, "Inbox", 1},
        {"icon, a caption of several lines", vsIcon, 200,
         "Letters from the tax office and the bank about the house", 2},
        {"icon, narrow", vsIcon, 18, "Inbox", 1},
        {"small icon", vsSmallIcon, 200, "Letters from the tax office and the bank about the house", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list gets the case's width; the window is 20 pixels wider.
        LoggedList f(3, c.width);
        f.list->SetViewStyle(c.style);
        f.Item(1)->Caption = QString::fromUtf8(c.caption);
        // The layout is redone after the caption change so that LabelRect reflects the new
        // caption.
        f.list->ReAlignItems();
        ASSERT_TRUE(f.Item(1)->EditCaption());
        const QRect r = f.Editor()->geometry();
        const TRect label = f.list->LabelRect(f.Item(1));
        const int fh = QFontMetrics(f.list->font()).height();
        // In every style the editor's top is 2 pixels above the label's.
        EXPECT_EQ(r.top(), label.Top - 2);
        if (c.style == vsIcon) {
            // In icon view the editor spans the list less 10 pixels on each side: width 200 gives
            // left 10 and width 180; under 20 pixels it takes the whole width, so width 18 gives
            // left 0 and width 18.
            EXPECT_EQ(r.left(), c.width < 20 ? 0 : 10);
            EXPECT_EQ(r.width(), c.width < 20 ? c.width : c.width - 20);
            // The height is whole lines plus 4: with a 15-pixel font, two lines give 34.
            EXPECT_EQ((r.height() - 4) % fh, 0);
            EXPECT_GE(r.height(), c.lines * fh + 4);
        } else {
            // In small-icon view the editor starts at the label, ends 10 pixels short of the
            // list's right edge, and stays one line plus 4 high even for the long caption.
            EXPECT_EQ(r.left(), label.Left);
            EXPECT_EQ(r.right() + 1, c.width - 10);
            EXPECT_EQ(r.height(), fh + 4);
        }
        // Drops the edit so the next case starts with none open.
        f.list->EndEdit(false);
    }

    // The editor grows with the lines typed, within the list.
    LoggedList f(1, 200, 90);
    ASSERT_TRUE(f.Item(0)->EditCaption());
    const int fh = QFontMetrics(f.list->font()).height();
    EXPECT_EQ(f.Editor()->height(), fh + 4);
    QTest::keyClicks(f.Editor(), QStringLiteral("A caption that wraps over more than one line of this list"));
    EXPECT_GT(f.Editor()->height(), fh + 4);
    for (int i = 0; i < 8; ++i)
        QTest::keyClicks(f.Editor(), QStringLiteral(" and more words"));
    // Grown past what fits, the editor stops at the list's bottom: its last row is 89, so bottom()
    // + 1 is 90.
    EXPECT_EQ(f.Editor()->geometry().bottom() + 1, 90) << "never past the list's bottom";
}

TEST(SBVertListEdit, NavigationKeysMoveInTheText)
{
    LoggedList f(3);
    f.list->SetSunkSelected(true); // where these keys would move the selection
    ASSERT_TRUE(f.Item(1)->EditCaption());
    QPlainTextEdit* editor = f.Editor();
    f.log.clear();
    // Home, Right, Right, Left give 0, 2 and 1 in "Item 1": the keys move the cursor, not the
    // selection.
    QTest::keyClick(editor, Qt::Key_Home);
    EXPECT_EQ(editor->textCursor().position(), 0);
    QTest::keyClick(editor, Qt::Key_Right);
    QTest::keyClick(editor, Qt::Key_Right);
    EXPECT_EQ(editor->textCursor().position(), 2);
    QTest::keyClick(editor, Qt::Key_Left);
    EXPECT_EQ(editor->textCursor().position(), 1);
    // The vertical and paging keys go to the editor as well; End then gives 6, the length of "Item
    // 1".
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Up, Qt::Key_PageUp})
        QTest::keyClick(editor, key);
    QTest::keyClick(editor, Qt::Key_End);
    EXPECT_EQ(editor->textCursor().position(), 6);
    // Sent to the list itself, they go to the editor too.
    QTest::keyClick(f.list, Qt::Key_Home);
    EXPECT_EQ(editor->textCursor().position(), 0);
    EXPECT_TRUE(f.list->IsEditing());
    EXPECT_EQ(f.list->GetSelectedItem(), f.Item(1));
    // The empty log shows that no selection change or other event was raised by any of these keys.
    EXPECT_TRUE(f.log.empty());
}

TEST(SBVertListEdit, TheEditedItemGoingEndsTheEdit)
{
    LoggedList f(3);
    ASSERT_TRUE(f.Item(1)->EditCaption());
    QTest::keyClicks(f.Editor(), QStringLiteral("Lost"));
    f.log.clear();
    // Deleting the edited item ends the edit without OnEdited or a caption change; only the
    // deletion is logged.
    f.list->Delete(1);
    EXPECT_FALSE(f.list->IsEditing());
    EXPECT_EQ(f.log, Log{"deletion 1 of 3"}) << "no text is taken for an item that goes";
    // A list freed while editing asks nothing.
    ASSERT_TRUE(f.Item(0)->EditCaption());
    f.log.clear();
    // Deleting the list while item 0 is edited logs nothing; the window's destructor no longer
    // sees the list, which Qt takes out of its parent when it is deleted.
    delete f.list;
    EXPECT_TRUE(f.log.empty());
}

TEST(SBVertListEdit, AWindowClosingOrGoingTakesNoCaption)
{
    // Declared outside the fixture so it outlives the list whose handlers write to it.
    std::vector<std::string> log;
    {
        LoggedList f(3);
        ASSERT_TRUE(f.Item(1)->EditCaption());
        QTest::keyClicks(f.Editor(), QStringLiteral("Half"));
        f.log.clear();
        // Closing hides the window; the edit stays open and nothing is logged.
        f.window.close();
        EXPECT_TRUE(f.log.empty());
        EXPECT_TRUE(f.list->IsEditing()) << "the edit waits for the window";
        f.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
        // Once the window is shown again, Enter takes the text typed before it closed.
        QTest::keyClick(f.Editor(), Qt::Key_Return);
        EXPECT_EQ(f.Item(1)->Caption, QStringLiteral("Half"));
        // Going while editing: handlers that outlive the window hear nothing.
        ASSERT_TRUE(f.Item(0)->EditCaption());
        // These handlers write to the outer log; leaving the block destroys the window and the
        // list with an edit open, and neither handler may run.
        f.list->OnEdited = [&](QObject*, TSBVertListItem*, QString&) { log.push_back("edited"); };
        f.list->OnChange = [&](QObject*, TSBVertListItem*, TItemChange) { log.push_back("change"); };
    }
    EXPECT_TRUE(log.empty());
}
