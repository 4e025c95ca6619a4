/*
 * Implements a vertical stack of captioned pages: each page is a child widget of the bar, and the
 * bar keeps them in m_groups, with m_activeIndex naming the page on show. Caption buttons up to
 * the active one stack from the top, later ones stack from the bottom, and the active page fills
 * the space between; GetButtonRect, GetActiveGroupRect and GetNGroupFromXY all work from sums of
 * ButtonHeight. Page changes go through SetActiveGroupIndex, which asks OnChanging, may slide the
 * change in through a temporary view, and then raises OnChange. A line editor laid over a caption
 * button edits that caption: it stores on Enter or loss of focus and drops the text on Escape.
 * Handlers may free a page or the bar, so code that raises events holds QPointer guards and stops
 * once they come back null.
 */
#include "bars/sb_group_bar.h"

#include "bars/dock_bar_common.h"
#include "bars/sb_list_view.h"
#include "platform/cursors.h"

#include <QDragEnterEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

// ---- page ----

TSBOutBarGroup::TSBOutBarGroup(TCustomSBGroupBar* bar)
{
    // Starts hidden. SetOutBar keeps the hidden state across reparenting, so a page shows only
    // once the bar makes it active.
    QWidget::setVisible(false);
    // paintEvent fills the whole rect with m_color, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (bar)
        SetOutBar(bar);
}

TSBOutBarGroup::~TSBOutBarGroup()
{
    // Skipped while the bar's destructor runs; that destructor clears each page's m_bar itself
    // before freeing it.
    if (m_bar && !m_bar->m_destroying) {
        // A page going away takes no caption.
        if (m_bar->m_editor)
            m_bar->m_editor->EditorCanceled = true;
        // With EditorCanceled set, CancelEdit only hides the editor, so no caption handler runs
        // for a page that is going away.
        m_bar->CancelEdit();
        if (m_bar)
            m_bar->SafeRemoveGroup(this);
    }
}

void TSBOutBarGroup::SetCaption(const QString& value)
{
    // The bar's handlers may free this page, or the bar with it.
    QPointer<TSBOutBarGroup> self(this);
    // A veto, or a handler that frees the bar, stops the change before the field is touched. self
    // catches a handler that freed only this page.
    if (value == m_caption || !DoCaptionChanging(value) || !self)
        return;
    m_caption = value;
    DoCaptionChanged();
    // Repaints only this page's caption button, not the whole bar.
    if (self && m_bar)
        m_bar->UpdateButton(GetIndex());
}

bool TSBOutBarGroup::DoCaptionChanging(const QString& newCaption)
{
    // A page with no bar has no handler that could veto.
    return !m_bar || m_bar->DoGroupCaptionChanging(this, newCaption);
}

void TSBOutBarGroup::DoCaptionChanged()
{
    if (m_bar)
        m_bar->DoGroupCaptionChanged(this);
}

void TSBOutBarGroup::SetCaptionAlignment(TAlignment value)
{
    if (value == m_captionAlignment)
        return;
    m_captionAlignment = value;
    if (m_bar)
        m_bar->UpdateButton(GetIndex());
}

void TSBOutBarGroup::SetCaptionAutoSize(bool value)
{
    if (value == m_captionAutoSize)
        return;
    m_captionAutoSize = value;
    // The caption size changes every button's height below and above, so the whole layout is
    // redone.
    if (m_bar)
        m_bar->InitGroupSize();
}

void TSBOutBarGroup::SetCaptionHeight(int value)
{
    if (value == m_captionHeight)
        return;
    m_captionHeight = value;
    if (m_bar)
        m_bar->InitGroupSize();
}

void TSBOutBarGroup::SetColor(TColor value)
{
    if (value == m_color)
        return;
    m_color = value;
    // The page's colour also fills its caption button in DrawButton, so both the page and the bar
    // repaint.
    update();
    if (m_bar)
        m_bar->update();
}

void TSBOutBarGroup::SetOutBar(TCustomSBGroupBar* bar)
{
    if (bar == m_bar)
        return;
    // Leaving the old bar goes through SafeRemoveGroup, which picks a new active page there if
    // needed.
    if (m_bar)
        m_bar->SafeRemoveGroup(this);
    m_bar = bar;
    if (!bar) {
        setParent(nullptr);
        return;
    }
    // setParent hides a widget, so the hidden state read before it is restored afterwards.
    const bool hidden = isHidden();
    setParent(bar);
    setVisible(!hidden);
    bar->InsertGroup(this);
    QPointer<TCustomSBGroupBar> alive(bar);
    // While the bar loads, the page does not claim the active place.
    if (!bar->Loading())
        bar->SetActiveGroup(this); // its handlers may free the bar
    if (alive)
        alive->InitGroupSize();
}

int TSBOutBarGroup::GetIndex() const
{
    return m_bar ? m_bar->IndexOfGroup(this) : -1;
}

void TSBOutBarGroup::SetIndex(int value)
{
    if (!m_bar)
        return;
    auto& list = m_bar->m_groups;
    const int from = GetIndex();
    // Out-of-range targets are clamped: asking for 10 with four pages moves the page to index 3.
    value = std::clamp(value, 0, int(list.size()) - 1);
    if (from < 0 || value == from)
        return;
    // The active index follows the active page. Example: moving index 3 to 1 with active 2 gives
    // [a,d,b,c], so active becomes 3; moving 0 to 2 with active 1 makes active 0.
    int& active = m_bar->m_activeIndex;
    if (from == active)
        active = value;
    else if (from < active && value >= active)
        --active;
    else if (from > active && value <= active)
        ++active;
    list.erase(list.begin() + from);
    list.insert(list.begin() + value, this);
    m_bar->InitGroupSize();
}

// Appends the first free number to the base text. If the base text and base+"1" are both taken,
// the result is base+"2".
QString TSBOutBarGroup::InitCaption() const
{
    const QString base = SBString(SNewGroup);
    if (!m_bar || !m_bar->GroupByName(base))
        return base;
    for (int n = 1;; ++n) {
        const QString candidate = base + QString::number(n);
        if (!m_bar->GroupByName(candidate))
            return candidate;
    }
}

TSBVertListView* TSBOutBarGroup::GetListView() const
{
    return GetControlFromType<TSBVertListView>();
}

void TSBOutBarGroup::UpdateRects()
{
    // Only the active page holds real geometry; the others stay hidden.
    if (m_bar && GetIndex() == m_bar->m_activeIndex)
        m_bar->PlaceGroup(this, m_bar->GetActiveGroupRect());
    if (m_bar)
        m_bar->update();
}

void TSBOutBarGroup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorToQColor(m_color));
}

// Each TSBVertListView child gets the page's full rect.
void TSBOutBarGroup::FitList()
{
    // Its list fills the page.
    for (QObject* o : children())
        if (auto* list = qobject_cast<TSBVertListView*>(o))
            list->setGeometry(rect());
}

void TSBOutBarGroup::resizeEvent(QResizeEvent*)
{
    FitList();
}

void TSBOutBarGroup::changeEvent(QEvent* e)
{
    // Enabling or disabling a page changes its caption text colour. A font change can change the
    // caption height when CaptionAutoSize is on.
    if (e->type() == QEvent::EnabledChange && m_bar)
        m_bar->UpdateButton(GetIndex());
    else if (e->type() == QEvent::FontChange)
        UpdateRects();
    QWidget::changeEvent(e);
}

void TSBOutBarGroup::showEvent(QShowEvent*)
{
    // Showing a page from outside makes it active. The bar sets its index before it shows a page
    // itself, so the index then already matches and nothing more happens.
    FitList();
    if (m_bar && !m_bar->Loading() && GetIndex() != m_bar->m_activeIndex)
        m_bar->SetActiveGroup(this);
}

void TSBOutBarGroup::mousePressEvent(QMouseEvent* e)
{
    // A right click on the page closes the caption editor, keeping what was typed.
    if (e->button() == Qt::RightButton && m_bar)
        m_bar->CancelEdit(); // the last thing it does: its handlers may free the page
}

// ---- caption editor ----

TSBOutBarGroupEdit::TSBOutBarGroupEdit(TCustomSBGroupBar* bar)
    : QLineEdit(bar)
    , m_bar(bar)
{
    // Stays hidden until EditGroupCaption places it over a caption button.
    hide();
    setFrame(true);
}

void TSBOutBarGroupEdit::Show()
{
    // Cleared so that a later loss of focus or CancelEdit stores the text.
    EditorCanceled = false;
    show();
    raise();
    setFocus();
    selectAll();
}

// Returns false only when the caption's handlers freed the editor. When GroupIndex names no page,
// nothing is stored and the result is still true.
bool TSBOutBarGroupEdit::Store()
{
    QPointer<TSBOutBarGroupEdit> self(this);
    if (TSBOutBarGroup* group = m_bar->Groups(GroupIndex))
        group->SetCaption(text());
    return self;
}

void TSBOutBarGroupEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The caption's handlers may free the bar, and this editor with it.
        if (!Store())
            return;
        // Marked canceled after storing, so the loss of focus that hiding may bring does not store
        // a second time.
        EditorCanceled = true;
        hide();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        // Escape drops the typed text: the flag stops the focus-out handler from storing it.
        EditorCanceled = true;
        hide();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TSBOutBarGroupEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // The editor's own menu takes the focus while it is open: its items act on the editor,
    // which stays.
    if (!isVisible() || e->reason() == Qt::PopupFocusReason)
        return;
    // A loss of focus stores the text unless Enter or Escape already ended the edit.
    if (!EditorCanceled && !Store())
        return;
    hide();
}

// ---- bar ----

TCustomSBGroupBar::TCustomSBGroupBar(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAcceptDrops(true);
    // Half a second of hovering a caption during a drag switches to its page. DragTimerTick stops
    // the timer on its first tick, so each start gives one tick.
    m_dragTimer.setInterval(500);
    m_dragTimer.setSingleShot(false);
    connect(&m_dragTimer, &QTimer::timeout, this, &TCustomSBGroupBar::DragTimerTick);
    m_editor = new TSBOutBarGroupEdit(this);
    resize(150, 200);
}

TCustomSBGroupBar::~TCustomSBGroupBar()
{
    // Makes SafeRemoveGroup and the page destructor skip choosing a replacement active page while
    // everything goes.
    m_destroying = true;
    // The editor goes first: losing the focus as the bar's widgets go must not store a caption.
    m_editor->EditorCanceled = true;
    delete m_editor;
    m_editor = nullptr;
    // Every page is detached and freed first.
    const std::vector<TSBOutBarGroup*> groups = m_groups;
    m_groups.clear();
    for (TSBOutBarGroup* g : groups) {
        g->m_bar = nullptr;
        delete g;
    }
}

TSBOutBarGroup* TCustomSBGroupBar::Groups(int index) const
{
    // Returns null for any index out of range; much of the code uses this as its range check.
    return index >= 0 && index < GroupCount() ? m_groups[size_t(index)] : nullptr;
}

int TCustomSBGroupBar::IndexOfGroup(const TSBOutBarGroup* group) const
{
    const auto it = std::find(m_groups.begin(), m_groups.end(), group);
    return it == m_groups.end() ? -1 : int(it - m_groups.begin());
}

void TCustomSBGroupBar::SetActiveGroup(TSBOutBarGroup* group)
{
    SetActiveGroupIndex(IndexOfGroup(group));
}

TSBOutBarGroup* TCustomSBGroupBar::GroupByName(const QString& caption) const
{
    for (TSBOutBarGroup* g : m_groups)
        if (g->Caption() == caption)
            return g;
    return nullptr;
}

void TCustomSBGroupBar::InsertGroup(TSBOutBarGroup* group)
{
    // A null page or one already listed is ignored; new pages always go at the end.
    if (!group || IndexOfGroup(group) >= 0)
        return;
    m_groups.push_back(group);
    group->m_bar = this;
    // A page coming from elsewhere is reparented and hidden; only SetActiveGroupIndex shows it.
    if (group->parentWidget() != this) {
        group->setParent(this);
        group->hide();
    }
    group->update();
}

void TCustomSBGroupBar::SafeRemoveGroup(TSBOutBarGroup* group)
{
    const int index = IndexOfGroup(group);
    if (index < 0)
        return;
    // With one page left, or during destruction, no replacement is chosen.
    const bool activeGoes = !m_destroying && GroupCount() > 1 && index == m_activeIndex;
    TSBOutBarGroup* nextGroup = nullptr;
    if (activeGoes) {
        // The active page goes: the next one (the previous one for the last) takes its place.
        nextGroup = m_groups[size_t(index == GroupCount() - 1 ? index - 1 : index + 1)];
        m_groups.erase(m_groups.begin() + index);
        m_activeIndex = IndexOfGroup(nextGroup);
        group->hide();
        PlaceGroup(nextGroup, GetActiveGroupRect());
        nextGroup->show();
    } else {
        // Another page goes: the active one stays active.
        m_groups.erase(m_groups.begin() + index);
        // Example: removing index 0 while index 2 is active leaves the same page active at 1.
        if (m_groups.empty())
            m_activeIndex = -1;
        else if (index < m_activeIndex)
            --m_activeIndex;
        update();
    }
    // Hot and pressed indices past the new end are cleared so painting never reads past the list.
    if (m_hotGroup >= GroupCount())
        m_hotGroup = -1;
    if (m_pressedGroup >= GroupCount())
        m_pressedGroup = -1;
    // Detached before the change is told: a handler that frees the bar frees a page no longer
    // its own.
    group->m_bar = nullptr;
    if (!m_groups.empty())
        InitGroupSize();
    // OnChange is raised only when the active page was replaced.
    if (activeGoes)
        CallEventAlive(this, OnChange, this);
}

void TCustomSBGroupBar::RemoveGroup(TSBOutBarGroup* group)
{
    if (IndexOfGroup(group) < 0)
        return;
    // The change's handler may free the page, or the bar and its pages with it.
    QPointer<TSBOutBarGroup> page(group);
    SafeRemoveGroup(group);
    // If a handler already freed the page, the guard is null and delete does nothing.
    delete page.data();
}

TSBOutBarGroup* TCustomSBGroupBar::NewGroup()
{
    // Made without a bar and wired by hand, so SetOutBar's activation does not run and InitCaption
    // can already see the bar's captions.
    auto* group = new TSBOutBarGroup();
    group->setParent(this);
    group->hide();
    group->m_bar = this;
    group->m_caption = group->InitCaption();
    InsertGroup(group);
    QPointer<TCustomSBGroupBar> self(this);
    QPointer<TSBOutBarGroup> page(group);
    // Only the first page becomes active; later pages stay hidden. Returns null when a handler
    // freed the bar or the page.
    if (GroupCount() == 1)
        SetActiveGroupIndex(0);
    if (!self)
        return nullptr;
    InitGroupSize();
    return page;
}

void TCustomSBGroupBar::AddNewGroup()
{
    QPointer<TCustomSBGroupBar> self(this);
    // Any open edit is closed first, because EditGroupCaption would only close it and not open a
    // new one.
    CancelEdit();
    if (!self)
        return;
    const TSBOutBarGroup* added = NewGroup();
    if (!self || !added)
        return;
    // The new page is last, so its caption button is the one that gets the editor.
    EditGroupCaption(GroupCount() - 1);
}

void TCustomSBGroupBar::ExchangeGroup(int i, int j)
{
    if (!Groups(i) || !Groups(j) || i == j)
        return;
    TSBOutBarGroup* active = ActiveGroup();
    std::swap(m_groups[size_t(i)], m_groups[size_t(j)]);
    // The active page keeps its place as active; only its index follows the swap.
    m_activeIndex = IndexOfGroup(active);
    InitGroupSize();
}

void TCustomSBGroupBar::SelectNextGroup(bool forward)
{
    if (m_groups.empty())
        return;
    const int n = GroupCount();
    // Wraps both ways: with four pages and active 0, going back gives ((−1 % 4) + 4) % 4 = 3. A
    // disabled target page stops the move rather than being stepped over.
    SetActiveGroupIndex(((m_activeIndex + (forward ? 1 : -1)) % n + n) % n);
}

void TCustomSBGroupBar::SetActiveGroupIndex(int value)
{
    if (value == m_activeIndex || value < 0)
        return;
    // While loading, only the request is kept; Loaded applies it.
    if (m_loading) {
        m_loadedActive = value;
        return;
    }
    // The range first: an index past the pages has no page to ask whether it is enabled.
    if (value > GroupCount() - 1)
        RaiseErrorFmt(SBString(SErrInvalidActiveGroupIndex), 0, GroupCount() - 1);
    if (!GroupEnabled(value))
        return;
    // While a caption is edited, a switch request only closes the editor and keeps its text; the
    // page does not change.
    if (Editing()) {
        CancelEdit();
        return;
    }
    // The range is checked again because the handler may remove pages.
    if (!m_suppressChanging && OnChanging) {
        bool allow = true;
        // The handler may free the bar, or take the page away.
        if (!CallEventAlive(this, OnChanging, this, value, allow) || !allow || value > GroupCount() - 1)
            return;
    }
    TSBOutBarGroup* oldGroup = ActiveGroup();
    const TRect oldArea = GetActiveGroupRect();
    const bool down = value > m_activeIndex;
    // Animation needs at least two frames, an old page and a visible bar.
    const bool animate = m_frequency >= 2 && oldGroup && isVisible();
    // What shows now, before the caption buttons change sides.
    const QPixmap before = animate ? grab() : QPixmap();
    m_activeIndex = value;
    TSBOutBarGroup* newGroup = m_groups[size_t(value)];
    if (!animate) {
        PlaceGroup(newGroup, GetActiveGroupRect());
        newGroup->show();
    } else {
        Animate(newGroup, oldArea, down, before);
    }
    // The old page is collapsed to zero height at the new area's top, then hidden.
    if (oldGroup && oldGroup != newGroup) {
        const TRect a = GetActiveGroupRect();
        oldGroup->QWidget::setGeometry(a.Left, a.Top, a.Width(), 0);
        oldGroup->hide();
    }
    // Placed again so the geometry matches the final layout whichever path ran.
    PlaceGroup(newGroup, GetActiveGroupRect());
    update();
    QPointer<TSBOutBarGroup> page(newGroup);
    if (!CallEventAlive(this, OnChange, this) || !page)
        return;
    // Focuses the page's list only when the OnChange handler left both the bar and the page alive.
    if (TSBVertListView* list = newGroup->GetListView())
        if (list->isVisible())
            list->setFocus();
}

namespace {

// The frames of a page change: a strip of the old content and the new page, one above the other
// in the order they pass, shown through the swept area from a moving top.
class TGroupSlideView : public QWidget {
public:
    TGroupSlideView(QWidget* bar, const QPixmap& strip) : QWidget(bar), m_strip(strip)
    {
        setObjectName(QStringLiteral("sbGroupSlide"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void SetTop(int top)
    {
        m_top = top;
        setProperty("slideTop", top);
    }

protected:
    // Draws the strip shifted up by m_top, so the view shows strip rows m_top onward.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawPixmap(QPoint(0, -m_top), m_strip);
    }

private:
    QPixmap m_strip;
    int m_top = 0;
};

} // namespace

void TCustomSBGroupBar::Animate(TSBOutBarGroup* newGroup, const TRect& oldArea, bool down, const QPixmap& bar)
{
    // The swept area holds the old page and the caption buttons that change sides; the old
    // content is pushed out at one end while the new page comes in at the other.
    const TRect target = GetActiveGroupRect();
    const int h = target.Height();
    // The swept area spans both the old and the new active areas, from the higher top to the lower
    // bottom.
    const QRect swept(target.Left, std::min(oldArea.Top, target.Top), target.Width(),
                      std::max(oldArea.Bottom, target.Bottom) - std::min(oldArea.Top, target.Top));
    PlaceGroup(newGroup, target);
    if (h <= 0 || swept.width() <= 0 || swept.height() <= 0) {
        newGroup->show();
        return;
    }
    // grab() gives device pixels, so the copy rect is scaled by the ratio and the ratio set again.
    const qreal ratio = bar.devicePixelRatio();
    QPixmap before = bar.copy(QRect(swept.topLeft() * ratio, swept.size() * ratio));
    before.setDevicePixelRatio(ratio);
    newGroup->show();
    const QPixmap page = newGroup->grab();
    // Going down the old content leads and the new page follows; going up the other way round.
    QPixmap strip(QSize(swept.width(), swept.height() + h) * ratio);
    strip.setDevicePixelRatio(ratio);
    {
        QPainter p(&strip);
        p.drawPixmap(QPoint(0, down ? 0 : h), before);
        p.drawPixmap(QRect(0, down ? swept.height() : 0, swept.width(), h), page);
    }
    auto* view = new TGroupSlideView(this, strip);
    view->setGeometry(swept);
    view->SetTop(down ? 0 : h);
    view->show();
    view->raise();
    // Example: with frequency 4 and h = 100, offsets are 0, 25, 50 and 75, giving tops 0 to 75
    // going down and 100 to 25 going up.
    for (int step = 0; step < m_frequency; ++step) {
        const int offset = int(std::lround(double(step) * h / m_frequency));
        view->SetTop(down ? offset : h - offset);
        // repaint draws at once, so each frame shows with no event loop turn between frames.
        view->repaint();
    }
    // The real page is already shown under the view.
    delete view;
}

void TCustomSBGroupBar::PlaceGroup(TSBOutBarGroup* group, const TRect& r)
{
    // Sizes are clamped at zero for a bar too short for its caption buttons.
    group->QWidget::setGeometry(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
    // A page not shown yet gets its resize only when shown: fit its list now.
    group->FitList();
}

void TCustomSBGroupBar::Loaded()
{
    m_loading = false;
    if (m_loadedActive >= 0) {
        // The stored index is applied without asking OnChanging.
        m_suppressChanging = true;
        const int value = m_loadedActive;
        m_loadedActive = -1;
        QPointer<TCustomSBGroupBar> self(this);
        SetActiveGroupIndex(value);
        if (!self)
            return;
        m_suppressChanging = false;
    }
    InitGroupSize();
}

// ---- properties ----

void TCustomSBGroupBar::SetBorderStyle(TBorderStyle value)
{
    if (value == m_borderStyle)
        return;
    m_borderStyle = value;
    InitGroupSize();
}

void TCustomSBGroupBar::SetFlatGroups(bool value)
{
    if (value == m_flatGroups)
        return;
    m_flatGroups = value;
    update();
}

void TCustomSBGroupBar::SetHotTrack(bool value)
{
    if (value == m_hotTrack)
        return;
    m_hotTrack = value;
    update();
}

void TCustomSBGroupBar::SetButtonSpace(int value)
{
    // Negative spacing raises the library's invalid-value error.
    if (value < 0)
        RaiseError(SBString(SErrInvalidPropValue));
    if (value == m_buttonSpace)
        return;
    m_buttonSpace = value;
    InitGroupSize();
}

void TCustomSBGroupBar::SetHotColor(TColor value)
{
    if (value == m_hotColor)
        return;
    m_hotColor = value;
    update();
}

void TCustomSBGroupBar::SetFrequency(int value)
{
    // Read only at the next page change, so nothing repaints. Values below 2 turn the slide off.
    if (value < 0)
        return;
    m_frequency = value;
}

void TCustomSBGroupBar::SetButtonSpaceColor(TColor value)
{
    if (value == m_buttonSpaceColor)
        return;
    m_buttonSpaceColor = value;
    update();
}

void TCustomSBGroupBar::SetColor(TColor value)
{
    if (value == m_color)
        return;
    m_color = value;
    update();
}

// ---- geometry ----

TRect TCustomSBGroupBar::LayoutRect() const
{
    TRect r(0, 0, width(), height());
    // A single border takes one pixel on each side.
    if (m_borderStyle == bsSingle)
        InflateRect(r, -1, -1);
    return r;
}

int TCustomSBGroupBar::ButtonHeight(int index) const
{
    const TSBOutBarGroup* g = Groups(index);
    if (!g)
        return 0;
    // The stored gap is part of the height. Example: an auto-sized caption with a 12-pixel font
    // and a spacing of 2 gives 24 + 2 = 26.
    const int caption = g->CaptionAutoSize() ? 2 * QFontInfo(g->font()).pixelSize() : g->CaptionHeight();
    return caption + m_buttonSpace;
}

TRect TCustomSBGroupBar::GetButtonRect(int index) const
{
    if (index < 0 || index >= GroupCount())
        RaiseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    const TRect layout = LayoutRect();
    TRect r(layout.Left, 0, layout.Right, 0);
    // Example: layout 0..200, three buttons of 22 with spacing 2, active 0. Index 2 spans
    // 180..200, index 1 spans 158..178 and index 0 spans 0..20.
    if (index > m_activeIndex) {
        int below = 0;
        for (int i = index + 1; i < GroupCount(); ++i)
            below += ButtonHeight(i);
        r.Bottom = layout.Bottom - below;
        r.Top = r.Bottom - ButtonHeight(index) + m_buttonSpace;
    } else {
        int above = 0;
        for (int i = 0; i < index; ++i)
            above += ButtonHeight(i);
        r.Top = layout.Top + above;
        r.Bottom = r.Top + ButtonHeight(index) - m_buttonSpace;
    }
    return r;
}

TRect TCustomSBGroupBar::GetActiveGroupRect() const
{
    TRect r = LayoutRect();
    if (m_activeIndex < 0)
        return r;
    for (int i = 0; i <= m_activeIndex; ++i)
        r.Top += ButtonHeight(i);
    // Same example: the top is 22 − 2 = 20. The bottom is 200 − 44 + 2 = 158, meeting the top of
    // the first lower button.
    r.Top -= m_buttonSpace;
    for (int i = m_activeIndex + 1; i < GroupCount(); ++i)
        r.Bottom -= ButtonHeight(i);
    if (m_activeIndex < GroupCount() - 1)
        r.Bottom += m_buttonSpace;
    return r;
}

int TCustomSBGroupBar::GetNGroupFromXY(int x, int y) const
{
    const TRect layout = LayoutRect();
    // With one page or none there is nothing to switch to, so no button is hit.
    if (GroupCount() <= 1 || x < layout.Left || x >= layout.Right)
        return -1;
    const TRect active = GetActiveGroupRect();
    int found = -1;
    if (y >= layout.Top && y < active.Top) {
        int cum = layout.Top;
        for (int i = 0; i <= m_activeIndex && i < GroupCount(); ++i) {
            cum += ButtonHeight(i);
            if (y < cum) {
                found = i;
                break;
            }
        }
    } else if (y >= active.Bottom && y < layout.Bottom - 1) {
        // Starts at the top of the first button below the active page and walks down through the
        // buttons. The last pixel row of the layout counts as no button.
        int cum = layout.Bottom;
        for (int i = m_activeIndex + 1; i < GroupCount(); ++i)
            cum -= ButtonHeight(i);
        for (int i = m_activeIndex + 1; i < GroupCount(); ++i) {
            cum += ButtonHeight(i);
            if (y < cum) {
                found = i;
                break;
            }
        }
    }
    if (found >= GroupCount())
        RaiseError(SBString(SErrAssertFailed));
    return found;
}

bool TCustomSBGroupBar::GroupEnabled(int index) const
{
    // Every page counts as enabled while loading, and so does index −1.
    if (index < 0 || m_loading)
        return true;
    const TSBOutBarGroup* g = Groups(index);
    // WA_Disabled is set when the page or any of its ancestors is disabled.
    return g && !g->testAttribute(Qt::WA_Disabled);
}

void TCustomSBGroupBar::InitGroupSize()
{
    if (TSBOutBarGroup* g = ActiveGroup())
        PlaceGroup(g, GetActiveGroupRect());
    // Keeps an open editor over its caption button as the buttons move.
    if (m_editor && m_editor->isVisible() && Groups(m_editor->GroupIndex)) {
        const TRect b = GetButtonRect(m_editor->GroupIndex);
        m_editor->setGeometry(b.Left, b.Top, b.Width(), b.Height());
    }
    update();
}

void TCustomSBGroupBar::UpdateButton(int index)
{
    if (!Groups(index))
        return;
    const TRect r = GetButtonRect(index);
    // The gap below the button is repainted with it.
    update(QRect(r.Left, r.Top, r.Width(), r.Height() + m_buttonSpace));
}

// ---- caption editor ----

void TCustomSBGroupBar::EditGroupCaption(int index)
{
    TSBOutBarGroup* g = Groups(index);
    if (!g)
        return;
    // A second request while editing only closes the current edit, storing its text.
    if (m_editor->isVisible()) {
        CancelEdit();
        return;
    }
    const TRect b = GetButtonRect(index);
    m_editor->setGeometry(b.Left, b.Top, b.Width(), b.Height());
    m_editor->setText(g->Caption());
    m_editor->GroupIndex = index;
    m_editor->Show();
}

void TCustomSBGroupBar::EditActiveGroupCaption()
{
    EditGroupCaption(m_activeIndex);
}

void TCustomSBGroupBar::CancelEdit()
{
    // Closing the editor keeps what was typed, as its losing the focus does; only Escape drops it.
    if (m_editor && m_editor->isVisible()) {
        // Stops if storing freed the editor.
        if (!m_editor->EditorCanceled && !m_editor->Store())
            return;
        m_editor->EditorCanceled = true;
        m_editor->hide();
    }
}

bool TCustomSBGroupBar::DoGroupCaptionChanging(TSBOutBarGroup* group, const QString& newCaption)
{
    bool can = true;
    // A handler that frees the bar counts as a veto.
    return CallEventAlive(this, OnGroupCaptionChanging, this, group, newCaption, can) && can;
}

void TCustomSBGroupBar::DoGroupCaptionChanged(TSBOutBarGroup* group)
{
    CallEventAlive(this, OnGroupCaptionChanged, this, group);
}

bool TCustomSBGroupBar::DoDrawGroup(TSBOutBarGroup* group, const TRect& rect)
{
    // The handler sets ownerDraw to take over drawing that button.
    bool ownerDraw = false;
    CallEventAlive(this, OnGroupDraw, this, group, rect, ownerDraw);
    return ownerDraw;
}

// ---- mouse ----

void TCustomSBGroupBar::SetHotGroup(int index)
{
    if (index == m_hotGroup)
        return;
    const int old = m_hotGroup;
    m_hotGroup = index;
    // The button under the editor is not repainted.
    if (!Editing() || old != m_editor->GroupIndex)
        UpdateButton(old);
    if (!Editing() || index != m_editor->GroupIndex)
        UpdateButton(index);
    if (TSBOutBarGroup* g = Groups(index)) {
        // The bar's tooltip becomes the hovered page's; the shown tip is hidden so the old text
        // goes. Moving off every button leaves the tooltip as it was.
        QToolTip::hideText();
        setToolTip(g->toolTip());
    }
}

void TCustomSBGroupBar::UpdateHotGroup()
{
    const QPoint p = mapFromGlobal(QCursor::pos());
    SetHotGroup(rect().contains(p) ? GetNGroupFromXY(p.x(), p.y()) : -1);
}

void TCustomSBGroupBar::UpdateCursor(int x, int y)
{
    const int over = GetNGroupFromXY(x, y);
    // A hand cursor shows over any caption button except the one being edited.
    if (over >= 0 && !(Editing() && over == m_editor->GroupIndex))
        setCursor(Screen->Cursor(crHandPoint));
    else
        unsetCursor();
}

void TCustomSBGroupBar::MouseDown(Qt::MouseButton button, int x, int y)
{
    if (button == Qt::RightButton) {
        CancelEdit();
        return;
    }
    if (button != Qt::LeftButton)
        return;
    const int over = GetNGroupFromXY(x, y);
    if (over < 0 || !GroupEnabled(over))
        return;
    // Only a left press on an enabled button starts a press.
    m_pressedGroup = over;
    m_buttonPressed = true;
    UpdateButton(over);
}

void TCustomSBGroupBar::MouseMove(int x, int y)
{
    UpdateCursor(x, y);
    const int over = GetNGroupFromXY(x, y);
    if (m_pressedGroup >= 0) {
        // The pressed look follows the pointer in and out of the pressed button.
        const bool on = over == m_pressedGroup;
        if (on != m_buttonPressed) {
            m_buttonPressed = on;
            UpdateButton(m_pressedGroup);
        }
        return;
    }
    // Disabled buttons and the one being edited never become hot.
    if (over >= 0 && (!GroupEnabled(over) || (Editing() && over == m_editor->GroupIndex)))
        return;
    SetHotGroup(over);
}

void TCustomSBGroupBar::MouseUp(Qt::MouseButton button, int x, int y)
{
    if (button != Qt::LeftButton)
        return;
    const int pressed = m_pressedGroup;
    m_pressedGroup = -1;
    m_buttonPressed = false;
    if (pressed < 0)
        return;
    // A release over the button that was pressed activates its page.
    if (GetNGroupFromXY(x, y) == pressed) {
        QPointer<TCustomSBGroupBar> self(this);
        SetActiveGroupIndex(pressed);
        if (!self)
            return;
        // Reset first so SetHotGroup repaints even when the index is unchanged, since the buttons
        // may have changed sides.
        m_hotGroup = -1;
        SetHotGroup(GetNGroupFromXY(x, y));
    }
    update();
}

void TCustomSBGroupBar::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    MouseDown(e->button(), p.x(), p.y());
}

void TCustomSBGroupBar::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    MouseMove(p.x(), p.y());
}

void TCustomSBGroupBar::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    MouseUp(e->button(), p.x(), p.y());
}

void TCustomSBGroupBar::leaveEvent(QEvent*)
{
    // The hot look stays while a button is held down.
    if (m_pressedGroup < 0)
        SetHotGroup(-1);
}

// ---- dragging over the captions ----

bool TCustomSBGroupBar::SBDragOver(const QPoint& p)
{
    // Points outside, and the last row and column, end the drag-over.
    if (p.x() < 0 || p.y() < 0 || p.x() >= width() - 1 || p.y() >= height() - 1)
        return false;
    const int over = GetNGroupFromXY(p.x(), p.y());
    // The timer restarts only on a new caption or after a tick, so moving within one caption does
    // not reset the half second.
    if (over != m_dragGroup || !m_dragTimer.isActive()) {
        m_dragGroup = over;
        if (over >= 0)
            m_dragTimer.start();
        else
            m_dragTimer.stop();
    }
    return true;
}

void TCustomSBGroupBar::SBDragLeave()
{
    m_dragTimer.stop();
    m_dragGroup = -1;
}

void TCustomSBGroupBar::DragTimerTick()
{
    m_dragTimer.stop();
    const QPoint p = mapFromGlobal(QCursor::pos());
    const int over = GetNGroupFromXY(p.x(), p.y());
    const int group = std::exchange(m_dragGroup, -1);
    // The page switches only when the pointer is still over the same caption.
    if (group >= 0 && over == group)
        SetActiveGroupIndex(group);
}

void TCustomSBGroupBar::dragEnterEvent(QDragEnterEvent* e)
{
    if (SBDragOver(e->position().toPoint()))
        e->acceptProposedAction();
}

void TCustomSBGroupBar::dragMoveEvent(QDragMoveEvent* e)
{
    if (SBDragOver(e->position().toPoint()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TCustomSBGroupBar::dragLeaveEvent(QDragLeaveEvent*)
{
    SBDragLeave();
}

// ---- painting ----

void TCustomSBGroupBar::DrawButton(QPainter& p, int index)
{
    TSBOutBarGroup* g = m_groups[size_t(index)];
    const TRect r = GetButtonRect(index);
    // An owner-drawn button gets no default look.
    if (DoDrawGroup(g, r))
        return;
    const bool pressed = m_buttonPressed && index == m_pressedGroup;
    const bool hot = index == m_hotGroup;
    p.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), ColorToQColor(g->Color()));
    TRect edge = r;
    DrawEdge(p, edge, pressed ? EDGE_ETCHED : BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
    QColor text = ColorToQColor(clBtnText);
    if (!GroupEnabled(index))
        text = ColorToQColor(clGrayText);
    else if (m_hotTrack && hot)
        text = ColorToQColor(m_hotColor);
    p.setPen(text);
    p.setFont(g->font());
    QRect textRect(edge.Left + 3, edge.Top, edge.Width() - 6, edge.Height());
    // A pressed button has an etched edge and its text moved one pixel down and right.
    if (pressed)
        textRect.translate(1, 1);
    const Qt::Alignment align = g->CaptionAlignment() == taLeftJustify    ? Qt::AlignLeft
                                : g->CaptionAlignment() == taRightJustify ? Qt::AlignRight
                                                                          : Qt::AlignHCenter;
    p.drawText(textRect, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
               p.fontMetrics().elidedText(g->Caption(), Qt::ElideRight, textRect.width()));
    const QColor black = ColorToQColor(clBlack), grey = ColorToQColor(clBtnShadow);
    // Pressed buttons get dark top and left lines. Others get dark bottom and right lines, unless
    // the groups are flat and the button is not hot; the active page's flat button then gets only
    // a bottom line.
    if (pressed) {
        p.setPen(black);
        p.drawLine(r.Left, r.Top, r.Right - 1, r.Top);
        p.drawLine(r.Left, r.Top, r.Left, r.Bottom - 1);
        p.setPen(grey);
        p.drawLine(r.Left + 1, r.Top + 1, r.Right - 2, r.Top + 1);
        p.drawLine(r.Left + 1, r.Top + 1, r.Left + 1, r.Bottom - 2);
    } else if (!m_flatGroups || hot) {
        p.setPen(grey);
        p.drawLine(r.Right - 2, r.Top + 1, r.Right - 2, r.Bottom - 2);
        p.drawLine(r.Left + 1, r.Bottom - 2, r.Right - 2, r.Bottom - 2);
        p.setPen(black);
        p.drawLine(r.Right - 1, r.Top, r.Right - 1, r.Bottom - 1);
        p.drawLine(r.Left, r.Bottom - 1, r.Right - 1, r.Bottom - 1);
    } else if (index == m_activeIndex) {
        p.setPen(black);
        p.drawLine(r.Left, r.Bottom - 1, r.Right - 1, r.Bottom - 1);
    }
    if (m_buttonSpace > 0)
        p.fillRect(QRect(r.Left, r.Bottom, r.Width(), m_buttonSpace), ColorToQColor(m_buttonSpaceColor));
}

void TCustomSBGroupBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The background shows only with no active page; otherwise the page and the buttons cover the
    // area.
    if (m_groups.empty() || m_activeIndex < 0)
        p.fillRect(rect(), ColorToQColor(m_color));
    if (m_borderStyle == bsSingle) {
        p.setPen(ColorToQColor(clBtnShadow));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        if (m_activeIndex >= 0) {
            const TRect a = GetActiveGroupRect();
            p.setPen(ColorToQColor(clBlack));
            // A dark line runs down the left edge from the active button's top to the page bottom.
            p.drawLine(a.Left, GetButtonRect(m_activeIndex).Top, a.Left, a.Bottom - 1);
        }
    }
    for (int i = 0; i < GroupCount(); ++i)
        DrawButton(p, i);
}

void TCustomSBGroupBar::resizeEvent(QResizeEvent*)
{
    InitGroupSize();
}

void TCustomSBGroupBar::changeEvent(QEvent* e)
{
    // Auto-sized caption heights depend on the font, so the layout is redone.
    if (e->type() == QEvent::FontChange)
        InitGroupSize();
    QWidget::changeEvent(e);
}
