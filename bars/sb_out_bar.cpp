/*
 * Gives each page of the out bar a list view whose look and behaviour settings follow the bar
 * until a different value is set on the list itself. For each setting the list keeps a parent
 * flag: its own setters clear the flag on a changed value, SetParentX sets it again and pulls the
 * bar's values through TakeFromBar, and the bar's setters push new values only to lists whose flag
 * is set. The list's event hooks add the bar's handlers, guarded by QPointer against handlers that
 * free the list, item or bar. Image lists fall back from the list's own to the bar's, and start-up
 * draws and registers three drag cursors.
 */
#include "bars/sb_out_bar.h"

#include "platform/cursors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <functional>
#include <map>

// ---- list on a page ----

TSBOutBarVertListView::TSBOutBarVertListView(QWidget* parent)
    : TSBVertListView(parent)
{
    SetBorderSingle(false);
}

TSBOutBar* TSBOutBarVertListView::OutBar() const
{
    // The parent widget must be a page whose OutBar is a TSBOutBar; otherwise the result is null
    // and each caller leaves out the bar's part.
    auto* page = qobject_cast<TSBOutBarGroup*>(parentWidget());
    return page ? qobject_cast<TSBOutBar*>(page->OutBar()) : nullptr;
}

// A value different from the current one makes the setting the list's own, so later changes on the
// bar skip it; the same value keeps the flag. The base setter runs in both cases. TakeFromBar and
// the bar's setters call the base setters directly, so values from the bar leave the flags set.
#define SB_LIST_SETTER(Name, Type)                                                                 \
    void TSBOutBarVertListView::Set##Name(Type value)                                              \
    {                                                                                              \
        if (value != Name())                                                                       \
            m_parent##Name = false;                                                                \
        TSBVertListView::Set##Name(value);                                                     \
    }
SB_LIST_SETTER(GradientBeginColor, TColor)
SB_LIST_SETTER(GradientEndColor, TColor)
SB_LIST_SETTER(BackgroundMode, TBackgroundModeGlobal)
SB_LIST_SETTER(DragEnabled, bool)
SB_LIST_SETTER(DragPlaceColor, TColor)
SB_LIST_SETTER(HighlightColor, TColor)
SB_LIST_SETTER(HighlightFontColor, TColor)
SB_LIST_SETTER(HighlightSelection, bool)
SB_LIST_SETTER(ScrollButtonsPos, TScrollButtonsPos)
SB_LIST_SETTER(SelectionType, TSelectionType)
SB_LIST_SETTER(SunkSelected, bool)
SB_LIST_SETTER(UseDblClick, bool)
SB_LIST_SETTER(WrapLineCount, int)
#undef SB_LIST_SETTER

void TSBOutBarVertListView::SetBackground(const TBitmap& value)
{
    // Pictures are compared as images, so assigning one with the same pixels keeps the background
    // following the bar.
    if (value.ToImage() != Background().ToImage())
        m_parentBackground = false;
    TSBVertListView::SetBackground(value);
}

// Turning a flag on calls TakeFromBar, which takes every flagged setting from the bar, not only
// this one; turning it off keeps the current value as the list's own.
#define SB_PARENT_SETTER(Name)                                                                     \
    void TSBOutBarVertListView::SetParent##Name(bool value)                                        \
    {                                                                                              \
        if (value == m_parent##Name)                                                               \
            return;                                                                                \
        m_parent##Name = value;                                                                    \
        if (value)                                                                                 \
            TakeFromBar();                                                                         \
    }
SB_PARENT_SETTER(Background)
SB_PARENT_SETTER(BackgroundMode)
SB_PARENT_SETTER(DragEnabled)
SB_PARENT_SETTER(DragPlaceColor)
SB_PARENT_SETTER(GradientBeginColor)
SB_PARENT_SETTER(GradientEndColor)
SB_PARENT_SETTER(HighlightColor)
SB_PARENT_SETTER(HighlightFontColor)
SB_PARENT_SETTER(HighlightSelection)
SB_PARENT_SETTER(ScrollButtonsPos)
SB_PARENT_SETTER(SelectionType)
SB_PARENT_SETTER(SunkSelected)
SB_PARENT_SETTER(UseDblClick)
SB_PARENT_SETTER(WrapLineCount)
#undef SB_PARENT_SETTER

void TSBOutBarVertListView::SetAllParentFlags()
{
    // All fourteen settings follow the bar after this; CreateListView calls it on each new list.
    m_parentBackground = m_parentBackgroundMode = m_parentDragEnabled = m_parentDragPlaceColor =
        m_parentGradientBeginColor = m_parentGradientEndColor = m_parentHighlightColor =
            m_parentHighlightFontColor = m_parentHighlightSelection = m_parentScrollButtonsPos =
                m_parentSelectionType = m_parentSunkSelected = m_parentUseDblClick = m_parentWrapLineCount = true;
    TakeFromBar();
}

// Without a bar nothing changes and the flags stay set.
void TSBOutBarVertListView::TakeFromBar()
{
    TSBOutBar* bar = OutBar();
    if (!bar)
        return;
    if (m_parentBackground)
        TSBVertListView::SetBackground(bar->Background());
    if (m_parentBackgroundMode)
        TSBVertListView::SetBackgroundMode(bar->BackgroundMode());
    if (m_parentDragEnabled)
        TSBVertListView::SetDragEnabled(bar->DragEnabled());
    if (m_parentDragPlaceColor)
        TSBVertListView::SetDragPlaceColor(bar->DragPlaceColor());
    if (m_parentGradientBeginColor)
        TSBVertListView::SetGradientBeginColor(bar->GradientBeginColor());
    if (m_parentGradientEndColor)
        TSBVertListView::SetGradientEndColor(bar->GradientEndColor());
    if (m_parentHighlightColor)
        TSBVertListView::SetHighlightColor(bar->HighlightColor());
    if (m_parentHighlightFontColor)
        TSBVertListView::SetHighlightFontColor(bar->HighlightFontColor());
    if (m_parentHighlightSelection)
        TSBVertListView::SetHighlightSelection(bar->HighlightSelection());
    if (m_parentScrollButtonsPos)
        TSBVertListView::SetScrollButtonsPos(bar->ScrollButtonsPos());
    if (m_parentSelectionType)
        TSBVertListView::SetSelectionType(bar->SelectionType());
    if (m_parentSunkSelected)
        TSBVertListView::SetSunkSelected(bar->SunkSelected());
    if (m_parentUseDblClick)
        TSBVertListView::SetUseDblClick(bar->UseDblClick());
    if (m_parentWrapLineCount)
        TSBVertListView::SetWrapLineCount(bar->WrapLineCount());
}

void TSBOutBarVertListView::SetOwnLargeImages(TImageList* value)
{
    // An own image list set here wins over the bar's; setting null lets InitImages fall back to
    // the bar's list.
    m_ownLarge = value;
    InitImages();
}

void TSBOutBarVertListView::SetOwnSmallImages(TImageList* value)
{
    m_ownSmall = value;
    InitImages();
}

void TSBOutBarVertListView::InitImages()
{
    TSBOutBar* bar = OutBar();
    // The order is the list's own images, then the bar's, then none when there is no bar.
    SetLargeImages(m_ownLarge ? m_ownLarge.data() : bar ? bar->LargeImages() : nullptr);
    SetSmallImages(m_ownSmall ? m_ownSmall.data() : bar ? bar->SmallImages() : nullptr);
}

// The bar's events come after the list's own, each only while the list and the item are there.
void TSBOutBarVertListView::DoButtonClick(TSBVertListItem* item)
{
    // The list's handler may free the list, so the bar's event is raised only while self is still
    // set, the item is not null and the item is still in the list.
    QPointer<TSBOutBarVertListView> self(this);
    TSBVertListView::DoButtonClick(item);
    if (!self || !item || IndexOf(item) < 0)
        return;
    if (TSBOutBar* bar = OutBar())
        CallEventAlive(this, bar->OnButtonClick, this, item);
}

bool TSBOutBarVertListView::DoExecuteItem(TSBVertListItem* item)
{
    // Here the bar's handler runs first. If it frees the list or takes the item out, true is
    // returned so nothing else handles the gone item; if it sets processed, the list's own
    // handling is skipped.
    bool processed = false;
    if (TSBOutBar* bar = OutBar())
        if (!CallEventAlive(this, bar->OnExecuteItem, this, item, processed) || (item && IndexOf(item) < 0))
            return true;
    if (!processed)
        processed = TSBVertListView::DoExecuteItem(item);
    return processed;
}

void TSBOutBarVertListView::DoHotTrackItem(TSBVertListItem* item)
{
    // A null item still reaches the bar; only a non-null item that has left the list stops it.
    QPointer<TSBOutBarVertListView> self(this);
    TSBVertListView::DoHotTrackItem(item);
    // An item the list's handler took away is no longer the one the bar hears of.
    if (!self || (item && IndexOf(item) < 0))
        return;
    if (TSBOutBar* bar = OutBar())
        CallEventAlive(this, bar->OnHotTrackItem, this, item);
}

QMenu* TSBOutBarVertListView::DoPopupMenu(TSBVertListItem* item)
{
    // Without a bar or a bar popup handler the list picks its menu; otherwise the list's PopupMenu
    // goes to the bar's handler, and whatever menu holds after the call is returned.
    TSBOutBar* bar = OutBar();
    if (!bar || !bar->OnPopupMenu)
        return TSBVertListView::DoPopupMenu(item);
    QMenu* menu = PopupMenu();
    CallEventAlive(this, bar->OnPopupMenu, this, item, menu);
    return menu;
}

void TSBOutBarVertListView::SelectedItemChanged()
{
    // With OneSelected on, selecting in this list clears the selection of the lists on every other
    // page; this list's own page is passed so it is left alone.
    if (TSBOutBar* bar = OutBar())
        bar->ClearAllSelected(qobject_cast<TSBOutBarGroup*>(parentWidget()));
}

void TSBOutBarVertListView::mousePressEvent(QMouseEvent* e)
{
    QPointer<TSBOutBarVertListView> self(this);
    // Only a right press cancels a caption edit on the bar before the list handles the press; the
    // guard stops the base handler running on a freed list.
    if (e->button() == Qt::RightButton)
        if (TSBOutBar* bar = OutBar())
            bar->CancelEdit(); // the caption it stores may have handlers that free the bar
    if (self)
        TSBVertListView::mousePressEvent(e);
}

// ---- out bar ----

TSBOutBar::TSBOutBar(QWidget* parent)
    : TSBGroupBar(parent)
    , m_background(std::make_unique<TBitmap>())
{
    SetButtonSpaceColor(clGray);
    // Any change to the bar's bitmap, including one made through Assign, is handed to the
    // following lists by OnBkChange.
    m_background->OnChange = [this](TGraphic*) { OnBkChange(); };
}

TSBOutBar::~TSBOutBar()
{
    // Cleared first, so a change notice during destruction does not call into a bar being torn
    // down.
    m_background->OnChange = nullptr;
}

std::vector<TSBOutBarVertListView*> TSBOutBar::Lists() const
{
    // Lists are found as direct children of each page, page by page; other child widgets are
    // skipped.
    std::vector<TSBOutBarVertListView*> out;
    for (int i = 0; i < GroupCount(); ++i)
        for (QObject* o : Groups(i)->children())
            if (auto* list = qobject_cast<TSBOutBarVertListView*>(o))
                out.push_back(list);
    return out;
}

TSBOutBarGroup* TSBOutBar::NewGroup()
{
    TSBOutBarGroup* page = TSBGroupBar::NewGroup();
    if (!page)
        return nullptr; // a handler of the change freed the bar
    // Each new page gets a list filling the page's rectangle as it is at creation.
    CreateListView(page);
    return page;
}

TSBVertListView* TSBOutBar::CreateListView(TSBOutBarGroup* page)
{
    auto* list = new TSBOutBarVertListView(page);
    list->setGeometry(page->rect());
    list->SetColor(clAppWorkSpace);
    QPalette pal = list->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    list->setPalette(pal);
    // The flags are set before InitImages, so the list starts with all the bar's settings and,
    // having no own images yet, the bar's image lists.
    list->SetAllParentFlags();
    list->InitImages();
    list->show();
    return list;
}

TSBVertListView* TSBOutBar::GetActiveListView() const
{
    TSBOutBarGroup* page = ActiveGroup();
    return page ? page->GetListView() : nullptr;
}

void TSBOutBar::ClearAllSelected(TSBOutBarGroup* page)
{
    // With OneSelected off each page keeps its own selection.
    if (!m_oneSelected)
        return;
    // Each list's handlers may free lists, pages or the bar.
    QPointer<TSBOutBar> self(this);
    // The set of lists is fixed up front as guarded pointers, so a list freed during the loop is
    // skipped instead of touched.
    std::vector<QPointer<TSBOutBarVertListView>> lists;
    for (TSBOutBarVertListView* list : Lists())
        lists.emplace_back(list);
    for (const QPointer<TSBOutBarVertListView>& list : lists) {
        if (!self)
            return;
        // Only lists on other pages that have a selection are cleared; the given page's list keeps
        // its item.
        if (list && list->parentWidget() != page && list->GetSelectedItem())
            list->SetSelectedItem(nullptr);
    }
}

void TSBOutBar::SetOneSelected(bool value)
{
    if (value == m_oneSelected)
        return;
    m_oneSelected = value;
    // Turning it on clears every page but the active one at once; turning it off changes no
    // selection.
    if (value)
        ClearAllSelected(ActiveGroup());
}

void TSBOutBar::OnBkChange()
{
    // The base setter keeps the list's flag set; lists with their own background are skipped.
    ForLists([this](TSBOutBarVertListView* l) {
        if (l->ParentBackground())
            l->TSBVertListView::SetBackground(*m_background);
    });
}

void TSBOutBar::SetBackground(const TBitmap& value)
{
    m_background->Assign(value); // its change notice hands it on
    OnBkChange();
}

// An unchanged value returns before any list is touched. A new value is stored and given, through
// the base setter, only to lists whose flag for it is set.
#define SB_BAR_SETTER(Name, Type, Field)                                                           \
    void TSBOutBar::Set##Name(Type value)                                                          \
    {                                                                                              \
        if (value == Field)                                                                        \
            return;                                                                                \
        Field = value;                                                                             \
        ForLists([&](TSBOutBarVertListView* l) {                                                   \
            if (l->Parent##Name())                                                                 \
                l->TSBVertListView::Set##Name(value);                                              \
        });                                                                                        \
    }
SB_BAR_SETTER(BackgroundMode, TBackgroundModeGlobal, m_backgroundMode)
SB_BAR_SETTER(DragEnabled, bool, m_dragEnabled)
SB_BAR_SETTER(DragPlaceColor, TColor, m_dragPlaceColor)
SB_BAR_SETTER(GradientBeginColor, TColor, m_gradientBegin)
SB_BAR_SETTER(GradientEndColor, TColor, m_gradientEnd)
SB_BAR_SETTER(HighlightColor, TColor, m_highlightColor)
SB_BAR_SETTER(HighlightFontColor, TColor, m_highlightFontColor)
SB_BAR_SETTER(HighlightSelection, bool, m_highlightSelection)
SB_BAR_SETTER(ScrollButtonsPos, TScrollButtonsPos, m_scrollButtonsPos)
SB_BAR_SETTER(SelectionType, TSelectionType, m_selectionType)
SB_BAR_SETTER(SunkSelected, bool, m_sunkSelected)
SB_BAR_SETTER(UseDblClick, bool, m_useDblClick)
#undef SB_BAR_SETTER

void TSBOutBar::SetWrapLineCount(int value)
{
    // Counts below 1 go to RaiseError with SErrInvalidPropValue; the rest works as the other bar
    // setters.
    if (value < 1)
        RaiseError(SBString(SErrInvalidPropValue));
    if (value == m_wrapLineCount)
        return;
    m_wrapLineCount = value;
    ForLists([&](TSBOutBarVertListView* l) {
        if (l->ParentWrapLineCount())
            l->TSBVertListView::SetWrapLineCount(value);
    });
}

void TSBOutBar::SetLargeImages(TImageList* value)
{
    if (value == m_largeImages)
        return;
    // The watch on the old list's destruction is dropped, so its later destruction no longer
    // clears the new one.
    if (m_largeImages)
        disconnect(m_largeImages, &QObject::destroyed, this, nullptr);
    m_largeImages = value;
    // If the list is destroyed the bar sets itself back to null, and the lists fall back through
    // InitImages.
    if (value)
        connect(value, &QObject::destroyed, this, [this] { SetLargeImages(nullptr); });
    // Each list reruns InitImages, so those with their own images keep them.
    ForLists([](TSBOutBarVertListView* l) { l->InitImages(); });
}

void TSBOutBar::SetSmallImages(TImageList* value)
{
    if (value == m_smallImages)
        return;
    if (m_smallImages)
        disconnect(m_smallImages, &QObject::destroyed, this, nullptr);
    m_smallImages = value;
    if (value)
        connect(value, &QObject::destroyed, this, [this] { SetSmallImages(nullptr); });
    ForLists([](TSBOutBarVertListView* l) { l->InitImages(); });
}

// ---- start-up: the cursors of the program's resources ----

namespace {

// Monochrome 32 by 32: black lines with a white rim, everything else transparent.
QPixmap CursorCanvas(const std::function<void(QPainter&)>& draw)
{
    // 32 by 32, all transparent until drawn.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The shape is drawn twice, first with a 3-pixel white pen, then with a 1-pixel black one over
    // it, so each black line keeps a white pixel on each side. Antialiasing is off so every pixel
    // is white, black or transparent.
    for (int pass = 0; pass < 2; ++pass) {
        p.setPen(QPen(pass == 0 ? Qt::white : Qt::black, pass == 0 ? 3 : 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        draw(p);
    }
    return pm;
}

void DrawArrowWithPage(QPainter& p, bool plus)
{
    // The arrow, its tip on the hot spot (16, 8).
    const QPoint arrow[] = {{16, 8}, {16, 21}, {19, 18}, {22, 24}, {24, 23}, {21, 17}, {25, 17}};
    // No brush is set, so the arrow is an outline only.
    p.drawPolygon(arrow, 7);
    // The page outline at its lower right.
    p.drawRect(22, 22, 7, 8);
    if (plus) {
        // The plus is 7 pixels each way, centred at (9, 23), left of the arrow.
        p.drawLine(6, 23, 12, 23);
        p.drawLine(9, 20, 9, 26);
    }
}

const std::map<QString, std::function<QCursor()>>& CursorResources()
{
    // Built once on first use; each lookup calls its lambda and builds a fresh cursor.
    static const std::map<QString, std::function<QCursor()>> table = {
        {QStringLiteral("OUTDRAGMOVE"),
         [] { return QCursor(CursorCanvas([](QPainter& p) { DrawArrowWithPage(p, false); }), 16, 8); }},
        {QStringLiteral("OUTDRAGCOPY"),
         [] { return QCursor(CursorCanvas([](QPainter& p) { DrawArrowWithPage(p, true); }), 16, 8); }},
        {QStringLiteral("OUTNODROP"), [] {
             // A circle with a slash; the hot spot (8, 8) is the circle's centre.
             return QCursor(CursorCanvas([](QPainter& p) {
                                p.drawEllipse(QRect(2, 2, 12, 12));
                                p.drawLine(4, 12, 12, 4);
                            }),
                            8, 8);
         }},
    };
    return table;
}

} // namespace

QCursor LoadCursorChecked(const QString& name)
{
    const auto& table = CursorResources();
    const auto it = table.find(name);
    // Names not in the table go to RaiseError with SErrLoadingCursor.
    if (it == table.end())
        RaiseError(SBString(SErrLoadingCursor));
    return it->second();
}

void InitSideBarUnit()
{
    // Registers the three cursors with Screen under ids 100, 101 and crNoDrop.
    Screen->SetCursor(100, LoadCursorChecked(QStringLiteral("OUTDRAGMOVE")));
    Screen->SetCursor(101, LoadCursorChecked(QStringLiteral("OUTDRAGCOPY")));
    Screen->SetCursor(crNoDrop, LoadCursorChecked(QStringLiteral("OUTNODROP")));
}
