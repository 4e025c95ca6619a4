// Every side-bar control freed by one of its own handlers: a handler that frees the control (a
// launcher window closing from an item's click) or the panel round it leaves nothing touched
// afterwards, whatever gesture ran the handler. Run under AddressSanitizer, a use after the free
// stops the test; every build checks that each handler did free.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <functional>
#include <string>

#include "bars/sb_buttons.h"
#include "bars/sb_mouse_manager.h"
#include "bars/sb_out_bar.h"
#include "bars/sb_panels.h"
#include "bars/sb_scroll.h"

namespace {

// A shown window with a panel holding the control under test. Free (what the handlers call)
// frees the target: the control, or the panel and everything in it.
struct THost {
    // Builds cases that each make one side-bar control inside a shown host window, set one of its
    // handlers to free either the control or the panel holding it, and run a gesture that raises
    // that handler. The gesture helpers keep a QPointer and send later events only while the
    // widget still exists, so a gesture that frees part-way simply stops. THost::Free deletes
    // through a QPointer and counts; the single test checks that this happened exactly once and
    // that the target is null. Cases come from list builders (plain, and inside an out bar),
    // out-bar builders and WidgetCase for the other controls, and each case runs twice, once per
    // target.
    QWidget window;
    // Parent of every control made. Freeing it frees the control along with it.
    QWidget* panel;
    // Becomes null once the target is deleted. Handlers also read it to parent their popup menus.
    QPointer<QWidget> target;
    int freed = 0;
    THost()
    {
        window.resize(440, 440);
        panel = new QWidget(&window);
        panel->setGeometry(0, 0, 440, 440);
    }
    void Free()
    {
        // A second call after the target is gone does nothing, so freed counts only real
        // deletions.
        if (!target)
            return;
        ++freed;
        delete target.data();
    }
    std::function<void(QObject*)> Freeing()
    {
        // Fits Free to the handlers that take only a sender.
        return [this](QObject*) { Free(); };
    }
};

// ---- gestures, each event only to a widget still there ----

void Mouse(const QPointer<QWidget>& w, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    if (!w)
        return;
    // Press and double click carry the button among the held buttons. A release holds none, and a
    // move names no button at all.
    const bool down = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)),
                  type == QEvent::MouseMove ? Qt::NoButton : button,
                  down ? Qt::MouseButtons(button) : Qt::MouseButtons(Qt::NoButton), mods);
    QApplication::sendEvent(w, &e);
}

void Click(QWidget* widget, QPoint p, Qt::MouseButton button = Qt::LeftButton)
{
    // Taken once, so the press and the release each see any delete done by the step before.
    const QPointer<QWidget> w(widget);
    Mouse(w, QEvent::MouseMove, p);
    Mouse(w, QEvent::MouseButtonPress, p, button);
    Mouse(w, QEvent::MouseButtonRelease, p, button);
}

// As the application delivers a double click: a click, then the second press as a double click.
void DoubleClick(QWidget* widget, QPoint p)
{
    const QPointer<QWidget> w(widget);
    // Click checks liveness with its own pointer. The second press and release then go only to a
    // widget that still exists.
    Click(widget, p);
    Mouse(w, QEvent::MouseButtonDblClick, p);
    Mouse(w, QEvent::MouseButtonRelease, p);
}

void Wheel(QWidget* widget, QPoint p, int delta)
{
    // A wheel delta of -360 is three notches downward at Qt's 120 per notch.
    QWheelEvent e(QPointF(p), QPointF(widget->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &e);
}

void Key(QWidget* widget, int key)
{
    const QPointer<QWidget> w(widget);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // If the press freed the widget, no release is sent.
    if (!w)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void ContextMenu(QWidget* widget, QPoint p)
{
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, widget->mapToGlobal(p));
    QApplication::sendEvent(widget, &e);
}

QPoint Center(const QWidget* w)
{
    return w->rect().center();
}

// ---- the controls ----

void Fill(TSBVertListView* list, int items)
{
    for (int i = 0; i < items; ++i)
        list->Add()->Caption = QStringLiteral("Item %1").arg(i);
}

TSBVertListView* MakeList(THost& h)
{
    auto* list = new TSBVertListView(h.panel);
    // 30 items in a list 300 pixels high.
    list->setGeometry(10, 10, 200, 300);
    Fill(list, 30);
    return list;
}

// An out bar of two pages, each with a list of 30 items.
TSBOutBar* MakeOutBar(THost& h)
{
    auto* bar = new TSBOutBar(h.panel);
    bar->setGeometry(10, 10, 200, 400);
    for (int page = 0; page < 2; ++page) {
        bar->NewGroup();
        Fill(bar->Groups(page)->GetListView(), 30);
    }
    bar->SetFrequency(0);
    return bar;
}

TSBVertListView* ListOf(QWidget* control)
{
    // An out bar gives its active page's list. Any other control is cast to a list, which yields
    // null for anything that is not one.
    if (auto* bar = qobject_cast<TSBOutBar*>(control))
        return bar->GetActiveListView();
    return qobject_cast<TSBVertListView*>(control);
}

QPoint OnItem(TSBVertListView* list, int i)
{
    const TRect icon = list->IconRect(list->Item(i));
    // Three pixels inside the icon's top-left corner, so the point is on that item.
    return QPoint(icon.Left + 3, icon.Top + 3);
}

// An item dragged within its list and dropped between two others (copied with Ctrl).
void DragWithin(TSBVertListView* list, bool copy)
{
    // Checked before each step, because any step's handler may have freed the list.
    const QPointer<TSBVertListView> alive(list);
    const Qt::KeyboardModifiers mods = copy ? Qt::ControlModifier : Qt::NoModifier;
    const QPoint from = OnItem(list, 1);
    const int gap = list->BoundsRect(list->Item(3)).Bottom + 3;
    // The same modifiers go with the press and each move, so Ctrl makes the drop a copy.
    list->MouseDown(Qt::LeftButton, mods, from.x(), from.y());
    if (alive)
        list->MouseMove(mods, from.x(), from.y() + 12);
    if (alive)
        list->MouseMove(mods, from.x(), gap);
    if (alive)
        list->MouseUp(Qt::LeftButton, from.x(), gap);
}

struct THandlerCase {
    std::string name;
    // Makes the control in the host, with the handler that frees; returns the control.
    std::function<QWidget*(THost&)> make;
    // Sends the gesture that should raise the handler.
    std::function<void(THost&, QWidget*)> run;
};

// A list, or an out bar's active list, whose handler set frees.
THandlerCase ListCase(const char* name, bool outBar, std::function<void(THost&, TSBVertListView*)> handler,
                      std::function<void(TSBVertListView*)> run)
{
    // The out-bar run of a case gets a suffix so both runs of the same handler are told apart. The
    // handler is still set on the list itself.
    return {std::string(name) + (outBar ? " (a list of an out bar)" : ""),
            [=](THost& h) -> QWidget* {
                QWidget* control = outBar ? static_cast<QWidget*>(MakeOutBar(h)) : MakeList(h);
                handler(h, ListOf(control));
                return control;
            },
            [=](THost&, QWidget* control) { run(ListOf(control)); }};
}

// An out bar whose handler set frees.
THandlerCase BarCase(const char* name, std::function<void(THost&, TSBOutBar*)> handler,
                     std::function<void(TSBOutBar*)> run)
{
    return {name,
            [=](THost& h) -> QWidget* {
                TSBOutBar* bar = MakeOutBar(h);
                handler(h, bar);
                return bar;
            },
            [=](THost&, QWidget* control) { run(static_cast<TSBOutBar*>(control)); }};
}

std::vector<THandlerCase> ListCases(bool outBar)
{
    using L = TSBVertListView;
    const auto click = [](L* l) { Click(l, OnItem(l, 2)); };
    // Clicks the list's down scroll button at its centre.
    const auto downButton = [](L* l) { Click(l->DownButton(), Center(l->DownButton())); };
    const auto wheel = [](L* l) { Wheel(l, OnItem(l, 2), -360); };
    const auto doubleClick = [](L* l) { DoubleClick(l, OnItem(l, 2)); };
    return {
        ListCase(
            "item OnClick, a click", outBar, [](THost& h, L* l) { l->Item(2)->OnClick = h.Freeing(); },
            click),
        ListCase(
            "OnExecuteItem, a click", outBar,
            [](THost& h, L* l) { l->OnExecuteItem = [&h](QObject*, TSBVertListItem*, bool&) { h.Free(); }; },
            click),
        ListCase(
            "OnExecuteItem, a double click with UseDblClick", outBar,
            [](THost& h, L* l) {
                // With UseDblClick set, the double click is the gesture that executes the item.
                l->SetUseDblClick(true);
                l->OnExecuteItem = [&h](QObject*, TSBVertListItem*, bool&) { h.Free(); };
            },
            doubleClick),
        ListCase(
            "OnButtonClick, a click", outBar,
            [](THost& h, L* l) { l->OnButtonClick = [&h](QObject*, TSBVertListItem*) { h.Free(); }; }, click),
        ListCase(
            "OnBeforeScroll, the down scroll button", outBar,
            [](THost& h, L* l) { l->OnBeforeScroll = h.Freeing(); }, downButton),
        ListCase(
            "OnBeforeScroll, the wheel", outBar, [](THost& h, L* l) { l->OnBeforeScroll = h.Freeing(); },
            wheel),
        ListCase(
            "OnAfterScroll, the down scroll button", outBar,
            [](THost& h, L* l) { l->OnAfterScroll = h.Freeing(); }, downButton),
        ListCase(
            "OnAfterScroll, the wheel", outBar, [](THost& h, L* l) { l->OnAfterScroll = h.Freeing(); },
            wheel),
        ListCase(
            "OnHotTrackItem, a mouse move", outBar,
            [](THost& h, L* l) { l->OnHotTrackItem = [&h](QObject*, TSBVertListItem*) { h.Free(); }; },
            [](L* l) { Mouse(QPointer<QWidget>(l), QEvent::MouseMove, OnItem(l, 2)); }),
        ListCase(
            "OnBeforeMouseDown, a press", outBar,
            [](THost& h, L* l) { l->OnBeforeMouseDown = [&h](QObject*, int, int) { h.Free(); }; }, click),
        ListCase(
            "OnMouseDown, a press", outBar,
            [](THost& h, L* l) {
                l->OnMouseDown = [&h](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
                    h.Free();
                };
            },
            click),
        ListCase(
            "OnMouseDown, a right press", outBar,
            [](THost& h, L* l) {
                l->OnMouseDown = [&h](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
                    h.Free();
                };
            },
            [](L* l) { Click(l, OnItem(l, 2), Qt::RightButton); }),
        ListCase(
            "OnDblClick, a double click", outBar, [](THost& h, L* l) { l->OnDblClick = h.Freeing(); },
            doubleClick),
        ListCase(
            "OnPopupMenu, the context menu", outBar,
            [](THost& h, L* l) {
                l->OnPopupMenu = [&h](QObject*, TSBVertListItem*, QMenu*& menu) {
                    // The menu is parented to the target, so freeing the target frees the menu
                    // too.
                    menu = new QMenu(h.target);
                    h.Free();
                };
            },
            [](L* l) { ContextMenu(l, OnItem(l, 2)); }),
        ListCase(
            "OnChanging, a click", outBar,
            [](THost& h, L* l) {
                l->OnChanging = [&h](QObject*, TSBVertListItem*, TItemChange, bool&) { h.Free(); };
            },
            click),
        ListCase(
            "OnChange, a click", outBar,
            [](THost& h, L* l) { l->OnChange = [&h](QObject*, TSBVertListItem*, TItemChange) { h.Free(); }; },
            click),
        ListCase(
            "OnSelectItem, a click", outBar,
            [](THost& h, L* l) { l->OnSelectItem = [&h](QObject*, TSBVertListItem*, bool) { h.Free(); }; },
            click),
        ListCase(
            "OnEditing, F2", outBar,
            [](THost& h, L* l) {
                // F2 is sent with item 2 selected.
                l->SetSelectedItem(l->Item(2));
                l->OnEditing = [&h](QObject*, TSBVertListItem*, bool&) { h.Free(); };
            },
            [](L* l) { Key(l, Qt::Key_F2); }),
        ListCase(
            "OnEdited, Enter", outBar,
            [](THost& h, L* l) { l->OnEdited = [&h](QObject*, TSBVertListItem*, QString&) { h.Free(); }; },
            [](L* l) {
                // Editing starts directly, and Enter goes to the edit control that ends it.
                l->EditCaption(l->Item(2));
                Key(l->EditControl(), Qt::Key_Return);
            }),
        ListCase(
            "OnEndDrag, a drag within the list", outBar,
            [](THost& h, L* l) { l->OnEndDrag = [&h](QObject*, QObject*) { h.Free(); }; },
            [](L* l) { DragWithin(l, false); }),
        ListCase(
            "OnInsert, a copy dropped", outBar,
            [](THost& h, L* l) { l->OnInsert = [&h](QObject*, TSBVertListItem*) { h.Free(); }; },
            [](L* l) { DragWithin(l, true); }),
        ListCase(
            "OnDeletion, a move dropped", outBar,
            [](THost& h, L* l) { l->OnDeletion = [&h](QObject*, TSBVertListItem*) { h.Free(); }; },
            [](L* l) { DragWithin(l, false); }),
        ListCase(
            "OnDeletion, Clear", outBar,
            [](THost& h, L* l) { l->OnDeletion = [&h](QObject*, TSBVertListItem*) { h.Free(); }; },
            [](L* l) { l->Clear(); }),
    };
}

std::vector<THandlerCase> BarCases()
{
    using B = TSBOutBar;
    const auto clickItem = [](B* b) { Click(b->GetActiveListView(), OnItem(b->GetActiveListView(), 2)); };
    const auto clickCaption = [](B* b) {
        // Rectangle of the second page's caption, page 1.
        const TRect r = b->GetButtonRect(1);
        Click(b, QPoint(r.Left + 5, r.Top + 3));
    };
    const auto editCaption = [](B* b) {
        // Edits page 0's caption, changes the text and ends the edit with Enter.
        b->EditGroupCaption(0);
        b->Editor()->setText(QStringLiteral("Renamed"));
        Key(b->Editor(), Qt::Key_Return);
    };
    return {
        BarCase(
            "the bar's OnExecuteItem, a click",
            [](THost& h, B* b) { b->OnExecuteItem = [&h](QObject*, TSBVertListItem*, bool&) { h.Free(); }; },
            clickItem),
        BarCase(
            "the bar's OnButtonClick, a click",
            [](THost& h, B* b) { b->OnButtonClick = [&h](QObject*, TSBVertListItem*) { h.Free(); }; },
            clickItem),
        BarCase(
            "the bar's OnHotTrackItem, a mouse move",
            [](THost& h, B* b) { b->OnHotTrackItem = [&h](QObject*, TSBVertListItem*) { h.Free(); }; },
            [](B* b) {
                TSBVertListView* l = b->GetActiveListView();
                Mouse(QPointer<QWidget>(l), QEvent::MouseMove, OnItem(l, 2));
            }),
        BarCase(
            "the bar's OnPopupMenu, the context menu",
            [](THost& h, B* b) {
                b->OnPopupMenu = [&h](QObject*, TSBVertListItem*, QMenu*& menu) {
                    menu = new QMenu(h.target);
                    h.Free();
                };
            },
            [](B* b) { ContextMenu(b->GetActiveListView(), OnItem(b->GetActiveListView(), 2)); }),
        BarCase(
            "OnChanging, a click on another page's caption",
            [](THost& h, B* b) { b->OnChanging = [&h](QObject*, int, bool&) { h.Free(); }; }, clickCaption),
        BarCase(
            "OnChange, a click on another page's caption", [](THost& h, B* b) { b->OnChange = h.Freeing(); },
            clickCaption),
        BarCase(
            "OnChange, a drag held over another page's caption",
            [](THost& h, B* b) { b->OnChange = h.Freeing(); },
            [](B* b) {
                const TRect r = b->GetButtonRect(1);
                const QPoint over(r.Left + 5, r.Top + 3);
                // The cursor is placed over the caption as well as passed to SBDragOver, before
                // the drag timer's tick is run by hand.
                QCursor::setPos(b->mapToGlobal(over));
                b->SBDragOver(over);
                b->DragTimerTick();
            }),
        BarCase(
            "OnChange, the active page removed", [](THost& h, B* b) { b->OnChange = h.Freeing(); },
            [](B* b) { b->RemoveGroup(b->ActiveGroup()); }),
        BarCase(
            "OnGroupCaptionChanging, the caption editor's Enter",
            [](THost& h, B* b) {
                b->OnGroupCaptionChanging = [&h](QObject*, TSBOutBarGroup*, const QString&, bool&) {
                    h.Free();
                };
            },
            editCaption),
        BarCase(
            "OnGroupCaptionChanged, the caption editor's Enter",
            [](THost& h, B* b) { b->OnGroupCaptionChanged = [&h](QObject*, TSBOutBarGroup*) { h.Free(); }; },
            editCaption),
        BarCase(
            "OnGroupCaptionChanged, a right click on the page that ends the edit",
            [](THost& h, B* b) { b->OnGroupCaptionChanged = [&h](QObject*, TSBOutBarGroup*) { h.Free(); }; },
            [](B* b) {
                b->EditGroupCaption(0);
                b->Editor()->setText(QStringLiteral("Renamed"));
                // A right click on the page's list ends the open caption edit.
                Click(b->GetActiveListView(), OnItem(b->GetActiveListView(), 2), Qt::RightButton);
            }),
    };
}

template <class T>
THandlerCase WidgetCase(const char* name, std::function<T*(THost&)> make,
                        std::function<void(THost&, T*)> handler, std::function<void(T*)> run)
{
    return {name,
            [=](THost& h) -> QWidget* {
                // Builds the control first, then sets the freeing handler on it.
                T* control = make(h);
                handler(h, control);
                return control;
            },
            [=](THost&, QWidget* control) { run(static_cast<T*>(control)); }};
}

TSBHeaderButton* MakeHeaderButton(THost& h)
{
    auto* b = new TSBHeaderButton(h.panel);
    b->setGeometry(10, 10, 200, 30);
    b->SetCaption(QStringLiteral("Tasks"));
    b->SetButtonInCaption(true);
    return b;
}

// An out header with a header panel that drops down below it.
TSBOutHeader* MakeOutHeader(THost& h)
{
    auto* header = new TSBOutHeader(h.panel);
    header->setGeometry(10, 10, 300, 30);
    auto* panel = new TSBHeaderPanel(h.panel);
    panel->setGeometry(10, 200, 200, 120);
    panel->hide();
    header->SetHeaderPanel(panel);
    return header;
}

TSBHeaderPanel* MakeHeaderPanel(THost& h)
{
    auto* panel = new TSBHeaderPanel(h.panel);
    panel->setGeometry(10, 10, 200, 120);
    return panel;
}

std::vector<THandlerCase> OtherCases()
{
    using HB = TSBHeaderButton;
    using OH = TSBOutHeader;
    using HP = TSBHeaderPanel;
    // Stored once and reused by several cases below.
    const std::function<HB*(THost&)> headerButton = MakeHeaderButton;
    const std::function<OH*(THost&)> outHeader = MakeOutHeader;
    const std::function<HP*(THost&)> headerPanel = MakeHeaderPanel;
    const auto pressCaption = [](HB* b) { Click(b, QPoint(5, 10)); };
    return {
        WidgetCase<TSBHotButton>(
            "hot button OnButtonClick, a click",
            [](THost& h) {
                auto* b = new TSBHotButton(h.panel);
                b->move(10, 10);
                return b;
            },
            [](THost& h, TSBHotButton* b) { b->OnButtonClick = h.Freeing(); },
            [](TSBHotButton* b) { Click(b, QPoint(5, 5)); }),
        WidgetCase<TSBHotButton>(
            "hot button OnInternalClick, a click",
            [](THost& h) {
                auto* b = new TSBHotButton(h.panel);
                b->move(10, 10);
                return b;
            },
            [](THost& h, TSBHotButton* b) { b->OnInternalClick = h.Freeing(); },
            [](TSBHotButton* b) { Click(b, QPoint(5, 5)); }),
        WidgetCase<HB>(
            "header button OnButtonClick, a press on its caption", headerButton,
            [](THost& h, HB* b) { b->OnButtonClick = h.Freeing(); }, pressCaption),
        WidgetCase<HB>(
            "header button OnClick, a click", headerButton, [](THost& h, HB* b) { b->OnClick = h.Freeing(); },
            pressCaption),
        WidgetCase<HB>(
            "header button OnDblClick, a double click", headerButton,
            [](THost& h, HB* b) { b->OnDblClick = h.Freeing(); },
            [](HB* b) { DoubleClick(b, QPoint(5, 10)); }),
        WidgetCase<HB>(
            "header button OnTrackMouse, a press elsewhere", headerButton,
            [](THost& h, HB* b) {
                // Tracking is turned on and the button pressed down while the case is made, so the
                // button is already registered with the mouse manager before the gesture.
                b->SetTrackMouse(true);
                b->MouseDown(Qt::LeftButton, 5, 10);
                b->OnTrackMouse = [&h](QObject*, bool&) { h.Free(); };
            },
            [](HB* b) {
                QWidget* elsewhere = b->window();
                // (400,400) in the 440 by 440 window is well away from the button at 10 to 210 by
                // 10 to 40.
                QTest::mouseClick(elsewhere, Qt::LeftButton, Qt::NoModifier, QPoint(400, 400));
            }),
        WidgetCase<OH>(
            "out header OnButtonClick, a press on its left button", outHeader,
            [](THost& h, OH* o) { o->OnButtonClick = h.Freeing(); },
            [](OH* o) { Click(o->LeftButton(), QPoint(5, 5)); }),
        WidgetCase<OH>(
            "out header OnDropHeaderPanel, a press on its left button", outHeader,
            [](THost& h, OH* o) { o->OnDropHeaderPanel = [&h](QObject*, QPoint&) { h.Free(); }; },
            [](OH* o) { Click(o->LeftButton(), QPoint(5, 5)); }),
        WidgetCase<OH>(
            "out header OnTrackMouse, a press elsewhere", outHeader,
            [](THost& h, OH* o) {
                // The out header's left button tracks the mouse, and the header is put down so an
                // outside click can close it.
                o->LeftButton()->SetTrackMouse(true);
                o->SetButtonDown(true);
                o->OnTrackMouse = [&h](QObject*, bool&) { h.Free(); };
            },
            [](OH* o) {
                QWidget* elsewhere = o->window();
                QTest::mouseClick(elsewhere, Qt::LeftButton, Qt::NoModifier, QPoint(400, 400));
            }),
        WidgetCase<OH>(
            "out header OnClick, a click on its left button", outHeader,
            [](THost& h, OH* o) { o->OnClick = h.Freeing(); },
            [](OH* o) { Click(o->LeftButton(), QPoint(5, 5)); }),
        WidgetCase<HP>(
            "header panel's pin OnButtonClick, a click", headerPanel,
            [](THost& h, HP* p) { p->OnRightButtonClick() = h.Freeing(); },
            [](HP* p) { Click(p->PinButton(), QPoint(5, 5)); }),
        WidgetCase<HP>(
            "header panel's header OnButtonClick, a press", headerPanel,
            [](THost& h, HP* p) {
                // ButtonInCaption makes the press on the header count as a button press.
                p->SetButtonInCaption(true);
                p->OnLeftButtonClick() = h.Freeing();
            },
            [](HP* p) { Click(p->HeaderButton(), QPoint(5, 5)); }),
        WidgetCase<HP>(
            "header panel OnClick, a click on its header", headerPanel,
            [](THost& h, HP* p) { p->OnClick = h.Freeing(); },
            [](HP* p) { Click(p->HeaderButton(), QPoint(5, 5)); }),
        WidgetCase<TSBTranspScrollBar>(
            "scroll bar OnChange, a click on its lower button",
            [](THost& h) {
                auto* bar = new TSBTranspScrollBar(h.panel);
                bar->setGeometry(10, 10, 16, 100);
                return bar;
            },
            [](THost& h, TSBTranspScrollBar* bar) { bar->OnChange = h.Freeing(); },
            [](TSBTranspScrollBar* bar) { Click(bar, QPoint(5, 95)); }),
        WidgetCase<TSBScrollButton>(
            "scroll button OnSelect, a press",
            [](THost& h) {
                auto* b = new TSBScrollButton(h.panel);
                b->move(10, 10);
                return b;
            },
            [](THost& h, TSBScrollButton* b) { b->OnSelect = h.Freeing(); },
            [](TSBScrollButton* b) { Click(b, QPoint(3, 3)); }),
        WidgetCase<TSBSplitterPanel>(
            "splitter panel OnSmoothVisible, a part hidden",
            [](THost& h) {
                auto* p = new TSBSplitterPanel(h.panel);
                p->setGeometry(10, 10, 300, 200);
                // Smooth visibility over 2 steps, then a vertical split. Hiding the first part
                // runs its OnSmoothVisible.
                p->SetSmoothVisible(true);
                p->SetSmoothStepCount(2);
                p->SplitVert();
                return p;
            },
            [](THost& h, TSBSplitterPanel* p) {
                TCustomSBSplitterPanel *first, *second;
                // GetControls fills both pointers with the split's two parts.
                p->GetControls(first, second);
                first->OnSmoothVisible = [&h](QObject*, bool) { h.Free(); };
            },
            [](TSBSplitterPanel* p) {
                TCustomSBSplitterPanel *first, *second;
                p->GetControls(first, second);
                first->hide();
            }),
    };
}

} // namespace

// Each handler of each control, run by the gestures that run it, frees the control, or the panel
// round it; the control's code after the handler touches nothing of it.
TEST(SBFreedByHandler, EveryHandlerMayFreeItsControl)
{
    std::vector<THandlerCase> cases;
    // The out bar's lists run the same handlers, under the bar's own.
    for (const auto& some : {ListCases(false), ListCases(true), BarCases(), OtherCases()})
        cases.insert(cases.end(), some.begin(), some.end());
    for (const THandlerCase& c : cases) {
        // Every case runs twice: once freeing the control, once freeing the panel around it.
        for (const bool wholePanel : {false, true}) {
            SCOPED_TRACE(c.name + (wholePanel ? ", freeing the panel round it" : ", freeing the control"));
            THost h;
            QWidget* control = c.make(h);
            // target is set only after make. Handlers read it when they run, not when they are
            // created.
            h.target = wholePanel ? h.panel : control;
            h.window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window));
            h.window.activateWindow();
            c.run(h, control);
            // Runs posted events so anything the gesture queued is handled before the checks.
            QApplication::processEvents();
            EXPECT_EQ(h.freed, 1);
            EXPECT_TRUE(h.target.isNull());
        }
    }
    // Frees the global mouse manager that the tracking cases used.
    FreeMouseManager();
}
