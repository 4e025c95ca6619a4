/*
 * Paints a tree and a list control through custom-draw stages and gives them their right-button
 * and keyboard menus. A paint event first runs a control pre-paint stage and holds its result on
 * the view. The item delegate then runs a pre-paint stage and a post-paint stage for each item,
 * and in the list's report view one for each column. Every stage builds a notification, gets a
 * TNSCustomDraw from the view, fires the handlers, and lets Apply turn what they set into result
 * bits and colours. The list also keeps a report header built from Columns, which can draw its own
 * sort arrows. Both controls hold back the menu of a right press that may still become a drag.
 */
#include "shellcontrols/tree_list.h"

#include "platform/application.h"
#include "platform/message_box.h"
#include "shellcontrols/shell_namespace.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>
#include <QStandardItemModel>
#include <QStyleOptionHeader>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <type_traits>

namespace {

// The option an item (or a column of it) is drawn with after its stage: the font the stage
// made the painter's, the text and background colours it left in the notification.
QStyleOptionViewItem Applied(const QStyleOptionViewItem& option, TNSCustomDraw& cd, uint32_t result,
                             const QColor& clrText, const QColor& clrTextBk, QPainter* painter)
{
    // The notification's TextColor and BkColor keep the palette colours it was built with, while
    // Apply may overwrite clrText and clrTextBk. A difference between the two pairs means a
    // handler changed that colour; an unchanged colour leaves the palette as it is.
    QStyleOptionViewItem o = option;
    const TNSNMCustomDraw* n = cd.Notification();
    if (result & CDRF_NEWFONT)
        o.font = cd.Font().ToQFont();
    // A selected item takes the stage's colours as well.
    if (clrText != n->TextColor) {
        o.palette.setColor(QPalette::Text, clrText);
        o.palette.setColor(QPalette::HighlightedText, clrText);
    }
    if (clrTextBk != n->BkColor) {
        // The fill comes before the default painting, so the icon and text are drawn over the new
        // background. Highlight gets the same colour so that a selection does not paint over it.
        painter->fillRect(o.rect, clrTextBk);
        o.palette.setColor(QPalette::Highlight, clrTextBk);
    }
    return o;
}

// One stage run through the view: its events, Apply, and at a pre-paint stage the stages below
// asked for (a list's item pre-paint asks for its columns the same way).
template <class View>
uint32_t RunStage(View* view, TNSCustomDraw& cd, auto item)
{
    // The order matters: the handlers run first, then Apply turns their font, brush and
    // SkipDefault into result bits and colours, and only then is the result read.
    view->NSCustomDraw(&cd, item);
    cd.Apply();
    uint32_t result = cd.Result();
    if (cd.RawDrawStage() & 1)
        result |= CDRF_NOTIFYITEMDRAW;
    return result;
}

// Paints each item through its view's custom draw: the item before and after it is drawn, and
// in a list's report view each column of it, each stage only when the one above asked for it.
template <class View, class Item>
class CustomDrawDelegate : public QStyledItemDelegate {
public:
    // itemAt turns a model index into the view's own item, as TreeItemAt or ListItemAt do; the
    // view becomes the delegate's Qt parent.
    CustomDrawDelegate(View* view, Item* (*itemAt)(View*, const QModelIndex&))
        : QStyledItemDelegate(view), m_view(view), m_itemAt(itemAt)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        Item* item = m_itemAt(m_view, index);
        // Without custom draw, or when the control's pre-paint result asked for no item stages,
        // the item is drawn plainly. Its result is then CDRF_DODEFAULT, so no column stages run
        // either.
        if (!m_view->HasCustomDraw() || !(m_view->PrePaintResult() & CDRF_NOTIFYITEMDRAW)) {
            paintDefault(painter, option, index, item, CDRF_DODEFAULT);
            return;
        }
        Notify n = notification(CDDS_ITEMPREPAINT, painter, option, option.rect, item, -1);
        uint32_t result = CDRF_DODEFAULT;
        // result is declared before cd because the custom draw stores its address in Reset and
        // writes the result there; cd goes out of scope first.
        const auto cd = m_view->CreateCustomDraw(&n, result);
        result = run(painter, *cd, item);
        // An item whose handler asks to skip the default drawing is left unpainted, yet its
        // post-paint stage still runs when it was asked for.
        if (!(result & CDRF_SKIPDEFAULT))
            paintDefault(painter, Applied(option, *cd, result, n.clrText, n.clrTextBk, painter), index, item,
                         result);
        if (result & CDRF_NOTIFYPOSTPAINT)
            stageAfter(painter, option, option.rect, item, -1);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // In the report view a row is as wide as all the header sections together, so its rect
        // covers every column that paintColumns cuts out of it.
        if (report())
            size.setWidth(reportHeader()->length());
        return size;
    }

protected:
    // A selected item shows its selected icon (an open folder) where it has one.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->state & QStyle::State_Selected) {
            const QVariant selected = index.data(TNSSelectedIconRole);
            if (selected.isValid())
                option->icon = selected.value<QIcon>();
        }
    }

private:
    static constexpr bool IsList = std::is_same_v<View, TNSCustomListView>;
    using Notify = std::conditional_t<IsList, TNSNMLvCustomDraw, TNSNMTvCustomDraw>;

    // The notification of an item's (column -1) or a column's stage.
    Notify notification(uint32_t stage, QPainter* painter, const QStyleOptionViewItem& o, const QRect& rect,
                        Item* item, int column) const
    {
        Notify n;
        // A column's stage is the item's stage with CDDS_SUBITEM added; column -1 marks the item's
        // own stage.
        n.dwDrawStage = column >= 0 ? stage | CDDS_SUBITEM : stage;
        n.hdc = painter;
        n.rc = rect;
        n.uItemState = (o.state & QStyle::State_Selected ? CDIS_SELECTED : 0) |
                       (o.state & QStyle::State_HasFocus ? CDIS_FOCUS : 0);
        n.TextColor = n.clrText = o.palette.color(QPalette::Text);
        n.BkColor = n.clrTextBk = o.palette.color(QPalette::Base);
        if constexpr (IsList) {
            // A list item is named by its row, and a null item by 0. iSubItem is 0 both for the
            // item's stage (column -1) and for the first column.
            n.dwItemSpec = item ? uintptr_t(m_view->row(item)) : 0;
            n.iSubItem = std::max(0, column);
        } else {
            // A tree node is named by its pointer, and iLevel is raised once for each of its
            // ancestors.
            n.dwItemSpec = reinterpret_cast<uintptr_t>(item);
            for (QTreeWidgetItem* up = item ? item->parent() : nullptr; up; up = up->parent())
                ++n.iLevel;
        }
        return n;
    }
    // A handler may leave the painter as it likes.
    uint32_t run(QPainter* painter, TNSCustomDraw& cd, Item* item) const
    {
        painter->save();
        const uint32_t result = RunStage(m_view, cd, item);
        painter->restore();
        return result;
    }
    // The stage after an item or a column was drawn.
    void stageAfter(QPainter* painter, const QStyleOptionViewItem& o, const QRect& rect, Item* item,
                    int column) const
    {
        // The post-paint result is dropped, because nothing after it reads its bits.
        Notify n = notification(CDDS_ITEMPOSTPAINT, painter, o, rect, item, column);
        uint32_t result = CDRF_DODEFAULT;
        run(painter, *m_view->CreateCustomDraw(&n, result), item);
    }

    // The control's drawing of an item; in the report view column by column.
    void paintDefault(QPainter* painter, const QStyleOptionViewItem& o, const QModelIndex& index, Item* item,
                      uint32_t itemResult) const
    {
        // Column stages run only for a real item, with custom draw on, whose own pre-paint result
        // asked for CDRF_NOTIFYSUBITEMDRAW.
        if (report()) {
            paintColumns(painter, o, index, item,
                         item && m_view->HasCustomDraw() && (itemResult & CDRF_NOTIFYSUBITEMDRAW));
        } else {
            QStyledItemDelegate::paint(painter, o, index);
            paintOverlay(painter, o, index);
        }
    }

    // The overlay image over the lower left quarter of the item's icon.
    void paintOverlay(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        bool ok = false;
        // A missing or non-numeric TNSOverlayRole value fails toInt, and a negative value also
        // means there is no overlay.
        const int overlay = index.data(TNSOverlayRole).toInt(&ok);
        if (!ok || overlay < 0)
            return;
        QStyleOptionViewItem o = option;
        // initStyleOption fills in the features, so an item without an icon is skipped, and it
        // gives the decoration rect the item's real icon size.
        initStyleOption(&o, index);
        if (!(o.features & QStyleOptionViewItem::HasDecoration))
            return;
        const QWidget* widget = m_view;
        const QRect icon = widget->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &o, widget);
        // The side is half the icon's shorter side plus one, but never under 8. A 32x32 icon gives
        // 17, a 16x16 icon gives 9, and a 10x10 icon gives max(8, 6) = 8.
        const int side = std::max(8, std::min(icon.width(), icon.height()) / 2 + 1);
        // The square sits on the icon's bottom left corner. For an icon whose bottom is row 31, a
        // side of 17 starts at y 15 and ends on row 31.
        TSystemImageList::Instance().OverlayIcon(overlay).paint(
            painter, QRect(icon.left(), icon.bottom() + 1 - side, side, side));
    }
    bool report() const
    {
        // Columns are painted only while the header has exactly one section for each entry of
        // Columns. Otherwise, as before ColumnsChanged has run, the row is drawn as one plain
        // item.
        if constexpr (IsList)
            return m_view->ViewStyle() == vsReport && m_view->HeaderHandle() &&
                   m_view->HeaderHandle()->count() == int(m_view->Columns.size());
        return false;
    }
    QHeaderView* reportHeader() const
    {
        if constexpr (IsList)
            return m_view->HeaderHandle();
        return nullptr;
    }

    // The caption with its icon in the first column, every other column's text in its own;
    // with subItems each column is a stage of its own.
    void paintColumns(QPainter* painter, const QStyleOptionViewItem& o, const QModelIndex& index, Item* item,
                      bool subItems) const
    {
        QHeaderView* header = reportHeader();
        for (int column = 0; column < header->count(); ++column) {
            QStyleOptionViewItem c = o;
            // Section positions count from the header's start, not from its scrolled viewport, and
            // are added to the row's left. A row at x 0 and a section at 100 that is 80 wide give
            // a column rect from 100 to 179.
            c.rect = QRect(o.rect.left() + header->sectionPosition(column), o.rect.top(),
                           header->sectionSize(column), o.rect.height());
            uint32_t result = CDRF_DODEFAULT;
            // Each column has its own stage and result, so one column can skip or recolour without
            // affecting the others, and any fill stays inside its own rect.
            if (subItems) {
                Notify n = notification(CDDS_ITEMPREPAINT, painter, c, c.rect, item, column);
                const auto cd = m_view->CreateCustomDraw(&n, result);
                result = run(painter, *cd, item);
                if (!(result & CDRF_SKIPDEFAULT))
                    c = Applied(c, *cd, result, n.clrText, n.clrTextBk, painter);
            }
            if (!(result & CDRF_SKIPDEFAULT)) {
                // The first column is drawn by the base delegate with its icon, caption and
                // overlay; the other columns are text only.
                if (column == 0) {
                    QStyledItemDelegate::paint(painter, c, index);
                    paintOverlay(painter, c, index);
                } else {
                    paintText(painter, c, column, item);
                }
            }
            if (result & CDRF_NOTIFYPOSTPAINT)
                stageAfter(painter, c, c.rect, item, column);
        }
    }
    void paintText(QPainter* painter, const QStyleOptionViewItem& c, int column, Item* item) const
    {
        if constexpr (IsList) {
            // The text is inset 6 pixels on each side and aligned as its column says, centred
            // vertically. It is cut with an ellipsis to fit, and ColumnText supplies the string.
            const QRect text = c.rect.adjusted(6, 0, -6, 0);
            painter->save();
            painter->setFont(c.font);
            painter->setPen(c.palette.color(QPalette::Text));
            painter->drawText(text, int(m_view->Columns[size_t(column)].Alignment | Qt::AlignVCenter),
                              QFontMetrics(c.font).elidedText(m_view->ColumnText(item, column),
                                                              Qt::ElideRight, text.width()));
            painter->restore();
        }
    }

    View* m_view;
    Item* (*m_itemAt)(View*, const QModelIndex&);
};

// The report view's header: the sections draw themselves through the list when it asks for
// owner drawing.
class TListHeader : public QHeaderView {
public:
    TListHeader(TNSCustomListView* list) : QHeaderView(Qt::Horizontal, list), m_list(list) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // Without owner drawing the section is Qt's own, including any sort indicator that
        // SetHeaderODStyle turned on.
        if (!m_list->HeaderOwnerDraw()) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        // The style draws only the bare section face, with no sort indicator, and the list draws
        // the caption and arrows on top of it. Each part has its own save and restore, so neither
        // leaves its painter state to the other.
        opt.sortIndicator = QStyleOptionHeader::None;
        painter->save();
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        painter->restore();
        painter->save();
        m_list->DrawHeaderSection(painter, logicalIndex, rect);
        painter->restore();
    }

private:
    TNSCustomListView* m_list;
};

// The control's own custom-draw stages around the painting of its items: the pre-paint result
// says whether the control paints, whether its items are stages and whether post-paint follows.
template <class Notify, class View, class Paint>
void PaintInStages(View* view, QPaintEvent* e, Paint paint)
{
    // Without custom draw no control stages run, and the delegate skips item stages too, because
    // it checks HasCustomDraw itself.
    if (!view->HasCustomDraw()) {
        paint();
        return;
    }
    auto controlStage = [&](uint32_t stage) {
        // The painter lives only inside this lambda, so it has ended before the base paint event
        // opens its own painter on the same viewport.
        QPainter painter(view->viewport());
        Notify n;
        n.dwDrawStage = stage;
        n.hdc = &painter;
        n.rc = e->rect();
        n.TextColor = n.clrText = view->palette().color(QPalette::Text);
        n.BkColor = n.clrTextBk = view->palette().color(QPalette::Base);
        uint32_t result = CDRF_DODEFAULT;
        const auto cd = view->CreateCustomDraw(&n, result);
        return RunStage(view, *cd, nullptr);
    };
    // A pre-paint stage that skips leaves the viewport unpainted by the control, but it can still
    // ask for the post-paint stage.
    const uint32_t result = controlStage(CDDS_PREPAINT);
    if (!(result & CDRF_SKIPDEFAULT)) {
        // The pre-paint result is held on the view while the base paints, and the delegate reads
        // it there to decide on item stages. Afterwards it is set back to CDRF_NOTIFYITEMDRAW,
        // which is what item painting outside this pass sees.
        view->SetPrePaintResult(result);
        paint();
        view->SetPrePaintResult(CDRF_NOTIFYITEMDRAW);
    }
    if (result & CDRF_NOTIFYPOSTPAINT)
        controlStage(CDDS_POSTPAINT);
}

QTreeWidgetItem* TreeItemAt(TNSCustomTreeView* v, const QModelIndex& i)
{
    return v->itemFromIndex(i);
}

QListWidgetItem* ListItemAt(TNSCustomListView* v, const QModelIndex& i)
{
    return v->item(i.row());
}

bool IsContextMenuKey(QKeyEvent* e)
{
    // Only Shift, Control and Alt are tested, so Meta or keypad modifiers neither block a match
    // nor make one.
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    return (e->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
           (e->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

} // namespace

TNSCustomDraw::TNSCustomDraw(TNSNMCustomDraw* notification, uint32_t& result, const QFont& controlFont)
    : m_controlFont(controlFont)
{
    Reset(notification, result);
}

TNSCustomDraw::~TNSCustomDraw() = default;

void TNSCustomDraw::Reset(TNSNMCustomDraw* notification, uint32_t& result)
{
    // A canvas made for one painter is kept across stages on that same painter. It is dropped when
    // the painter changes or when either notification is missing.
    if (m_canvas && (!notification || !m_notification || notification->hdc != m_notification->hdc))
        m_canvas.reset();
    m_notification = notification;
    m_result = &result;
    m_resultSet = false;
    // The font, the brush and their assigned flags start over, so the next stage's Font() and
    // Brush() are made fresh from its own notification's colours.
    m_font.reset();
    m_brush.reset();
    m_fontAssigned = m_brushAssigned = false;
}

std::unique_ptr<TFont> TNSCustomDraw::CreateFont()
{
    auto font = std::make_unique<TFont>(TFontOf(m_controlFont));
    // A new font is the control's font with the stage's starting text colour; CreateBrush likewise
    // gives a solid brush in the starting background colour.
    font->Color = QColorToColor(m_notification->TextColor);
    return font;
}

std::unique_ptr<TBrush> TNSCustomDraw::CreateBrush()
{
    return std::make_unique<TBrush>(TBrush{QColorToColor(m_notification->BkColor), bsSolid});
}

TFont& TNSCustomDraw::Font()
{
    if (!m_font) {
        m_font = CreateFont();
        // m_fontMade keeps the font as it was made, the baseline that ApplyTo compares a handler's
        // font against.
        m_fontMade = *m_font;
    }
    return *m_font;
}

void TNSCustomDraw::SetFont(const TFont& font)
{
    // Assign writes into the lazily made font instead of replacing it, so m_fontMade still holds
    // the starting font.
    Font().Assign(font);
    m_fontAssigned = true;
}

TBrush& TNSCustomDraw::Brush()
{
    if (!m_brush) {
        m_brush = CreateBrush();
        m_brushMade = *m_brush;
    }
    return *m_brush;
}

void TNSCustomDraw::SetBrush(const TBrush& brush)
{
    Brush().Assign(brush);
    m_brushAssigned = true;
}

TCanvas& TNSCustomDraw::Canvas()
{
    if (!m_canvas)
        m_canvas = Handle() ? std::make_unique<TCanvas>(Handle()) : std::make_unique<TCanvas>();
    return *m_canvas;
}

TNSCustomDrawStage TNSCustomDraw::DrawStage() const
{
    // Only the four exact raw stages are mapped; any other raw value gives ptcdsUnknown.
    switch (RawDrawStage()) {
    case CDDS_PREPAINT: return ptcdsPrePaint;
    case CDDS_POSTPAINT: return ptcdsPostPaint;
    case CDDS_ITEMPREPAINT: return ptcdsItemPrePaint;
    case CDDS_ITEMPOSTPAINT: return ptcdsItemPostPaint;
    default: return ptcdsUnknown;
    }
}

void TNSCustomDraw::ApplyTo(QColor& clrText, QColor& clrTextBk, bool keepSetResult, bool columnsToo)
{
    uint32_t& result = *m_result;
    // A result the handler never set starts from CDRF_DODEFAULT, and the flags below are ORed into
    // it.
    if (!m_resultSet)
        result = CDRF_DODEFAULT;
    // added says whether this call may add flags. It always may when keepSetResult is false, as
    // for the list. For the tree it may only when the handler left the result unset, so a tree
    // handler's own choice of item stages or skipping stands.
    const bool added = !keepSetResult || !m_resultSet;
    if (RawDrawStage() == CDDS_PREPAINT) {
        // At the control's pre-paint only the request for item stages can be added; no fonts or
        // colours are applied there.
        if (added && NotifyItemDraw)
            result |= CDRF_NOTIFYITEMDRAW;
        return;
    }
    // The list passes columnsToo, so IsItemPrePaint decides and its column stages are applied as
    // well; the tree needs the exact item pre-paint stage. A post-paint stage returns here with
    // only the reset above.
    if (!(columnsToo ? IsItemPrePaint() : DrawStage() == ptcdsItemPrePaint))
        return;
    // Skipping ignores any font or brush the handler set, since nothing is drawn by default with
    // them.
    if (SkipDefault) {
        if (added)
            result |= CDRF_SKIPDEFAULT;
        return;
    }
    if (FontChanged()) {
        // The painter draws with the control's font: a font that differs in more than its
        // colour is a new one.
        TFont drawn = *m_font;
        // A handler that only turns the font red gives a drawn font equal to m_fontMade, so there
        // is no CDRF_NEWFONT and only clrText changes. A bold font adds CDRF_NEWFONT, which
        // Applied turns into the option's font. This happens whether or not added is set.
        drawn.Color = m_fontMade.Color;
        if (!(drawn == m_fontMade))
            result |= CDRF_NEWFONT;
        clrText = ColorToQColor(m_font->Color);
    }
    if (BrushChanged())
        clrTextBk = ColorToQColor(m_brush->Color);
}

void TNSTvCustomDraw::Apply()
{
    // Both forms of Apply pass the notification's own clrText and clrTextBk, the fields that
    // Applied later compares with TextColor and BkColor.
    ApplyTo(GetMpTvCd()->clrText, GetMpTvCd()->clrTextBk, true, false);
}

void TNSLvCustomDraw::Apply()
{
    ApplyTo(GetMpLvCd()->clrText, GetMpLvCd()->clrTextBk, false, true);
}

// ---- header sort glyphs ----

namespace {

// An arrow's measures in its rectangle, its w x h area filled with the face colour first.
struct TArrowBox {
    int h, w, l, t, c;
};

TArrowBox ArrowBox(TCanvas& canvas, const QRect& rect, TColor face)
{
    // The height is made odd: 10 becomes 9 and 11 stays 11. The width is one more, and c is the
    // middle column, which is l + 4 for a height of 9.
    const int h = (rect.height() - 1) | 1, w = h + 1;
    const TArrowBox b{h, w, rect.left(), rect.top(), rect.left() + (w - 1) / 2};
    // The fill covers exactly w by h from the top left; clNone leaves the background as it is.
    if (face != clNone) {
        canvas.Brush.Color = face;
        canvas.Brush.Style = bsSolid;
        canvas.FillRect(TRect(b.l, b.t, b.l + w, b.t + h));
    }
    return b;
}

} // namespace

void DrawDownArrow(TCanvas& canvas, const QRect& rect, TColor face, TColor highlight, TColor shadow)
{
    const auto [h, w, l, t, c] = ArrowBox(canvas, rect, face);
    canvas.Pen.Color = shadow;
    // With h 9 and w 10, the shadow runs from the point at (l+4, t+8) up the left side to (l, t+1)
    // and (l, t), then along the top to (l+9, t).
    canvas.Polyline({TPoint(c, t + h - 1), TPoint(l, t + 1), TPoint(l, t), TPoint(l + w - 1, t)});
    canvas.Pen.Color = highlight;
    canvas.MoveTo(c + 1, t + h - 1);
    // The highlight closes the right side, running from just right of the point to one pixel
    // beyond the box's top right corner.
    canvas.LineTo(l + w, t - 1);
}

void DrawUpArrow(TCanvas& canvas, const QRect& rect, TColor face, TColor highlight, TColor shadow)
{
    const auto [h, w, l, t, c] = ArrowBox(canvas, rect, face);
    canvas.Pen.Color = shadow;
    // With w 10, the shadow starts at the top middle, l + 4, and runs down the left side to the
    // bottom left corner.
    canvas.Polyline({TPoint(l + w / 2 - 1, t), TPoint(l, t + h - 2), TPoint(l, t + h - 1)});
    canvas.Pen.Color = highlight;
    // The highlight goes along the bottom and then back up the right side to just above the top.
    canvas.Polyline({TPoint(l, t + h - 1), TPoint(l + w - 1, t + h - 1), TPoint(c + 1, t - 1)});
}

// ---- tree ----

TNSCustomTreeView::TNSCustomTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    // Deep names scroll sideways rather than being cut.
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    // The delegate paints each node through its custom-draw stages, with TreeItemAt finding the
    // node.
    setItemDelegate(new CustomDrawDelegate<TNSCustomTreeView, QTreeWidgetItem>(this, &TreeItemAt));
}

TNSCustomTreeView::~TNSCustomTreeView() = default;

void TNSCustomTreeView::showEvent(QShowEvent* e)
{
    QTreeWidget::showEvent(e);
    // A row selected before the view was shown and laid out comes into view once it is.
    QTimer::singleShot(0, this, [this] {
        if (currentIndex().isValid())
            scrollTo(currentIndex());
    });
}

void TNSCustomTreeView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QTreeWidget::scrollTo(index, hint);
    if (!index.isValid())
        return;
    // The base keeps the whole column in view from its left, so a row indented past the view's
    // width shows only the icons of the rows above it.
    const QRect row = visualRect(index);
    const int width = viewport()->width();
    QScrollBar* bar = horizontalScrollBar();
    // A row to the left of the view is brought in so that its left edge is at 0.
    if (row.left() < 0)
        bar->setValue(bar->value() + row.left());
    else if (row.right() >= width)
        bar->setValue(bar->value() + std::min(row.right() + 1 - width, row.left()));
}

void TNSCustomTreeView::DeleteAllNodes()
{
    // Children are passed to Delete before their parent, the deepest first.
    std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* node) {
        for (int i = 0; i < node->childCount(); ++i)
            visit(node->child(i));
        Delete(node);
    };
    for (int i = 0; i < topLevelItemCount(); ++i)
        visit(topLevelItem(i));
}

std::unique_ptr<TNSCustomDraw> TNSCustomTreeView::CreateCustomDraw(TNSNMCustomDraw* notification,
                                                                   uint32_t& result)
{
    auto cd =
        std::make_unique<TNSTvCustomDraw>(static_cast<TNSNMTvCustomDraw*>(notification), result, font());
    // NotifyItemDraw makes the tree's control pre-paint ask for item stages, unless a handler set
    // its own result.
    cd->NotifyItemDraw = true;
    return cd;
}

void TNSCustomTreeView::NSCustomDraw(TNSCustomDraw* cd, QTreeWidgetItem* node)
{
    FireCustomDraw(OnNSCustomDrawEx, OnNSCustomDraw, this, cd, node);
}

void TNSCustomTreeView::InvalidateNode(QTreeWidgetItem* node)
{
    // A null node is ignored, and only the node's own rect is repainted.
    if (node)
        viewport()->update(visualItemRect(node));
}

void TNSCustomTreeView::NodeContextMenu(QTreeWidgetItem* node, QPoint& point, QMenu*& menu)
{
    // The handler may move the point or replace the menu, and a null menu shows nothing.
    if (OnNodeContextMenu)
        OnNodeContextMenu(this, node, point, menu);
}

void TNSCustomTreeView::DoNodeContextMenu(QTreeWidgetItem* node, QPoint point)
{
    QMenu* menu = PopupMenu;
    NodeContextMenu(node, point, menu);
    if (menu)
        menu->popup(viewport()->mapToGlobal(point));
}

void TNSCustomTreeView::DoPreNodeContextMenu()
{
    // From the keyboard the menu opens at the current node's centre. With no current node,
    // PopupMenu opens at the widget's own top left, not the viewport's.
    if (QTreeWidgetItem* node = currentItem())
        DoNodeContextMenu(node, visualItemRect(node).center());
    else if (PopupMenu)
        PopupMenu->popup(mapToGlobal(QPoint(0, 0)));
}

void TNSCustomTreeView::contextMenuEvent(QContextMenuEvent* e)
{
    if (e->reason() == QContextMenuEvent::Keyboard) {
        DoPreNodeContextMenu();
        return;
    }
    const QPoint p = viewport()->mapFromGlobal(e->globalPos());
    // A press that may still become a drag shows its menu at the release.
    if (m_rightPress.Pressed && CanRightDrag(itemAt(m_rightPress.Pos))) {
        // mouseReleaseEvent reads MenuWaits and the stored position and shows the menu then; a
        // move beyond the drag distance clears them instead.
        m_rightPress.MenuWaits = true;
        m_rightPress.GlobalPos = e->globalPos();
        return;
    }
    mouseContextMenu(p);
}

void TNSCustomTreeView::mouseContextMenu(QPoint pos)
{
    if (QTreeWidgetItem* node = itemAt(pos))
        DoNodeContextMenu(node, pos);
    else if (PopupMenu)
        PopupMenu->popup(viewport()->mapToGlobal(pos));
}

void TNSCustomTreeView::mousePressEvent(QMouseEvent* e)
{
    // Each press starts from a cleared state, so a waiting menu never carries over from an earlier
    // press.
    m_rightPress = TNSRightPress();
    if (e->button() == Qt::RightButton && !RightClickSelect) {
        // The node's menu shows and the selection stays where it is.
        m_rightPress.Pressed = true;
        m_rightPress.Pos = e->position().toPoint();
        m_rightPress.GlobalPos = e->globalPosition().toPoint();
        setFocus(Qt::MouseFocusReason);
        e->accept();
        return;
    }
    QTreeWidget::mousePressEvent(e);
}

void TNSCustomTreeView::mouseMoveEvent(QMouseEvent* e)
{
    if (m_rightPress.Pressed) {
        // Only a move with the right button still down, at least the start-drag distance away,
        // begins a drag. The state is cleared before RightDrag, so the release that ends the drag
        // finds no waiting menu.
        if ((e->buttons() & Qt::RightButton) &&
            (e->position().toPoint() - m_rightPress.Pos).manhattanLength() >=
                QApplication::startDragDistance()) {
            QTreeWidgetItem* node = itemAt(m_rightPress.Pos);
            const bool drag = CanRightDrag(node);
            m_rightPress = TNSRightPress();
            if (drag)
                RightDrag(node);
        }
        e->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(e);
}

void TNSCustomTreeView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton && m_rightPress.Pressed) {
        // The press is copied and cleared before the menu opens. If the menu event comes after the
        // release instead, Pressed is already false and contextMenuEvent shows the menu itself.
        const TNSRightPress press = m_rightPress;
        m_rightPress = TNSRightPress();
        e->accept();
        if (press.MenuWaits)
            mouseContextMenu(viewport()->mapFromGlobal(press.GlobalPos));
        return;
    }
    QTreeWidget::mouseReleaseEvent(e);
}

void TNSCustomTreeView::paintEvent(QPaintEvent* e)
{
    PaintInStages<TNSNMTvCustomDraw>(this, e, [&] { QTreeWidget::paintEvent(e); });
}

void TNSCustomTreeView::keyPressEvent(QKeyEvent* e)
{
    // These keys are handled here and never reach the base.
    if (IsContextMenuKey(e)) {
        DoPreNodeContextMenu();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

// ---- list ----

TNSCustomListView::TNSCustomListView(QWidget* parent)
    : QListWidget(parent), m_headerCanvas(std::make_unique<TCanvas>())
{
    setItemDelegate(new CustomDrawDelegate<TNSCustomListView, QListWidgetItem>(this, &ListItemAt));
    // The control starts in the icon view, and SetViewStyle sets up the layout that view needs.
    SetViewStyle(vsIcon);
    // However an item comes (added, inserted), the list hears of it once it is in place.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row)
                    if (QListWidgetItem* it = item(row))
                        InsertItem(it);
            });
}

void TNSCustomListView::InsertItem(QListWidgetItem* item)
{
    if (OnInsert)
        OnInsert(this, item);
}

QHeaderView* TNSCustomListView::HeaderHandle() const
{
    // The header stays alive outside the report view, but callers see none there, which also keeps
    // the delegate's report() false.
    return m_viewStyle == vsReport ? m_header : nullptr;
}

QString TNSCustomListView::ColumnText(QListWidgetItem* item, int column) const
{
    // Only the caption column has text here; any other column, or a null item, gives an empty
    // string.
    return column == 0 && item ? item->text() : QString();
}

void TNSCustomListView::ColClick(int column)
{
    if (OnColumnClick)
        OnColumnClick(this, column);
}

void TNSCustomListView::ColumnResized(int column, int width)
{
    // Out-of-range sections are ignored.
    if (column >= 0 && column < int(Columns.size()))
        Columns[size_t(column)].Width = width;
}

void TNSCustomListView::ColumnsChanged()
{
    // There is nothing to do before the first report view has made the header; SetViewStyle calls
    // this again whenever the report view is chosen.
    if (!m_header)
        return;
    m_headerModel->setColumnCount(int(Columns.size()));
    // Signals are blocked while sections are resized, so sectionResized does not write every width
    // back and lay the rows out once per column. The layout is done once below.
    QSignalBlocker block(m_header);
    for (int i = 0; i < int(Columns.size()); ++i) {
        const TListColumn& c = Columns[size_t(i)];
        m_headerModel->setHeaderData(i, Qt::Horizontal, c.Caption);
        m_headerModel->setHeaderData(i, Qt::Horizontal, int(c.Alignment | Qt::AlignVCenter),
                                     Qt::TextAlignmentRole);
        m_header->resizeSection(i, c.Width);
    }
    SetHeaderODStyle();
    scheduleDelayedItemsLayout();
    updateGeometries();
}

void TNSCustomListView::SetHeaderODStyle()
{
    // The counter keeps a call made while one is running from doing the work a second time.
    if (!m_header || m_headerODReentrancy > 0)
        return;
    ++m_headerODReentrancy;
    // The style's own marks beside the caption where it has them, the list's arrows otherwise.
    m_headerOwnerDraw = m_sortDisplayMode != ptlvNone &&
                        !(CommonControlsVersion() >= 0x00060000 && m_sortDisplayMode == ptlvRightOfText);
    m_header->setSortIndicatorShown(!m_headerOwnerDraw && m_sortColumn >= 0);
    // Qt's descending order is the style's upward mark.
    if (!m_headerOwnerDraw && m_sortColumn >= 0)
        m_header->setSortIndicator(m_sortColumn,
                                   m_sortDirection == ptsdAsc ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_header->viewport()->update();
    --m_headerODReentrancy;
}

void TNSCustomListView::invalidateHeaderSection(int index)
{
    // Index -1, meaning no sorted column, or an index past the header's count is ignored.
    // Otherwise only that section's visible strip, shifted by the header's scroll, is repainted.
    if (m_header && index >= 0 && index < m_header->count())
        m_header->viewport()->update(QRect(m_header->sectionViewportPosition(index), 0,
                                           m_header->sectionSize(index), m_header->height()));
}

void TNSCustomListView::SetHeaderSortColumn(int column)
{
    if (column == m_sortColumn)
        return;
    // Both the old and the new sort column are repainted, so the arrow moves from one to the
    // other.
    invalidateHeaderSection(m_sortColumn);
    invalidateHeaderSection(column);
    m_sortColumn = column;
    SetHeaderODStyle();
}

void TNSCustomListView::SetHeaderSortDirection(TNSLvSortDirection d)
{
    if (d == m_sortDirection)
        return;
    invalidateHeaderSection(m_sortColumn);
    m_sortDirection = d;
    // With no sorted column there is no mark to change.
    if (m_sortColumn >= 0)
        SetHeaderODStyle();
}

void TNSCustomListView::SetHeaderSortDisplayMode(TNSLvHeaderSortDisplayMode mode)
{
    // Below the version bound the given mode is dropped and ptlvNone is used.
    m_sortDisplayMode = CommonControlsVersion() >= 0x00040046 ? mode : ptlvNone;
    SetHeaderODStyle();
}

void TNSCustomListView::DrawHeaderSection(QPainter* painter, int index, QRect rect)
{
    // The painter is reachable through m_headerPainter and the header canvas only while DrawHeader
    // runs. DefaultDrawHeader called at any other time finds no painter and draws nothing.
    m_headerPainter = painter;
    m_headerCanvas->Attach(painter);
    DrawHeader(index, rect);
    m_headerCanvas->Detach();
    m_headerPainter = nullptr;
}

void TNSCustomListView::DrawHeader(int index, QRect rect)
{
    if (m_headerPainter)
        m_headerPainter->setFont(font());
    HeaderCanvas().Brush.Color = clBtnFace;
    // The rect is inset 2 pixels on each side, so a section QRect(0, 0, 100, 20) becomes (2, 2) to
    // (97, 17).
    rect.adjust(2, 2, -2, -2);
    if (HeaderDefaultDrawing)
        DefaultDrawHeader(index, rect);
}

void TNSCustomListView::DefaultDrawHeader(int index, QRect rect)
{
    QPainter* painter = m_headerPainter;
    if (!painter || index < 0 || index >= int(Columns.size()))
        return;
    // Right and bottom edges excluded, as the glyph arithmetic counts them.
    TRect r(rect.left() + 4, rect.top(), rect.right() + 1 - 4, rect.bottom() + 1);
    painter->setClipRect(QRect(r.Left, r.Top, r.Width(), r.Height()), Qt::IntersectClip);
    const TListColumn& column = Columns[size_t(index)];
    const Qt::Alignment align = column.Alignment & Qt::AlignHorizontal_Mask;
    const bool sortColumn = index == m_sortColumn;
    auto glyphOf = [](const TRect& from) {
        // With r from top 2 to bottom 18, s is 9, so the glyph runs from x 6 to 16 and from y 4 to
        // 13. ArrowBox then draws it 9 high and 10 wide.
        const int s = (from.Top + from.Bottom) / 2 - 1;
        TRect g;
        g.Left = from.Left;
        g.Right = from.Left + s + 1;
        g.Top = (from.Top + from.Bottom - s) / 2 - 1;
        g.Bottom = g.Top + s;
        return g;
    };
    auto moveRight = [](TRect g, int by) {
        g.Left += by;
        g.Right += by;
        return g;
    };
    TCanvas& canvas = HeaderCanvas();
    // glyphs is called for any column, but DrawHeaderGlyphs draws only on the sorted one.
    auto glyphs = [&](const TRect& g) {
        DrawHeaderGlyphs(canvas, index, QRect(g.Left, g.Top, g.Width(), g.Height()));
    };
    auto caption = [&](const TRect& into) {
        const QRect q(into.Left, into.Top, std::max(0, into.Width()), into.Height());
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(q, int(align | Qt::AlignVCenter),
                          painter->fontMetrics().elidedText(column.Caption, Qt::ElideRight, q.width()));
    };
    TRect g = glyphOf(r);
    switch (m_sortDisplayMode) {
    case ptlvNone: caption(r); break;
    case ptlvLeftAlign:
        // In ptlvLeftAlign the arrow stands at the left of a sorted column wider than 15, and the
        // caption starts 5 pixels after it.
        if (sortColumn && column.Width > 15) {
            glyphs(g);
            r.Left = g.Right + 5;
        }
        caption(r);
        break;
    case ptlvRightOfText:
        if (align == Qt::AlignRight) {
            if (sortColumn) {
                // For a right-aligned caption the glyph sits 5 pixels in from the right end, and
                // the caption stops 4 pixels before it.
                g = moveRight(g, r.Width() - g.Width() - 5);
                glyphs(g);
                r.Right = g.Left - 4;
            }
            caption(r);
        } else {
            caption(r);
            // Otherwise the glyph follows the text by 5 pixels, with the text measured no wider
            // than r. With r starting at 6 and a caption 40 wide, the glyph starts at 51.
            const int extent = std::min(painter->fontMetrics().horizontalAdvance(column.Caption), r.Width());
            TRect text(r.Left, r.Top, r.Left + extent, r.Bottom);
            text = moveRight(text, text.Width() + 5);
            glyphs(glyphOf(text));
        }
        break;
    case ptlvRightAlign:
        // The glyph goes to the right end for any column, but only the sorted column's caption is
        // narrowed. With r from 6 to 94, g moves by 88 - 10 - 5 = 73 to span 79 to 89, and the
        // caption ends at 75.
        g = moveRight(g, r.Width() - g.Width() - 5);
        glyphs(g);
        if (sortColumn)
            r.Right = g.Left - 4;
        caption(r);
        break;
    }
}

void TNSCustomListView::DrawHeaderGlyphs(TCanvas& canvas, int index, QRect glyph)
{
    if (index != m_sortColumn || index >= int(Columns.size()))
        return;
    const int width = m_header ? m_header->sectionSize(index) : Columns[size_t(index)].Width;
    // The section must be wider than twice the glyph: with a glyph 10 wide, a section of 20 shows
    // no arrow and one of 21 does.
    if (width <= 2 * glyph.width())
        return;
    // Descending order gets the up arrow, matching the swap SetHeaderODStyle makes for Qt's
    // indicator.
    if (m_sortDirection == ptsdDesc)
        DrawUpArrow(canvas, glyph, clBtnFace, clBtnHighlight, clBtnShadow);
    else
        DrawDownArrow(canvas, glyph, clBtnFace, clBtnHighlight, clBtnShadow);
}

void TNSCustomListView::paintEvent(QPaintEvent* e)
{
    PaintInStages<TNSNMLvCustomDraw>(this, e, [&] { QListWidget::paintEvent(e); });
}

void TNSCustomListView::updateGeometries()
{
    QListWidget::updateGeometries();
    // In the report view the header's height is reserved as a top viewport margin. The header is
    // placed there, just above the viewport and as wide, with its offset following the horizontal
    // scroll bar. In any other view the margin goes back to 0.
    const bool report = m_header && m_viewStyle == vsReport;
    const int height = report ? m_header->sizeHint().height() : 0;
    if (viewportMargins().top() != height)
        setViewportMargins(0, height, 0, 0);
    if (report) {
        const QRect v = viewport()->geometry();
        m_header->setGeometry(v.left(), v.top() - height, v.width(), height);
        m_header->setOffset(horizontalScrollBar()->value());
    }
}

TNSCustomListView::~TNSCustomListView() = default;

void TNSCustomListView::SetViewStyle(TViewStyle style)
{
    // Qt's view modes and static items would also stop dragging and taking drops, which the
    // view style has nothing to do with.
    const bool drag = dragEnabled(), drops = viewport()->acceptDrops(), ownDrops = acceptDrops();
    // The style is stored first, because updateGeometries, HeaderHandle and the delegate's
    // report() read it.
    m_viewStyle = style;
    switch (style) {
    case vsIcon:
        setViewMode(QListView::IconMode);
        setIconSize(QSize(32, 32));
        break;
    case vsSmallIcon:
        setViewMode(QListView::ListMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setIconSize(QSize(16, 16));
        break;
    case vsList:
        // Columns of names running top to bottom, scrolled sideways.
        setViewMode(QListView::ListMode);
        setFlow(QListView::TopToBottom);
        setWrapping(true);
        setIconSize(QSize(16, 16));
        break;
    case vsReport:
        // One row per item under a header of columns.
        setViewMode(QListView::ListMode);
        setFlow(QListView::TopToBottom);
        setWrapping(false);
        setIconSize(QSize(16, 16));
        // The header and its model are made at the first report view and kept when other views are
        // chosen later.
        if (!m_header) {
            m_headerModel = new QStandardItemModel(0, 0, this);
            m_header = new TListHeader(this);
            m_header->setModel(m_headerModel);
            m_header->setSectionsClickable(true);
            m_header->setStretchLastSection(false);
            m_header->setSectionResizeMode(QHeaderView::Interactive);
            m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) {
                // A click repaints the whole header before the column-click handler runs inside
                // Application->Guard.
                m_header->viewport()->update();
                Application->Guard([&] { ColClick(column); });
            });
            connect(m_header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
                // A resize made by the user is stored in Columns, and the rows are laid out again
                // for the new width.
                ColumnResized(column, width);
                scheduleDelayedItemsLayout();
                viewport()->update();
            });
            connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_header, &QHeaderView::setOffset);
        }
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        break;
    }
    // Items share one size only in the report view.
    setUniformItemSizes(style == vsReport);
    setResizeMode(QListView::Adjust);
    // Items keep their places.
    setMovement(QListView::Static);
    // The drag and drop settings saved above are put back after the mode changes.
    setDragEnabled(drag);
    setAcceptDrops(ownDrops);
    viewport()->setAcceptDrops(drops);
    if (m_header) {
        m_header->setVisible(style == vsReport);
        if (style == vsReport)
            ColumnsChanged();
    }
    updateGeometries();
}

QListWidgetItem* TNSCustomListView::GetNextSelected(QListWidgetItem* start) const
{
    // A null start searches from the first row. The search goes in row order, so Selected() is the
    // lowest selected row, not necessarily the current item; the result is null when nothing is
    // selected.
    const int from = start ? row(start) + 1 : 0;
    for (int i = from; i < count(); ++i)
        if (item(i)->isSelected())
            return item(i);
    return nullptr;
}

QListWidgetItem* TNSCustomListView::Selected() const
{
    return GetNextSelected(nullptr);
}

std::unique_ptr<TNSCustomDraw> TNSCustomListView::CreateCustomDraw(TNSNMCustomDraw* notification,
                                                                   uint32_t& result)
{
    // Unlike the tree's, no NotifyItemDraw is set here.
    return std::make_unique<TNSLvCustomDraw>(static_cast<TNSNMLvCustomDraw*>(notification), result, font());
}

void TNSCustomListView::NSCustomDraw(TNSCustomDraw* cd, QListWidgetItem* item)
{
    FireCustomDraw(OnNSCustomDrawEx, OnNSCustomDraw, this, cd, item);
}

void TNSCustomListView::ItemContextMenu(QListWidgetItem* item, QPoint& point, QMenu*& menu)
{
    if (OnItemContextMenu)
        OnItemContextMenu(this, item, point, menu);
}

void TNSCustomListView::DoItemContextMenu(QPoint point)
{
    QMenu* menu = PopupMenu;
    // The item passed to the handler is the first selected one in row order, not necessarily the
    // one under the mouse.
    ItemContextMenu(Selected(), point, menu);
    if (menu)
        menu->popup(viewport()->mapToGlobal(point));
}

void TNSCustomListView::DoPreItemContextMenu(QPoint point)
{
    QListWidgetItem* selected = Selected();
    QListWidgetItem* focused = currentItem();
    // With a selection and a current item, the item menu opens at the current item's centre.
    // Otherwise PopupMenu opens at point, in viewport coordinates.
    if (selected && focused && focused->isSelected()) {
        DoItemContextMenu(visualItemRect(focused).center());
    } else if (selected && focused) {
        DoItemContextMenu(visualItemRect(focused).center());
    } else if (PopupMenu) {
        PopupMenu->popup(viewport()->mapToGlobal(point));
    }
}

void TNSCustomListView::contextMenuEvent(QContextMenuEvent* e)
{
    if (e->reason() == QContextMenuEvent::Keyboard) {
        DoPreItemContextMenu(QPoint(0, 0));
        return;
    }
    // A press on items that may still become a drag shows its menu at the release.
    if (m_rightPress.Pressed && CanRightDrag()) {
        m_rightPress.MenuWaits = true;
        m_rightPress.GlobalPos = e->globalPos();
        return;
    }
    const QPoint p = viewport()->mapFromGlobal(e->globalPos());
    // A mouse menu with a selection goes through the handler at the mouse position; with none,
    // DoPreItemContextMenu decides.
    if (Selected())
        DoItemContextMenu(p);
    else
        DoPreItemContextMenu(p);
}

void TNSCustomListView::mousePressEvent(QMouseEvent* e)
{
    m_rightPress = TNSRightPress();
    // The press selects the item under it, as a left press does.
    QListWidget::mousePressEvent(e);
    // A right press is tracked only over an item, so on empty space the menu opens at once.
    if (e->button() == Qt::RightButton && itemAt(e->position().toPoint())) {
        m_rightPress.Pressed = true;
        m_rightPress.Pos = e->position().toPoint();
        m_rightPress.GlobalPos = e->globalPosition().toPoint();
    }
}

void TNSCustomListView::mouseReleaseEvent(QMouseEvent* e)
{
    // The press is copied, and for the right button cleared, before the base release and the menu.
    // The made-up menu event below is therefore not held back a second time.
    const TNSRightPress press = m_rightPress;
    if (e->button() == Qt::RightButton)
        m_rightPress = TNSRightPress();
    QListWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::RightButton && press.MenuWaits) {
        // The made-up event has the Mouse reason and the global position of the menu event that
        // was held back, not the release's position.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, viewport()->mapFromGlobal(press.GlobalPos),
                               press.GlobalPos);
        contextMenuEvent(&menu);
    }
}

void TNSCustomListView::keyPressEvent(QKeyEvent* e)
{
    if (IsContextMenuKey(e)) {
        DoPreItemContextMenu(QPoint(0, 0));
        return;
    }
    QListWidget::keyPressEvent(e);
}
