// Hot button and header button: glyphs, hover and press, toggling, drop-down menus, closing on
// clicks elsewhere through the mouse manager, and the mouse events and clicks handed to the parent.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <string>
#include <utility>
#include <vector>

#include "bars/sb_buttons.h"
#include "bars/sb_mouse_manager.h"
#include "bars/sb_panel_draw.h"
#include "bars/sb_panels.h"

// Tests drive the side-bar hot button and header button through their mouse methods, or through
// QTest events, and check the state flags, the chosen glyph, widths and rectangles, and callback
// counts gathered by lambdas. A header button only toggles once ButtonInCaption is set, so most
// header tests set it after the caption. The tracking test registers the button with the global
// mouse manager from GetMouseManager and ends with FreeMouseManager, so later tests start without
// one. The static PopupMenu hook is swapped for a recorder in one test and put back at its end.
// TMouseRecorder filters the parent panel's mouse events to check what the button hands on.
TEST(SBHotButton, ClickOnlyWhenReleasedInside)
{
    TSBHotButton b;
    EXPECT_EQ(b.size(), QSize(17, 17));
    EXPECT_EQ(b.Color(), clBtnFace);
    int clicks = 0, internal = 0;
    b.OnButtonClick = [&](QObject*) { ++clicks; };
    b.OnInternalClick = [&](QObject*) { ++internal; };
    // Hot follows only moves inside the 17 by 17 area: (5,5) is inside and (40,40) is outside.
    b.MouseMove(5, 5);
    EXPECT_TRUE(b.Hot());
    b.MouseDown(Qt::LeftButton, 5, 5);
    EXPECT_TRUE(b.Pressed());
    b.MouseMove(40, 40);
    EXPECT_FALSE(b.Pressed());
    // A release outside gives no click and also clears Hot, because the last position was outside.
    b.MouseUp(Qt::LeftButton, 40, 40);
    EXPECT_EQ(clicks, 0) << "released outside";
    EXPECT_FALSE(b.Hot());
    b.MouseMove(5, 5);
    b.MouseDown(Qt::LeftButton, 5, 5);
    b.MouseMove(40, 40);
    b.MouseMove(6, 6); // back inside before release
    EXPECT_TRUE(b.Pressed());
    // A single release inside raises OnButtonClick and OnInternalClick once each.
    b.MouseUp(Qt::LeftButton, 6, 6);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(internal, 1);
    EXPECT_FALSE(b.Pressed());
    // MouseLeave clears Hot even though the last move was inside.
    b.MouseLeave();
    EXPECT_FALSE(b.Hot());
}

TEST(SBHotButton, GlyphsByTypeAndState)
{
    TSBHotButton b;
    const auto close = LoadGlyphResource(QStringLiteral("CLOSEBUTTON"));
    const auto pinUp = LoadGlyphResource(QStringLiteral("HOTBUTTONPINUP"));
    const auto pinDown = LoadGlyphResource(QStringLiteral("HOTBUTTONPINDOWN"));
    EXPECT_EQ(close->Width(), 16);
    EXPECT_EQ(close->Height(), 15);
    // The name NONE loads an empty glyph.
    EXPECT_TRUE(LoadGlyphResource(QStringLiteral("NONE"))->Empty());
    // A new button shows the close glyph. Glyphs are compared as images, not as pointers.
    EXPECT_EQ(b.CurrentGlyph()->ToImage(), close->ToImage());
    b.SetButtonType(btPin);
    EXPECT_EQ(b.CurrentGlyph()->ToImage(), pinUp->ToImage());
    // The pin glyph switches to its down form on the press that follows a move inside.
    b.MouseMove(3, 3);
    b.MouseDown(Qt::LeftButton, 3, 3);
    EXPECT_EQ(b.CurrentGlyph()->ToImage(), pinDown->ToImage());
    // A custom button with no down glyph keeps showing its up glyph while pressed.
    b.SetButtonType(btCustom);
    // One red pixel on a 16 by 15 bitmap makes the up glyph differ from a blank one.
    TBitmap up(16, 15);
    up.Canvas()->SetPixel(3, 3, clRed);
    b.SetButtonUpGlyph(up);
    EXPECT_EQ(b.CurrentGlyph(), &b.ButtonUpGlyph());
    TBitmap down(16, 15);
    // A down glyph that was set without drawing on it is still chosen while pressed.
    b.SetButtonDownGlyph(down);
    EXPECT_EQ(b.CurrentGlyph(), &b.ButtonDownGlyph());
    b.MouseUp(Qt::LeftButton, 3, 3);
    EXPECT_EQ(b.CurrentGlyph(), &b.ButtonUpGlyph());
}

TEST(SBHeaderButton, PlainCaptionNeverToggles)
{
    TSBHeaderButton b;
    b.SetCaption(QStringLiteral("Folders"));
    int clicks = 0;
    b.OnButtonClick = [&](QObject*) { ++clicks; };
    // Without ButtonInCaption, a press on the caption neither toggles nor clicks, and the button
    // rectangle stays empty.
    b.MouseDown(Qt::LeftButton, 10, 10);
    EXPECT_FALSE(b.ButtonDown());
    EXPECT_EQ(b.ButtonRect(), TRect());
    EXPECT_EQ(clicks, 0);
}

TEST(SBHeaderButton, WidthAndButtonRectangle)
{
    TSBHeaderButton b;
    b.resize(200, 30);
    b.SetCaption(QStringLiteral("Inbox"));
    // Widths are measured with the button's own font, so the expectations follow whatever font the
    // platform gives instead of fixed pixels.
    TCanvas measure;
    measure.Font = TFontOf(b.font());
    const int text = measure.TextWidth(QStringLiteral("Inbox"));
    // A caption alone is 8 plus the text width. For text 30 wide that is 38.
    EXPECT_EQ(b.GetCalcWidth(), 8 + text);
    b.SetButtonInCaption(true);
    // With text 30 wide this gives 38 + 16 = 54.
    EXPECT_EQ(b.GetCalcWidth(), 8 + text + 8 + 8); // arrow glyph of 6 points: 8 pixels
    TImageList images(16, 16);
    b.SetImageList(&images);
    b.SetImageAlignment(iaLeft);
    // A left-aligned 16 pixel image adds 4 on each side of it, so with text 30 the width is 24 +
    // 30 + 16 = 70.
    EXPECT_EQ(b.GetCalcWidth(), 4 + 16 + 4 + text + 8 + 8);
    b.SetImageList(nullptr);
    b.SetImageAlignment(iaRight);
    // With no images, the button runs from x 1 to 4 + text + 8 + 4. For text 30 that is 1 to 46.
    const TRect button = b.ButtonRect();
    EXPECT_EQ(button.Left, 1);
    EXPECT_EQ(button.Right, 4 + text + 8 + 4);
    // The arrow is the last 12 pixels of the button and spans the full height of 30.
    EXPECT_EQ(b.ArrowRect(), TRect(button.Right - 12, 0, button.Right, 30));
    // Until SeparateArrow is set, even a point inside ArrowRect is not on an arrow button.
    EXPECT_FALSE(b.IsOnArrowButton(button.Right - 3, 10)) << "no separate arrow";
    b.SetSeparateArrow(true);
    EXPECT_TRUE(b.IsOnArrowButton(b.ArrowRect().Left + 1, 10));
}

TEST(SBHeaderButton, TogglesAndEveryChangeClicks)
{
    TSBHeaderButton b;
    b.resize(200, 30);
    b.SetCaption(QStringLiteral("Inbox"));
    b.SetButtonInCaption(true);
    int clicks = 0;
    b.OnButtonClick = [&](QObject*) { ++clicks; };
    // Each press inside the caption (x 5) flips the state, and each flip raises one click.
    b.MouseDown(Qt::LeftButton, 5, 10);
    EXPECT_TRUE(b.ButtonDown());
    b.MouseDown(Qt::LeftButton, 5, 10);
    EXPECT_FALSE(b.ButtonDown());
    EXPECT_EQ(clicks, 2);
    // At x 190, past the caption's button rectangle, a press leaves the button up.
    b.MouseDown(Qt::LeftButton, 190, 10); // beside the caption
    EXPECT_FALSE(b.ButtonDown());
}

TEST(SBHeaderButton, SeparateArrowOpensTheMenuCaptionOnlyToggles)
{
    TSBHeaderButton b;
    b.resize(200, 30);
    b.SetCaption(QStringLiteral("View"));
    b.SetButtonInCaption(true);
    b.SetSeparateArrow(true);
    QMenu menu;
    b.SetDropDownMenu(&menu);
    int popups = 0, clicks = 0;
    QPoint at;
    auto saved = TSBCustomHeaderButton::PopupMenu;
    TSBCustomHeaderButton::PopupMenu = [&](QMenu*, const QPoint& p) {
        ++popups;
        at = p;
        // The menu is reported as showing while the popup call is running.
        EXPECT_TRUE(b.MenuShowing());
    };
    b.OnButtonClick = [&](QObject*) { ++clicks; };
    // With a separate arrow, pressing the caption only toggles it down: no menu and no click.
    b.MouseDown(Qt::LeftButton, 5, 10);
    EXPECT_TRUE(b.ButtonDown());
    EXPECT_EQ(popups, 0);
    EXPECT_EQ(clicks, 0) << "caption down with a separate arrow runs nothing";
    // Toggling back up does raise a click.
    b.MouseDown(Qt::LeftButton, 5, 10);
    EXPECT_FALSE(b.ButtonDown());
    EXPECT_EQ(clicks, 1);
    const TRect arrow = b.ArrowRect();
    // A press on the arrow calls the popup once. Afterwards both parts are up and one more click
    // is counted, for 2 in all.
    b.MouseDown(Qt::LeftButton, arrow.Left + 2, 10);
    EXPECT_EQ(popups, 1);
    // The menu opens at the button's bottom-left corner, local (0,30) for a height of 30, mapped
    // to screen coordinates.
    EXPECT_EQ(at, b.mapToGlobal(QPoint(0, 30)));
    EXPECT_FALSE(b.ButtonDown());
    EXPECT_FALSE(b.ArrowButtonDown()) << "both up after the menu";
    EXPECT_EQ(clicks, 2);
    TSBCustomHeaderButton::PopupMenu = saved;
}

TEST(SBHeaderButton, TrackMouseClosesOnOutsideClicksAndDeactivation)
{
    QWidget window;
    window.resize(300, 200);
    auto* b = new TSBHeaderButton(&window);
    b->setGeometry(20, 20, 200, 30);
    auto* elsewhere = new QWidget(&window);
    elsewhere->setGeometry(20, 100, 100, 50);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    b->SetCaption(QStringLiteral("Tasks"));
    b->SetButtonInCaption(true);
    b->SetTrackMouse(true);
    b->MouseDown(Qt::LeftButton, 5, 10);
    ASSERT_TRUE(b->ButtonDown());
    EXPECT_TRUE(GetMouseManager()->HasHandler(b));
    // The handler may keep it open.
    bool keep = true;
    // Whatever the handler leaves in isClose decides whether an outside click closes the button.
    // Here it is the opposite of keep.
    b->OnTrackMouse = [&](QObject*, bool& isClose) { isClose = !keep; };
    // A click on another widget reaches the manager. Because keep is true, the button stays down.
    QTest::mouseClick(elsewhere, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(b->ButtonDown());
    keep = false;
    QTest::mouseClick(elsewhere, Qt::LeftButton, Qt::NoModifier, QPoint(6, 6));
    // Closing raises the button and takes it off the manager's list from inside the manager's own
    // call.
    EXPECT_FALSE(b->ButtonDown());
    EXPECT_FALSE(GetMouseManager()->HasHandler(b)) << "unregistered while being called";
    // Leaving the program raises it too.
    b->MouseDown(Qt::LeftButton, 5, 10);
    ASSERT_TRUE(b->ButtonDown());
    // keep is still false here, so the handler lets the lost-focus message close the button as
    // well.
    GetMouseManager()->CallHandlers(WM_SBAPPLOSTFOCUS);
    EXPECT_FALSE(b->ButtonDown());
    // A click on its own caption toggles it as usual.
    b->MouseDown(Qt::LeftButton, 5, 10);
    // The button ends up, so the press toggled it exactly once. A close from the manager followed
    // by a toggle would have left it down.
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
    EXPECT_FALSE(b->ButtonDown());
    delete b;
    // After the delete, a broadcast must reach no handler that belongs to the freed button.
    GetMouseManager()->CallHandlers(WM_SBMOUSEDOWN); // nothing left behind
    // Frees the global manager so later tests create a fresh one.
    FreeMouseManager();
}

namespace {

// Records the mouse events a widget is sent, at its own coordinates.
class TMouseRecorder : public QObject {
public:
    // The recorder has no parent. In the test it is declared after the panel, so it is destroyed
    // first.
    explicit TMouseRecorder(QWidget* watched) { watched->installEventFilter(this); }
    std::vector<std::pair<QEvent::Type, QPoint>> events;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            // Positions are stored as the watched widget receives them, so events handed on by a
            // child show up in the parent's coordinates.
            events.emplace_back(e->type(), static_cast<QMouseEvent*>(e)->position().toPoint());
            break;
        default: break;
        }
        // Returning false lets every event carry on to its target, so recording never changes
        // behaviour.
        return false;
    }
};

} // namespace

TEST(SBHeaderButton, MouseEventsAndClicksGoOnToTheParent)
{
    TSBHeaderPanel panel;
    panel.resize(200, 120);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    TSBHeaderButton* b = panel.HeaderButton();
    // The button's position inside the panel, used to turn button points into panel points.
    const QPoint at = b->pos();
    TMouseRecorder handed(&panel);
    std::vector<std::string> calls;
    b->OnClick = [&](QObject* sender) { calls.push_back(sender == b ? "button click" : "?"); };
    b->OnDblClick = [&](QObject* sender) { calls.push_back(sender == b ? "button dblclick" : "?"); };
    panel.OnClick = [&](QObject* sender) { calls.push_back(sender == &panel ? "panel click" : "?"); };
    panel.OnDblClick = [&](QObject* sender) { calls.push_back(sender == &panel ? "panel dblclick" : "?"); };

    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    QTest::mouseMove(b, QPoint(12, 6));
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(12, 6));
    using E = std::vector<std::pair<QEvent::Type, QPoint>>;
    EXPECT_EQ(handed.events, (E{{QEvent::MouseButtonPress, at + QPoint(10, 5)},
                                {QEvent::MouseMove, at + QPoint(12, 6)},
                                {QEvent::MouseButtonRelease, at + QPoint(12, 6)}}))
        << "each at the parent's place of the point";
    // The button's click handler runs before the panel's.
    EXPECT_EQ(calls, (std::vector<std::string>{"button click", "panel click"})) << "the button's first";

    // Released outside: no click, though the release still goes on.
    handed.events.clear();
    calls.clear();
    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    // A release 20 pixels below the button is outside it.
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, b->height() + 20));
    // Both the press and the release still reach the panel.
    EXPECT_EQ(handed.events.size(), 2u);
    EXPECT_TRUE(calls.empty());

    // A double click: one click, then the double click, the button's and then the parent's;
    // the parent sees the second press as a press.
    handed.events.clear();
    calls.clear();
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    QTest::mouseDClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
    EXPECT_EQ(calls,
              (std::vector<std::string>{"button click", "panel click", "button dblclick", "panel dblclick"}));
    // Four events reach the panel: the click's press and release, the double click, and the final
    // release.
    ASSERT_EQ(handed.events.size(), 4u);
    // Index 2 is the double click, which the panel receives as a plain press.
    EXPECT_EQ(handed.events[2].first, QEvent::MouseButtonPress);

    // Through the window system, which finds double clicks by the pointer's press times: the
    // presses handed on keep them.
    calls.clear();
    QWindow* window = panel.windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint onButton = at + QPoint(10, 5);
    // Sent to the window, the two presses go through the window system's double-click detection
    // instead of arriving as a ready-made double-click event.
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, onButton);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"button click", "panel click", "button dblclick", "panel dblclick"}));

    // The panel's own clicks raise its events alone.
    calls.clear();
    const QPoint body(100, 100);
    // This point is away from the button, and only the panel's click is expected there.
    QTest::mouseClick(&panel, Qt::LeftButton, Qt::NoModifier, body);
    EXPECT_EQ(calls, (std::vector<std::string>{"panel click"}));
}

TEST(SBHeaderButton, AButtonFreedByItsParentsPressStopsThere)
{
    QWidget parent;
    parent.resize(200, 100);
    auto* b = new TSBHeaderButton(&parent);
    b->setGeometry(10, 10, 100, 30);
    b->SetButtonInCaption(true);
    b->SetCaption(QStringLiteral("Tasks"));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    struct TFreeOnPress : QObject {
        QPointer<TSBHeaderButton> button;
        // Runs when the button hands its press on to the parent (shown in the previous test), so
        // the button is freed while still handling that press.
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                delete button.data();
            return false;
        }
    } freeOnPress;
    freeOnPress.button = b;
    parent.installEventFilter(&freeOnPress);
    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
    // The QPointer is null only if the delete really happened.
    EXPECT_TRUE(freeOnPress.button.isNull());
    // The mouse of the tests that follow is up.
    QTest::mouseRelease(&parent, Qt::LeftButton, Qt::NoModifier, QPoint(15, 20));
}
