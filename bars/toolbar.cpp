/*
 * Lays out a toolbar's child controls and keeps that layout applied. LayoutToolbar is a pure
 * function over item records: it places each control along a line, wraps a floating bar into
 * several lines and sizes the client area. TCustomToolbarX keeps a child order and
 * orientation-dependent slave pairs, and turns its visible children into items through Items.
 * OrderControls applies the layout. On a docked bar, FitToLength moves controls past the bar's end
 * out of sight and offers them through a chevron menu. ToolbarPotentialSizes and TToolbarSizer
 * hold a floating bar's frame drag to the widths at which the wrapping changes.
 */
#include "bars/toolbar.h"

#include "bars/toolbar_button.h"

#include <QChildEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <climits>

// x runs along the line and y across it; a vertical bar swaps the two only when writing Bounds.
// Example: floating, items 23, 23, separator 6, 23, FloatingWidth 40, B=C=22: limit = max(40,
// 23+8) = 40. The second button wraps inside the first group (y=24), which forces the next group
// onto a new line at y=24+28=52. That collapses the separator to zero width and records a line
// separator at 52. ClientSize becomes (27+4, 52+22+1) = (31, 75).
TToolbarLayout LayoutToolbar(const std::vector<TToolbarItem>& items, const TToolbarLayoutInput& input)
{
    TToolbarLayout result;
    result.Bounds.assign(items.size(), TRect());
    const bool floating = input.Floating;
    // A floating bar is always laid out horizontally, whatever dock it left.
    const bool horizontal = floating || !input.LeftRight;
    const int top = floating ? 2 : 0, bottom = floating ? 1 : 0, left = floating ? 4 : 0,
              right = floating ? 4 : 0;
    // INT_MAX when no wrap width is set, so nothing ever wraps; otherwise the limit is never less
    // than the widest control plus 8, so any control fits on a line of its own.
    int limit = INT_MAX;
    if (floating && input.FloatingWidth != 0) {
        int widest = 0;
        for (const TToolbarItem& i : items)
            if (!i.Separator)
                widest = std::max(widest, i.Width);
        limit = std::max(input.FloatingWidth, widest + 8);
    }
    const int B = input.BarSize, C = input.CrossSize;

    // Groups: a separator closes the group it ends.
    struct Group {
        // last is one past the group's separator, if it has one, so the separator belongs to the
        // group it closes.
        size_t first, last; // [first, last)
        int length;
        // False for a group made of a lone separator, which then adds no line gap when the next
        // group wraps.
        bool members;
        bool endsInSeparator;
    };
    std::vector<Group> groups;
    for (size_t i = 0; i < items.size();) {
        Group g{i, i, 0, false, false};
        while (g.last < items.size()) {
            const TToolbarItem& it = items[g.last++];
            if (it.Separator) {
                g.endsInSeparator = true;
                break;
            }
            g.members = true;
            // The separator's own length is left out, so a group is judged by its controls alone.
            g.length += horizontal ? it.Width : it.Height;
        }
        groups.push_back(g);
        i = g.last;
    }

    int x = left, y = top, maximum = left, maxBeforeSeparator = left;
    bool previousOverflowed = false;
    const Group* previous = nullptr;
    for (const Group& g : groups) {
        bool overflowed = false;
        // A group that does not fit, or follows a group that wrapped inside itself, starts a new
        // line. The first group never does, even when it is too long.
        if (floating && previous && (previousOverflowed || (long long)x + g.length + right > limit)) {
            x = left;
            if (previous->members)
                y += B + 6;
            if (previous->endsInSeparator) {
                // The line-ending separator no longer counts toward the bar's length, so the width
                // falls back to what it was before it.
                maximum = maxBeforeSeparator;
                const size_t sep = previous->last - 1;
                // Zero width makes TToolbarSepX::paintEvent draw nothing; the line between rows is
                // drawn by PaintNonClient instead.
                result.Bounds[sep].Right = result.Bounds[sep].Left;
                result.LineSeparators.push_back({y, items[sep].Blank});
            }
        }
        for (size_t i = g.first; i < g.last; ++i) {
            const TToolbarItem& it = items[i];
            const int length =
                it.Separator ? (horizontal ? it.SizeHorz : it.SizeVert) : (horizontal ? it.Width : it.Height);
            // A control already at the line's start never wraps, so an over-long control cannot
            // loop forever; this wrap adds no 6-pixel gap.
            if (floating && !it.Separator && x > left && (long long)x + length + right > limit) {
                x = left;
                y += B;
                overflowed = true;
            }
            if (it.Separator)
                maxBeforeSeparator = maximum;
            if (horizontal) {
                result.Bounds[i] = it.Separator ? Bounds(x, y, it.SizeHorz, C)
                                                : Bounds(x, y + (C - it.Height) / 2, it.Width, it.Height);
            } else {
                result.Bounds[i] = it.Separator ? Bounds(y, x, C, it.SizeVert)
                                                : Bounds(y + (C - it.Width) / 2, x, it.Width, it.Height);
            }
            x += length;
            maximum = std::max(maximum, x);
        }
        previousOverflowed = overflowed;
        previous = &g;
    }
    if (items.empty())
        maximum = left + 8;
    const int length = maximum + right;
    const int thickness = y + B + bottom;
    result.ClientSize = (!horizontal) ? QSize(thickness, length) : QSize(length, thickness);
    return result;
}

// Measures the one-line size first, then tries narrower wrap widths from one less than that width
// down to 8. A width that still comes out wider than asked ends the search, since the limit cannot
// go below the widest control plus 8.
std::vector<QSize> ToolbarPotentialSizes(const std::vector<TToolbarItem>& items, int barSize)
{
    TToolbarLayoutInput in;
    in.Floating = true;
    in.BarSize = in.CrossSize = barSize;
    in.FloatingWidth = 0;
    std::vector<QSize> sizes{LayoutToolbar(items, in).ClientSize};
    int x = sizes.front().width() - 1;
    while (x >= 8) {
        in.FloatingWidth = x;
        const QSize s = LayoutToolbar(items, in).ClientSize;
        if (s.width() > x)
            break;
        if (s.width() == x) {
            // Of two wrapped sizes with the same height only the narrower is kept; the one-line
            // entry at the front is never replaced.
            if (sizes.size() > 1 && s.height() == sizes.back().height())
                sizes.pop_back();
            if (std::find(sizes.begin(), sizes.end(), s) == sizes.end())
                sizes.push_back(s);
            --x;
        } else {
            x = s.width();
        }
    }
    return sizes;
}

// Sorts the sizes from largest to smallest along the dragged axis. The threshold becomes the
// smaller of 12 and one less than the gap to each neighbour of Current, never below 0. Example:
// widths 120, 90, 85 with Current 90 give min(12, 29, 4) = 4.
void TToolbarSizer::Begin()
{
    const bool vertical = Vertical;
    std::sort(Sizes.begin(), Sizes.end(), [vertical](const QSize& a, const QSize& b) {
        return vertical ? a.height() > b.height() : a.width() > b.width();
    });
    Threshold = 12;
    LeftBand = false;
    if (Sizes.empty())
        return;
    const auto measure = [vertical](const QSize& s) { return vertical ? s.height() : s.width(); };
    auto it = std::find(Sizes.begin(), Sizes.end(), Current);
    if (it == Sizes.end()) {
        // A size the list does not hold (set from outside): the nearest listed one stands for it.
        it = std::min_element(Sizes.begin(), Sizes.end(), [&](const QSize& a, const QSize& b) {
            return std::abs(measure(a) - measure(Current)) < std::abs(measure(b) - measure(Current));
        });
        Current = *it;
    }
    {
        const int here = measure(*it);
        if (it != Sizes.begin())
            Threshold = std::min(Threshold, std::abs(measure(*(it - 1)) - here) - 1);
        if (it + 1 != Sizes.end())
            Threshold = std::min(Threshold, std::abs(measure(*(it + 1)) - here) - 1);
        Threshold = std::max(Threshold, 0);
    }
}

// Until the cursor first leaves the band of Threshold around the starting size, the size stays
// put; after that the band no longer applies. Growing takes the smallest size still larger than
// the distance, or the largest size if none is. Shrinking takes the largest size not above it, or
// the smallest. Example: sizes 120, 90, 60, start 90: distance 100 gives 120, distance 70 gives
// 60. Current is not updated here.
QSize TToolbarSizer::Track(int distance)
{
    if (Sizes.empty())
        return Current;
    const auto measure = [this](const QSize& s) { return Vertical ? s.height() : s.width(); };
    const int current = measure(Current);
    if (!LeftBand && distance >= current - Threshold && distance <= current + Threshold)
        return Current;
    LeftBand = true;
    // Sizes run from the largest to the smallest.
    QSize chosen;
    if (distance > current) {
        chosen = Sizes.front();
        for (const QSize& s : Sizes)
            if (measure(s) > distance)
                chosen = s;
    } else {
        chosen = Sizes.back();
        for (auto it = Sizes.rbegin(); it != Sizes.rend(); ++it)
            if (measure(*it) <= distance)
                chosen = *it;
    }
    return chosen;
}

// ---------------------------------------------------------------------------------------------
TToolbarSepX::TToolbarSepX(QWidget* parent) : QWidget(nullptr)
{
    // With no parent given the separator stays 6 by 6 until a layout sizes it.
    resize(6, 6);
    if (parent)
        SetParent(parent);
}

void TToolbarSepX::SetParent(QWidget* parent)
{
    if (parent && !qobject_cast<TCustomToolbarX*>(parent))
        throw EInvalidOperation(DockBarsString(SeparatorParentErrorString));
    QWidget::setParent(parent);
    if (parent)
        show();
}

void TToolbarSepX::SetBlank(bool value)
{
    m_blank = value;
    update();
}

void TToolbarSepX::SetSizeHorz(int value)
{
    m_sizeHorz = value;
    // The bar re-lays out at once, since the separator's length changes where every later control
    // goes.
    Rearrange();
}

void TToolbarSepX::SetSizeVert(int value)
{
    m_sizeVert = value;
    Rearrange();
}

void TToolbarSepX::Rearrange()
{
    if (auto* bar = qobject_cast<TCustomToolbarX*>(parentWidget()))
        bar->ArrangeControls();
}

void TToolbarSepX::paintEvent(QPaintEvent*)
{
    auto* bar = qobject_cast<TCustomToolbarX*>(parentWidget());
    // A zero-width separator is one collapsed at a line break.
    if (!bar || m_blank || width() == 0)
        return;
    QPainter p(this);
    const QColor shadow = ColorToQColor(clBtnShadow), light = ColorToQColor(clBtnHighlight);
    // On a left or right dock the bar runs top to bottom, so the etched line runs across it
    // horizontally: a shadow pixel row above a highlight row at mid-height.
    if (GetDockTypeOf(bar->DockedTo()) == dtLeftRight) {
        const int y = height() / 2;
        p.fillRect(QRect(0, y - 1, width(), 1), shadow);
        p.fillRect(QRect(0, y, width(), 1), light);
    } else {
        const int x = width() / 2;
        p.fillRect(QRect(x - 1, 0, 1, height()), shadow);
        p.fillRect(QRect(x, 0, 1, height()), light);
    }
}

void TToolbarSepX::mousePressEvent(QMouseEvent* event)
{
    // A press on a separator drags the toolbar.
    event->ignore();
}

// ---------------------------------------------------------------------------------------------
TCustomToolbarX::TCustomToolbarX(QWidget* parent) : TCustomToolWindowX(parent)
{
    SetResizable(true);
}

void TCustomToolbarX::GetParams(TToolWindowParams& params) const
{
    params.CallAlignControls = false;
    params.ResizeEightCorner = false;
    params.ResizeClipCursor = false;
}

bool TCustomToolbarX::ChildControlTransparent(QWidget* child) const
{
    // Only separators count as transparent.
    return qobject_cast<TToolbarSepX*>(child) != nullptr;
}

void TCustomToolbarX::childEvent(QChildEvent* event)
{
    QObject* child = event->child();
    if (event->removed()) {
        // A child being deleted is no longer a widget by now: it is known by its address alone.
        const auto same = [child](const QWidget* w) { return static_cast<const QObject*>(w) == child; };
        // A whole slave pair is dropped when either of its members goes.
        m_order.removeIf(same);
        std::erase_if(m_slaves, [&](const auto& pair) { return same(pair.first) || same(pair.second); });
    } else if (event->added() && child->isWidgetType() && child != m_chevron) {
        // The chevron is the bar's own, not one of its controls.
        auto* w = static_cast<QWidget*>(child);
        // A widget re-added after removal joins at the end, not in its old place.
        if (!m_order.contains(w))
            m_order.append(w);
    }
    TCustomToolWindowX::childEvent(event);
}

QList<QWidget*> TCustomToolbarX::OrderedControls() const
{
    // A window the bar owns (the tooltip of its hint) is no control of it.
    QList<QWidget*> list;
    // Entries whose parent has changed are skipped rather than removed.
    for (QWidget* w : m_order)
        if (w->parentWidget() == this && !w->isWindow())
            list << w;
    return list;
}

int TCustomToolbarX::GetOrderIndex(QWidget* control) const
{
    const int index = OrderedControls().indexOf(control);
    if (index < 0)
        throw EInvalidOperation(QStringLiteral("Control '%1' is not a child of the toolbar")
                                    .arg(control ? control->objectName() : QString()));
    return index;
}

void TCustomToolbarX::SetOrderIndex(QWidget* control, int index)
{
    // Called only for its check: it throws when the control is not one of the bar's.
    GetOrderIndex(control);
    m_order.removeAll(control);
    // The index is clamped to m_order, so out-of-range values place the control first or last.
    index = std::clamp(index, 0, int(m_order.size()));
    m_order.insert(index, control);
    ArrangeControls();
}

void TCustomToolbarX::SetSlaveControl(QWidget* topBottom, QWidget* leftRight)
{
    // Stored as (left/right, top/bottom), the reverse of the argument order. Pairs are not checked
    // for duplicates, and ShouldControlBeVisible uses the first match.
    m_slaves.emplace_back(leftRight, topBottom);
    ArrangeControls();
}

void TCustomToolbarX::SetFloatingWidth(int width)
{
    // An unchanged width skips the re-layout.
    if (width == m_floatingWidth)
        return;
    m_floatingWidth = width;
    ArrangeControls();
}

bool TCustomToolbarX::ShouldControlBeVisible(QWidget* control, bool leftOrRight) const
{
    for (const auto& [lr, tb] : m_slaves) {
        if (control == lr)
            return leftOrRight;
        if (control == tb)
            return !leftOrRight;
    }
    // isHidden is true only for an explicitly hidden widget, so the children of a bar not yet
    // shown still count.
    return !control->isHidden();
}

// Returns items and controls as parallel vectors: the same index names one child, which is how
// OrderControls maps Bounds back to widgets.
std::vector<TToolbarItem> TCustomToolbarX::Items(TDockType dockType, std::vector<QWidget*>& controls)
{
    std::vector<TToolbarItem> items;
    controls.clear();
    const bool leftRight = dockType == dtLeftRight;
    for (QWidget* w : OrderedControls()) {
        if (!ShouldControlBeVisible(w, leftRight))
            continue;
        TToolbarItem item;
        if (auto* sep = qobject_cast<TToolbarSepX*>(w)) {
            item.Separator = true;
            item.Blank = sep->Blank();
            item.SizeHorz = sep->SizeHorz();
            item.SizeVert = sep->SizeVert();
        } else {
            item.Width = w->width();
            item.Height = w->height();
        }
        items.push_back(item);
        controls.push_back(w);
    }
    return items;
}

void TCustomToolbarX::GetBarSize(int& size, TDockType dockType)
{
    size = 8;
    for (QWidget* w : OrderedControls()) {
        if (qobject_cast<TToolbarSepX*>(w) || !ShouldControlBeVisible(w, dockType == dtLeftRight))
            continue;
        // On a left or right dock the bar's thickness is its controls' width. Separators never set
        // it, and it is never less than 8.
        size = std::max(size, dockType == dtLeftRight ? w->width() : w->height());
    }
}

void TCustomToolbarX::GetMinimumSize(int& clientWidth, int& clientHeight)
{
    clientWidth = 0;
    clientHeight = 0;
}

QSize TCustomToolbarX::OrderControls(bool canMoveControls, TDockType previousDockType, TDockX* dockingTo)
{
    const TDockType type = GetDockTypeOf(dockingTo);
    if (canMoveControls) {
        for (const auto& [lr, tb] : m_slaves) {
            // Slave visibility is set before Items reads it, so a slave shows only on the dock
            // that suits it.
            lr->setVisible(type == dtLeftRight);
            tb->setVisible(type != dtLeftRight);
        }
    }
    std::vector<QWidget*> controls;
    const std::vector<TToolbarItem> items = Items(type, controls);
    TToolbarLayoutInput in;
    in.Floating = dockingTo == nullptr;
    in.LeftRight = type == dtLeftRight;
    in.FloatingWidth = m_floatingWidth;
    GetBarSize(in.BarSize, type);
    in.CrossSize = in.BarSize;
    // Only when staying on its current dock does the bar take that row's thickness, so it centres
    // its controls in a row thicker than itself.
    if (dockingTo && dockingTo == DockedTo())
        in.CrossSize = std::max(in.BarSize, dockingTo->GetRowSize(DockRow(), this));
    const TToolbarLayout layout = LayoutToolbar(items, in);
    if (canMoveControls) {
        const QMargins nc = NonClientFor(dockingTo);
        for (size_t i = 0; i < controls.size(); ++i) {
            const TRect& b = layout.Bounds[i];
            // Layout bounds are client coordinates; the non-client margins move them into widget
            // coordinates.
            controls[i]->setGeometry(b.Left + nc.left(), b.Top + nc.top(), b.Width(), b.Height());
        }
        m_lineSeparators = layout.LineSeparators;
        if (dockingTo == DockedTo())
            FitToLength(dockingTo ? controls : std::vector<QWidget*>(), in.LeftRight);
        update();
    }
    // With canMoveControls false nothing is touched, and the size is only measured.
    return layout.ClientSize;
}

void TCustomToolbarX::resizeEvent(QResizeEvent* event)
{
    TCustomToolWindowX::resizeEvent(event);
    // A docked bar's length is its dock's: what shows and what the chevron offers follow it.
    if (Docked() && parentWidget())
        OrderControls(true, GetDockTypeOf(DockedTo()), DockedTo());
}

void TCustomToolbarX::FitToLength(const std::vector<QWidget*>& controls, bool vertical)
{
    m_overflow.clear();
    const QRect client = ClientRect();
    // QRect's right and bottom are the last pixel inside, not one past it.
    int end = vertical ? client.bottom() : client.right();
    if (TDockX* dock = DockedTo()) {
        const QPoint dockEnd = mapFrom(dock, dock->ClientRect().bottomRight());
        end = std::min(end, vertical ? dockEnd.y() : dockEnd.x());
    }
    auto last = [vertical](const QWidget* w) {
        return vertical ? w->geometry().bottom() : w->geometry().right();
    };
    const bool over =
        std::any_of(controls.begin(), controls.end(), [&](QWidget* w) { return last(w) > end; });
    if (!over) {
        if (m_chevron)
            m_chevron->hide();
        return;
    }
    if (!m_chevron) {
        auto* chevron = new QToolButton;
        chevron->setObjectName(QStringLiteral("ChevronBtn"));
        chevron->setAutoRaise(true);
        chevron->setPopupMode(QToolButton::InstantPopup);
        m_chevronMenu = new QMenu(chevron);
        m_chevronMenu->setObjectName(QStringLiteral("ChevronMenu"));
        chevron->setMenu(m_chevronMenu);
        connect(m_chevronMenu, &QMenu::aboutToShow, this, [this] { FillChevronMenu(); });
        // Set before setParent, so childEvent already knows the chevron and keeps it out of
        // m_order.
        m_chevron = chevron;
        chevron->setParent(this);
    }
    // The popup's own arrow is not drawn; the chevron's arrow points along the bar.
    m_chevron->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    m_chevron->setArrowType(vertical ? Qt::DownArrow : Qt::RightArrow);
    constexpr int ChevronSize = 14;
    // The chevron takes the last 14 pixels up to end: with end 199 it covers 186 to 199.
    const QRect place = vertical ? QRect(client.left(), end + 1 - ChevronSize, client.width(), ChevronSize)
                                 : QRect(end + 1 - ChevronSize, client.top(), ChevronSize, client.height());
    m_chevron->setGeometry(place);
    m_chevron->show();
    m_chevron->raise();
    const int limit = vertical ? place.top() : place.left();
    auto hide = [&](QWidget* w) {
        // Out of sight beyond the bar's end; the next arrangement brings it back.
        w->move(vertical ? w->x() : width(), vertical ? height() : w->y());
    };
    size_t shown = 0;
    for (QWidget* w : controls) {
        // A control whose last pixel reaches the chevron's start goes; with the chevron at 186,
        // one spanning 180 to 202 is hidden.
        if (last(w) < limit) {
            ++shown;
            continue;
        }
        hide(w);
        // Separators are hidden but never offered in the menu.
        if (!qobject_cast<TToolbarSepX*>(w))
            m_overflow << w;
    }
    // No separator ends the controls in sight.
    while (shown > 0 && qobject_cast<TToolbarSepX*>(controls[shown - 1]))
        hide(controls[--shown]);
}

void TCustomToolbarX::FillChevronMenu()
{
    // Rebuilt on each opening, so enabled and checked states are read at that moment.
    m_chevronMenu->clear();
    for (const QPointer<QWidget>& w : m_overflow) {
        auto* button = qobject_cast<TToolbarButtonX*>(w.data());
        // Only toolbar buttons get a menu item; other controls, and ones deleted since, are
        // skipped.
        if (!button)
            continue;
        const QImage glyph = button->ButtonGlyph().StateImage(bsUp);
        QAction* item =
            m_chevronMenu->addAction(glyph.isNull() ? QIcon() : QIcon(QPixmap::fromImage(glyph)),
                                     button->Caption().isEmpty() ? button->Hint() : button->Caption());
        item->setEnabled(button->isEnabled());
        if (button->GroupIndex() != 0) {
            item->setCheckable(true);
            item->setChecked(button->Down());
        }
        const QPointer<TToolbarButtonX> target = button;
        // The button is checked again when the item fires, since it may have been deleted or
        // disabled since the menu was filled.
        connect(item, &QAction::triggered, this, [target] {
            if (target && target->isEnabled())
                target->Click();
        });
    }
}

void TCustomToolbarX::PaintNonClient(QPainter& p)
{
    TCustomToolWindowX::PaintNonClient(p);
    if (Docked())
        return;
    const QRect client = ClientRect();
    for (const TToolbarLineSeparator& line : m_lineSeparators) {
        if (line.Blank)
            continue;
        // Line.Y is the top of the new line, so the shadow and highlight rows at Y-4 and Y-3 fall
        // inside the 6-pixel gap LayoutToolbar left there.
        p.fillRect(QRect(client.left() + 1, client.top() + line.Y - 4, client.width() - 2, 1),
                   ColorToQColor(clBtnShadow));
        p.fillRect(QRect(client.left() + 1, client.top() + line.Y - 3, client.width() - 2, 1),
                   ColorToQColor(clBtnHighlight));
    }
}

void TCustomToolbarX::ResizeBegin(TToolWindowSizeHandle handle)
{
    m_sizeHandle = handle;
    std::vector<QWidget*> controls;
    const std::vector<TToolbarItem> items = Items(dtNotDocked, controls);
    int bar = 8;
    GetBarSize(bar, dtNotDocked);
    const QMargins nc = NonClientFor(nullptr);
    m_sizer = TToolbarSizer();
    for (const QSize& s : ToolbarPotentialSizes(items, bar))
        m_sizer.Sizes.push_back(s + QSize(nc.left() + nc.right(), nc.top() + nc.bottom()));
    m_sizer.Vertical = handle == twshTop || handle == twshBottom;
    m_sizer.Current = size();
    m_sizer.Begin();
    m_newFloatingWidth = m_floatingWidth;
    m_sizing = true;
}

void TCustomToolbarX::ResizeTrack(QRect& rect, const QRect& origRect)
{
    if (!m_sizing)
        return;
    int distance;
    switch (m_sizeHandle) {
    // The + 1 accounts for QRect's inclusive edges. Example: origRect 100 to 299 dragged on its
    // left edge to 150 gives 299 + 1 - 150 = 150.
    case twshLeft: distance = origRect.right() + 1 - rect.left(); break;
    case twshTop: distance = origRect.bottom() + 1 - rect.top(); break;
    case twshBottom: distance = rect.bottom() + 1 - origRect.top(); break;
    default: distance = rect.right() + 1 - origRect.left(); break;
    }
    const QSize s = m_sizer.Track(distance);
    // The fixed edge stays.
    QRect r(origRect.topLeft(), s);
    if (m_sizeHandle == twshLeft)
        r.moveRight(origRect.right());
    if (m_sizeHandle == twshTop)
        r.moveBottom(origRect.bottom());
    rect = r;
    // The widest size is the one-line layout, stored as a floating width of 0 so the bar does not
    // wrap.
    const bool oneLine =
        !m_sizer.Sizes.empty() &&
        s == *std::max_element(m_sizer.Sizes.begin(), m_sizer.Sizes.end(),
                               [](const QSize& a, const QSize& b) { return a.width() < b.width(); });
    m_newFloatingWidth = oneLine ? 0 : s.width() - 2 * FloatingFrameSize(Resizable());
}

void TCustomToolbarX::ResizeEnd(bool accept)
{
    // A cancelled drag leaves the floating width as it was.
    if (accept && m_sizing)
        SetFloatingWidth(m_newFloatingWidth);
    m_sizing = false;
    m_sizer = TToolbarSizer();
}

void TCustomToolbarX::ReadPositionData(const TReadIntFn& read)
{
    // The current width is the default when the key is missing, and a negative stored value
    // becomes 0.
    m_floatingWidth = std::max(0, read(QStringLiteral("FloatRightX"), m_floatingWidth));
}

void TCustomToolbarX::WritePositionData(const TWriteIntFn& write)
{
    write(QStringLiteral("FloatRightX"), m_floatingWidth);
}
