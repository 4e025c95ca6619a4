/*
 * Builds combo boxes on QComboBox that report their list's closing, a choice, a cancellation and
 * each item's removal through handler callbacks, and that keep a raw object pointer per row in an
 * item-data role. The image combo keeps one item object per row in that role and paints the rows
 * and the closed box itself: a delegate routes rows to PaintItem, which sets up a canvas and calls
 * DrawItem for indent, image and caption. The shell combo fills these items with the desktop, its
 * folders, the drives under Computer and the chain down to the selected folder. It refills
 * whenever that folder changes and keeps a linked tree or list in step, with a reentrancy counter
 * that stops the changes from echoing back.
 */
#include "shellcontrols/image_combo.h"

#include "platform/application.h"
#include "platform/byte_order.h"
#include "platform/graphics.h"
#include "platform/message_box.h"
#include "platform/window_message.h"
#include "shellcontrols/shell_list.h"
#include "shellcontrols/shell_tree.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QFontInfo>
#include <QKeyEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>

namespace {

// Indent steps of a row, written by TNSImageComboItem::SetIndent.
constexpr int IndentRole = Qt::UserRole + 1;
// An item's object, as a number.
constexpr int ObjectRole = Qt::UserRole + 2;

// Sizes the drop-down's items by the box's item height.
class TComboItemDelegate : public QStyledItemDelegate {
public:
    explicit TComboItemDelegate(TNSCustomCombobox* combo) : QStyledItemDelegate(combo), m_combo(combo) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Only the owner-draw styles take the box's item height; the others keep the style's
        // height.
        if (m_combo->Style() == csOwnerDrawFixed || m_combo->Style() == csOwnerDrawVariable)
            size.setHeight(m_combo->ItemHeight());
        return size;
    }

protected:
    TNSCustomCombobox* m_combo;
};

// Draws the drop-down's items through the image combo.
class TImageComboDelegate : public TComboItemDelegate {
public:
    explicit TImageComboDelegate(TNSCustomImageCombo* combo) : TComboItemDelegate(combo), m_image(combo) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TOwnerDrawState state = 0;
        if (option.state & QStyle::State_Selected)
            state |= odSelected;
        if (option.state & QStyle::State_HasFocus)
            state |= odFocused;
        m_image->PaintItem(painter, index.row(), option.rect, state);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The width comes from the image combo's own measuring, so the list is as wide as
        // DrawItem's layout.
        return QSize(m_image->ItemSize(index.row()).width(),
                     TComboItemDelegate::sizeHint(option, index).height());
    }

private:
    TNSCustomImageCombo* m_image;
};

} // namespace

// ---- combo box ----

TNSCustomCombobox::TNSCustomCombobox(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new TComboItemDelegate(this));
    SetStyle(csDropDown);
    // Clearing the flag first stops the cancel queued by hidePopup, so one closing reports either
    // a choice or a cancel, never both.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) {
        m_awaitSelEnd = false;
        Application->Guard([&] { SelEndOk(); });
    });
    // An item's object is handed on as the item goes, however it goes.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row)
                    if (void* object = ItemObject(row)) {
                        // The role is cleared before the handler runs, so a row's object is handed
                        // on once even if the removal is seen again.
                        setItemData(row, QVariant(), ObjectRole);
                        Application->Guard([&] { DeleteItem(object); });
                    }
            });
}

TNSCustomCombobox::~TNSCustomCombobox()
{
    DeleteAllItems();
}

void TNSCustomCombobox::DeleteAllItems()
{
    // QSignalBlocker silences only the combo's own signals; the model still reports the rows
    // going, so each object is still handed to DeleteItem.
    const QSignalBlocker block(this);
    clear();
}

int TNSCustomCombobox::AddItemObject(const QString& text, void* object)
{
    addItem(text, QVariant());
    const int row = count() - 1;
    // Stored as a number in ObjectRole; the row is the last one because addItem appends.
    setItemData(row, QVariant::fromValue(quintptr(object)), ObjectRole);
    return row;
}

void* TNSCustomCombobox::ItemObject(int index) const
{
    // A row without the role, or an index out of range, gives an invalid value that reads as 0, so
    // the result is nullptr.
    return reinterpret_cast<void*>(itemData(index, ObjectRole).value<quintptr>());
}

void TNSCustomCombobox::DeleteItem(void* itemData)
{
    if (OnDeleteItem)
        OnDeleteItem(this, itemData);
}

void TNSCustomCombobox::CloseUp()
{
    if (OnCloseUp)
        OnCloseUp(this);
}

void TNSCustomCombobox::SelEndOk()
{
    if (OnSelEndOk)
        OnSelEndOk(this);
}

void TNSCustomCombobox::SelEndCancel()
{
    if (OnSelEndCancel)
        OnSelEndCancel(this);
}

void TNSCustomCombobox::SetStyle(TComboBoxStyle style)
{
    m_style = style;
    // The drop-down and simple styles have an edit field; the list and owner-draw styles none.
    setEditable(style == csDropDown || style == csSimple);
}

int TNSCustomCombobox::ItemHeight() const
{
    if (m_itemHeight > 0)
        return m_itemHeight;
    // With no height set, the font's height plus 2, e.g. 15 for a 13-pixel font.
    return fontMetrics().height() + 2;
}

void TNSCustomCombobox::SetItemHeight2(int height)
{
    // Only the owner-draw styles take a height; 0, a negative height or the same height changes
    // nothing.
    if ((m_style != csOwnerDrawFixed && m_style != csOwnerDrawVariable) || height <= 0 ||
        height == m_itemHeight)
        return;
    m_itemHeight = height;
    // The view lays its rows out again so the delegate's sizeHint is asked for the new height.
    if (QAbstractItemView* v = view())
        v->doItemsLayout();
    updateGeometry();
    update();
}

void TNSCustomCombobox::showPopup()
{
    m_popupShown = true;
    QComboBox::showPopup();
}

void TNSCustomCombobox::hidePopup()
{
    QComboBox::hidePopup();
    // Only a closing after showPopup reports CloseUp, so a hidePopup called again reports nothing.
    if (!m_popupShown)
        return;
    m_popupShown = false;
    Application->Guard([&] { CloseUp(); });
    // A choice from the list follows at once (activated); none means the list was given up.
    m_awaitSelEnd = true;
    // Queued, so it runs after the current event, by which time activated has cleared the flag if
    // an item was chosen.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_awaitSelEnd)
                return;
            m_awaitSelEnd = false;
            Application->Guard([&] { SelEndCancel(); });
        },
        Qt::QueuedConnection);
}

void TNSCustomCombobox::keyPressEvent(QKeyEvent* e)
{
    if (m_extendedUI) {
        const bool altOrCtrl = e->modifiers() & (Qt::AltModifier | Qt::ControlModifier);
        // F4 without Alt or Ctrl is swallowed and does not open the list.
        if (e->key() == Qt::Key_F4 && !altOrCtrl) {
            e->accept();
            return;
        }
        // Down opens the list, Alt+Down too.
        if (e->key() == Qt::Key_Down && !(e->modifiers() & Qt::ControlModifier)) {
            e->accept();
            showPopup();
            return;
        }
        // The closed box does not scroll through its items, whatever modifier is held: the keys
        // that would move the choice, a typed letter too, leave it as it is. A letter with Alt or
        // Ctrl goes on to the window's own shortcuts.
        const QString text = e->text();
        if (!view()->isVisible()) {
            switch (e->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End: e->accept(); return;
            default: break;
            }
            if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) {
                // Without Alt or Ctrl the letter is taken and goes nowhere; with them it is passed
                // on to the parent.
                e->setAccepted(!altOrCtrl);
                return;
            }
            // Ctrl with a letter can give control-character text, so the key code is checked as
            // well.
            if (altOrCtrl && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
                e->ignore();
                return;
            }
        }
    }
    // With the list open, or without the extended interface, keys work as QComboBox has them.
    QComboBox::keyPressEvent(e);
}

void TNSCustomCombobox::wheelEvent(QWheelEvent* e)
{
    // A notch over the closed box opens the list, as Down does; the items stay as they are.
    if (m_extendedUI) {
        e->accept();
        if (!view()->isVisible() && e->angleDelta().y() != 0)
            showPopup();
        return;
    }
    QComboBox::wheelEvent(e);
}

// ---- image lists ----

TNSImageList::TNSImageList(int width, int height, QObject* owner)
    : QObject(owner), m_width(width), m_height(height)
{
}

int TNSImageList::Add(const QIcon& icon)
{
    m_icons.push_back(icon);
    // The index the icon was added at, counted from 0.
    return int(m_icons.size()) - 1;
}

QIcon TNSImageList::Icon(int index) const
{
    // An index out of range gives a null icon, which paints nothing.
    return index >= 0 && index < int(m_icons.size()) ? m_icons[size_t(index)] : QIcon();
}

void TNSImageList::SetOverlayImage(int image, int overlay)
{
    // Overlays are numbered 1 to 15 when set and read counted from 0: SetOverlayImage(7, 2) stores
    // 7 at place 1, so Overlay(1) gives image 7.
    if (overlay < 1 || overlay > 15)
        return;
    if (int(m_overlays.size()) < overlay)
        m_overlays.resize(size_t(overlay), -1);
    m_overlays[size_t(overlay - 1)] = image;
}

QIcon TNSImageList::Overlay(int overlayIndex) const
{
    return overlayIndex >= 0 && overlayIndex < int(m_overlays.size()) ? Icon(m_overlays[size_t(overlayIndex)])
                                                                      : QIcon();
}

void TNSImageList::Draw(QPainter* painter, int x, int y, int index, int overlayIndex, bool selected) const
{
    const QRect box(x, y, m_width, m_height);
    const QIcon::Mode mode = selected ? QIcon::Selected : QIcon::Normal;
    Icon(index).paint(painter, box, Qt::AlignCenter, mode);
    if (overlayIndex >= 0) {
        // Over the lower left of the image, as the system lists draw their overlays.
        const int side = std::max(8, std::min(m_width, m_height) / 2 + 1);
        Overlay(overlayIndex)
            .paint(painter, QRect(x, y + m_height - side, side, side), Qt::AlignCenter, mode);
    }
}

int TNSSystemImageList::Count() const
{
    // The system list's images are shared by every instance; this object's own icons are not
    // consulted.
    return TSystemImageList::Instance().Count();
}

QIcon TNSSystemImageList::Icon(int index) const
{
    return TSystemImageList::Instance().Icon(index);
}

QIcon TNSSystemImageList::Overlay(int overlayIndex) const
{
    return TSystemImageList::Instance().OverlayIcon(overlayIndex);
}

// ---- items ----

void TNSImageComboItem::SetIndent(int v)
{
    m_indent = v;
    // Only an item that already has a row writes its indent into the model.
    if (Index >= 0)
        m_owner->setItemData(Index, v, IndentRole);
}

void TNSImageComboItem::SetImageIndex(int v)
{
    m_imageIndex = v;
    // Painting reads the image from the item itself, so a repaint is all that is needed.
    m_owner->update();
}

void TNSImageComboItem::SetOverlayIndex(int v)
{
    m_overlayIndex = v;
    m_owner->update();
}

void TNSImageComboItem::SetCaption(const QString& v)
{
    m_caption = v;
    if (Index >= 0)
        m_owner->setItemText(Index, v);
}

// ---- image combo ----

TNSCustomImageCombo::TNSCustomImageCombo(QWidget* parent)
    : TNSCustomCombobox(parent), m_canvas(std::make_unique<TCanvas>())
{
    SetStyle(csOwnerDrawFixed);
    setItemDelegate(new TImageComboDelegate(this));
    SetExtendedUI(true);
    // The items keep their places in the list as rows before them go.
    connect(model(), &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int) {
        // Rows after a removal move up: removing row 2 of 5 gives the former rows 3 and 4 the
        // indexes 2 and 3.
        for (int row = first; row < count(); ++row)
            if (TNSImageComboItem* item = ImageComboItem(row))
                item->Index = row;
    });
    // Runs after SetStyle(csOwnerDrawFixed), since SetItemHeight2 ignores other styles.
    AutoSize();
}

TNSCustomImageCombo::~TNSCustomImageCombo()
{
    // Clears while this class's DeleteItem still applies, so each item object is deleted with its
    // row.
    ClearItems();
}

TNSImageComboItem* TNSCustomImageCombo::AddItem(const QString& caption, int indent, int imageIndex)
{
    auto* item = new TNSImageComboItem(this);
    // Index is set before the caption and indent, so those are written to this row.
    item->Index = AddItemObject(caption, item);
    item->SetCaption(caption);
    item->SetIndent(indent);
    // A negative image index leaves the item's own image index as it is.
    if (imageIndex >= 0)
        item->SetImageIndex(imageIndex);
    return item;
}

TNSImageComboItem* TNSCustomImageCombo::ImageComboItem(int index) const
{
    return static_cast<TNSImageComboItem*>(ItemObject(index));
}

void TNSCustomImageCombo::ClearItems()
{
    DeleteAllItems();
}

void TNSCustomImageCombo::GetItemData(TNSImageComboItem* item)
{
    if (OnGetItemData)
        OnGetItemData(this, item);
}

void TNSCustomImageCombo::DeleteItem(void* itemData)
{
    DeleteItem(static_cast<TNSImageComboItem*>(itemData));
}

void TNSCustomImageCombo::DeleteItem(TNSImageComboItem* item)
{
    // The handler sees the item before it is deleted.
    if (OnDeleteItem)
        OnDeleteItem(this, item);
    delete item;
}

void TNSCustomImageCombo::SetImageList(TNSImageList* list)
{
    m_imageList = list;
    update();
    AutoSize();
}

void TNSCustomImageCombo::SetAutoSizeHeight(bool on)
{
    m_autoSizeHeight = on;
    AutoSize();
}

void TNSCustomImageCombo::AutoSize()
{
    if (!m_autoSizeHeight)
        return;
    // The font's height plus 2, or the image height if larger: a 13-pixel font and 16-pixel images
    // give 16.
    int height = QFontMetrics(font()).height() + 2;
    if (m_imageList)
        height = std::max(height, m_imageList->Height());
    SetItemHeight2(height);
}

void TNSCustomImageCombo::changeEvent(QEvent* e)
{
    TNSCustomCombobox::changeEvent(e);
    // A new font changes the text height, so the item height is worked out again.
    if (e->type() == QEvent::FontChange)
        AutoSize();
}

QSize TNSCustomImageCombo::ItemSize(int index) const
{
    TNSImageComboItem* item = ImageComboItem(index);
    const int steps = item ? item->Indent() : 0;
    const int image = m_imageList ? m_imageList->Width() + 4 : 4;
    const QString caption = item ? item->Caption() : itemText(index);
    // Mirrors DrawItem's layout: 2 pixels in, the image plus 4, the caption box one pixel back and
    // 3 wider than the text, plus 2; with no indent, 16-pixel images and a 50-pixel caption, 2 +
    // 20 - 1 + 50 + 3 + 2 = 76.
    return QSize(IndentPixels * steps + 2 + image - 1 + fontMetrics().horizontalAdvance(caption) + 3 + 2,
                 ItemHeight());
}

void TNSCustomImageCombo::PaintItem(QPainter* painter, int index, const QRect& rect, TOwnerDrawState state)
{
    painter->save();
    // DrawItem takes no painter, so it reaches the current one through m_painter, which is set
    // only during this call.
    m_painter = painter;
    m_canvas->Attach(painter);
    m_canvas->Font.Name = font().family();
    // A negative height gives the font's size in pixels.
    m_canvas->Font.Height = -QFontInfo(font()).pixelSize();
    m_canvas->Font.Color =
        QColorToColor(palette().color((state & odSelected) ? QPalette::HighlightedText : QPalette::Text));
    m_canvas->Brush.Style = bsSolid;
    m_canvas->Brush.Color =
        QColorToColor(palette().color((state & odSelected) ? QPalette::Highlight : QPalette::Base));
    // With no current item (-1) only the background is filled.
    if (index >= 0)
        DrawItem(index, rect, state);
    else
        painter->fillRect(rect, palette().color(QPalette::Base));
    m_canvas->Detach();
    m_painter = nullptr;
    painter->restore();
}

void TNSCustomImageCombo::DrawItem(int index, const QRect& rect, TOwnerDrawState state)
{
    // A handler draws the whole item in place of the layout below.
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    TNSImageComboItem* item = ImageComboItem(index);
    if (!item)
        return;
    GetItemData(item);
    QPainter* painter = m_painter;
    // The closed box shows the item without its indent.
    const int steps = (state & odComboBoxEdit) ? 0 : item->Indent();
    painter->fillRect(rect, palette().color(QPalette::Base));
    int x = IndentPixels * steps + rect.left() + 2;
    if (m_imageList) {
        // Centred vertically: a 20-pixel row and 16-pixel images put the image 2 pixels down.
        const int y = rect.top() + (rect.height() - m_imageList->Height()) / 2;
        m_imageList->Draw(painter, x, y, item->ImageIndex(), item->OverlayIndex(), state & odSelected);
        x += m_imageList->Width() + 4;
    } else {
        x += 4;
    }
    // The caption in a box of its own, 3 pixels wider than the text, the text 1 pixel in.
    const QString caption = item->Caption();
    const TRect box(x - 1, rect.top(), x - 1 + m_canvas->TextWidth(caption) + 3, rect.top() + rect.height());
    const int textY = rect.top() + (rect.height() - m_canvas->TextHeight(caption)) / 2;
    m_canvas->TextRect(box, box.Left + 1, textY, caption);
    if ((state & odSelected) && (state & odFocused))
        m_canvas->DrawFocusRect(box);
}

QSize TNSCustomImageCombo::withItem(QSize size) const
{
    // Room for the image beside the text, the same 4 pixels DrawItem leaves after it.
    if (m_imageList)
        size.rwidth() += m_imageList->Width() + 4;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QSize box =
        style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(size.width(), ItemHeight()), this);
    // At least as tall as the style makes a box whose field is one item high.
    size.setHeight(std::max(size.height(), box.height()));
    return size;
}

QSize TNSCustomImageCombo::sizeHint() const
{
    return withItem(TNSCustomCombobox::sizeHint());
}

QSize TNSCustomImageCombo::minimumSizeHint() const
{
    return withItem(TNSCustomCombobox::minimumSizeHint());
}

void TNSCustomImageCombo::paintEvent(QPaintEvent*)
{
    // The frame and the button as the style has them; the chosen item drawn by DrawItem.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws no text or icon of its own; PaintItem draws the chosen item into the edit
    // field.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    TOwnerDrawState state = odComboBoxEdit;
    // A focused box with its list closed draws its item as selected and focused.
    if (hasFocus() && !view()->isVisible())
        state |= odSelected | odFocused;
    PaintItem(&painter, currentIndex(), field, state);
}

// ---- shell combo ----

IShellFolder TNSShComboData::ThisIShf()
{
    // The folder is bound once and kept for later calls.
    if (This)
        return This;
    HRESULT hr;
    if (Absolute.size() > 2 && ParentFolder)
        hr = ParentFolder->BindToObject(reinterpret_cast<PCItemIDList>(Relative.constData()), This);
    else
        hr = ShellGetDesktopFolder(This);
    // A failed bind raises, and nothing is cached.
    NSRaiseOnFailure(hr);
    return This;
}

TNSCustomShellCombo::TNSCustomShellCombo(QWidget* parent) : TNSCustomImageCombo(parent)
{
    // Changes of the selected folder reach SelectedFolderChanged through the application's guard.
    SelectedFolder.OnChange = [this](TNSShellLocator*) { Application->Guard([&] { SelectedFolderChanged(); }); };
    // Its own small icons, the system list's (shared).
    SetImageList(new TNSSystemImageList(this));
    // Filled once made: from the event loop, or when it first shows, whichever comes first.
    PostMessage(this, AM_DEFERREDFILL, 0, 0);
}

bool TNSCustomShellCombo::event(QEvent* e)
{
    if (const TMessageEvent* m = AsMessageEvent(e)) {
        if (m->Msg == AM_DEFERREDFILL)
            Application->Guard([&] { autoFill(); });
        // Every message event is taken here, whatever its message.
        return true;
    }
    if (e->type() == QEvent::Polish)
        Application->Guard([&] { autoFill(); });
    return TNSCustomImageCombo::event(e);
}

void TNSCustomShellCombo::autoFill()
{
    // m_filled makes only the first of the posted message and the polish fill the box, and only
    // with the autofill option.
    if (!m_filled && (Options & (1u << ptscoAutofill)))
        FillItems();
}

TNSCustomShellCombo::~TNSCustomShellCombo()
{
    // The partners hear of it first, so that none calls on a combo half gone.
    SetShellTree(nullptr);
    SetShellList(nullptr);
    // Raised and never lowered, so that clearing the items sets off no refill or partner update.
    ++m_reentrancy;
    ClearItems();
}

PCItemIDList TNSCustomShellCombo::ItemIdList(int index) const
{
    TNSImageComboItem* item = ImageComboItem(index);
    auto* data = item ? static_cast<TNSShComboData*>(item->Data) : nullptr;
    // Entries without shell data give nullptr.
    return data ? reinterpret_cast<PCItemIDList>(data->Absolute.constData()) : nullptr;
}

void TNSCustomShellCombo::DeleteItem(TNSImageComboItem* item)
{
    // The handler still sees the entry's data; it goes after the entry.
    auto* data = static_cast<TNSShComboData*>(item->Data);
    TNSCustomImageCombo::DeleteItem(item);
    delete data;
}

void TNSCustomShellCombo::GetItemData(TNSImageComboItem* item)
{
    // The handler runs first, so a caption or image it sets is kept.
    TNSCustomImageCombo::GetItemData(item);
    auto* data = static_cast<TNSShComboData*>(item->Data);
    if (!data)
        return;
    // Caption and image are asked of the shell only while unset, so each is looked up once.
    if (item->Caption().isEmpty())
        item->SetCaption(ShellGetFriendlyNameForLastIdListElement(reinterpret_cast<PCItemIDList>(data->Absolute.constData())));
    if (item->ImageIndex() < 0)
        item->SetImageIndex(ShellGetIconIndex(reinterpret_cast<PCItemIDList>(data->Absolute.constData()), SHGFI_SMALLICON));
}

TNSImageComboItem* TNSCustomShellCombo::addShellItem(IShellFolder folder, PCItemIDList folderPidl, PCItemIDList item,
                                                     uint32_t attributes, int indent)
{
    TNSImageComboItem* entry = AddItem(QString(), indent, -1);
    auto* data = new TNSShComboData;
    data->ParentFolder = folder;
    data->ParentAbsolute = IdListBytes(folderPidl);
    data->Relative = IdListBytes(item);
    // The entry's absolute ID list is the folder's with the item's appended; the holder frees the
    // joined list once its bytes are copied.
    TPidlHolder abs(ConcatIdLists(nullptr, folderPidl, item));
    data->Absolute = IdListBytes(abs.get());
    entry->Data = data;
    entry->SetOverlayIndex(NSOverlayIndex(attributes));
    // Captions and icons of entries never shown are not asked for until they are drawn, but
    // the box's own text needs them.
    GetItemData(entry);
    return entry;
}

bool TNSCustomShellCombo::CanAdd(IShellFolder, PCItemIDList, PCItemIDList, uint32_t, int)
{
    return true;
}

void TNSCustomShellCombo::FillItems()
{
    m_filled = true;
    {
        // While the old entries go, a folder change they set off does nothing; the counter drops
        // when the block ends, even on an exception.
        ++m_reentrancy;
        struct Done {
            int& c;
            ~Done() { --c; }
        } done{m_reentrancy};
        ClearItems();
    }
    TNSIdListArray path(SelectedFolder.IdList());
    IShellFolder desktop;
    NSRaiseOnFailure(ShellGetDesktopFolder(desktop));
    // Cleared first, so that when no entry matches the path, the first entry (the desktop) is
    // chosen below.
    setCurrentIndex(-1);
    FillCombo(desktop, nullptr, -1, path);
    if (currentIndex() < 0 && count() > 0)
        setCurrentIndex(0);
}

void TNSCustomShellCombo::FillCombo(IShellFolder folder, PCItemIDList folderPidl, int indent, TNSIdListArray& path)
{
    // A negative indent marks the top call: the desktop goes in at indent 0 and its folders below
    // it at indent 1.
    if (indent < 0) {
        TNSImageComboItem* desktop = AddItem(QString(), 0, -1);
        auto* data = new TNSShComboData;
        data->Absolute = IdListBytes(nullptr);
        desktop->Data = data;
        GetItemData(desktop);
        indent = 1;
        // An empty path means the desktop itself is selected.
        if (path.GetCount() == 0)
            setCurrentIndex(0);
    }
    std::unique_ptr<TEnumIDList> items;
    NSRaiseOnFailure(folder->EnumObjects(NSOwnerForm(this), SHCONTF_FOLDERS, items));
    std::vector<QByteArray> list;
    // The shell's ID lists are copied into byte arrays and freed at once.
    for (PItemIDList p = nullptr; items->Next(p) == S_OK;) {
        list.push_back(IdListBytes(p));
        ShellMemFree(p);
    }
    std::stable_sort(list.begin(), list.end(), [&](const QByteArray& a, const QByteArray& b) {
        const HRESULT hr = folder->CompareIDs(0, reinterpret_cast<PCItemIDList>(a.constData()),
                                              reinterpret_cast<PCItemIDList>(b.constData()));
        // The low 16 bits of CompareIDs' result, read as signed, order the items; a failed
        // comparison counts as not less, and the stable sort keeps their order.
        return SUCCEEDED(hr) && int16_t(uint16_t(hr & 0xFFFF)) < 0;
    });
    const int depth = path.GetCount();
    // The path element for this depth: with the path Computer, D:, Data at indent 2 it is D:.
    const QByteArray element = indent - 1 < depth ? IdListBytes(path.GetItem(indent - 1)) : QByteArray();
    for (const QByteArray& bytes : list) {
        PCItemIDList item = reinterpret_cast<PCItemIDList>(bytes.constData());
        uint32_t attributes = 0xF00B0000;
        if (FAILED(folder->GetAttributesOf(1, &item, attributes)))
            continue;
        if (!(Options & (1u << ptscoNonFilesystemAncestors)) &&
            !(attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR)))
            continue;
        if (!CanAdd(folder, folderPidl, item, attributes, indent))
            continue;
        TNSImageComboItem* entry = addShellItem(folder, folderPidl, item, attributes, indent);
        auto* data = static_cast<TNSShComboData*>(entry->Data);
        const bool isComputer = indent == 1 && ViewItem(item).Kind == ikComputer;
        const bool onPath = !element.isEmpty() &&
                            folder->CompareIDs(0, item, reinterpret_cast<PCItemIDList>(element.constData())) == S_OK;
        if (isComputer) {
            // Every drive shows below Computer; the path goes on from there.
            IShellFolder computer = data->ThisIShf();
            const QByteArray pidl = data->Absolute;
            // With Computer as the whole path, Computer is the current entry.
            if (onPath && depth == 1)
                setCurrentIndex(entry->Index);
            // Indent 2 lists every drive, the path element among them carrying the chain on.
            FillCombo(computer, reinterpret_cast<PCItemIDList>(pidl.constData()), 2, path);
            continue;
        }
        if (!onPath)
            continue;
        if (indent == depth) {
            setCurrentIndex(entry->Index);
            continue;
        }
        // The rest of the path, one entry per depth.
        IShellFolder parent = data->ThisIShf();
        QByteArray parentPidl = data->Absolute;
        // Only the path's folders are added below this point, without siblings: for the path Home,
        // Projects, Notes the entries are Projects at indent 2 and Notes at indent 3, the last one
        // chosen.
        for (int level = indent; level < depth; ++level) {
            const QByteArray next = IdListBytes(path.GetItem(level));
            PCItemIDList nextItem = reinterpret_cast<PCItemIDList>(next.constData());
            uint32_t a = 0xB00B0000;
            parent->GetAttributesOf(1, &nextItem, a);
            TNSImageComboItem* chained =
                addShellItem(parent, reinterpret_cast<PCItemIDList>(parentPidl.constData()), nextItem, a, level + 1);
            auto* d = static_cast<TNSShComboData*>(chained->Data);
            if (level == depth - 1) {
                setCurrentIndex(chained->Index);
                break;
            }
            IShellFolder sub;
            // A folder that cannot be opened ends the chain there.
            if (FAILED(parent->BindToObject(nextItem, sub)))
                break;
            parent = sub;
            parentPidl = d->Absolute;
        }
    }
}

void TNSCustomShellCombo::SelEndOk()
{
    TNSCustomImageCombo::SelEndOk();
    choose(currentIndex());
}

void TNSCustomShellCombo::choose(int index)
{
    if (PCItemIDList pidl = ItemIdList(index)) {
        // Copied, because setting the folder refills the box and deletes the entry data the list
        // points into.
        const QByteArray copy = IdListBytes(pidl);
        SelectedFolder.SetIdList(reinterpret_cast<PCItemIDList>(copy.constData()));
    }
}

void TNSCustomShellCombo::SelectedFolderChanged()
{
    // A change this combo set off itself, or one arriving while it is refilling or going, is not
    // passed on again.
    if (m_reentrancy > 0)
        return;
    ++m_reentrancy;
    struct Done {
        int& c;
        ~Done() { --c; }
    } done{m_reentrancy};
    // A linked tree is told first; a list only when there is no tree.
    if (m_tree)
        m_tree->SetSelectedFolder(&SelectedFolder);
    else if (m_list)
        m_list->Folder.SetIdList(SelectedFolder.IdList());
    FillItems();
}

void TNSCustomShellCombo::TreeChanged(QTreeWidgetItem* node)
{
    if (TNSShTreeData* data = TNSCustomShellTree::GetDataFromNode(node)) {
        // The tree has its folder already; only the entries follow it.
        ++m_reentrancy;
        SelectedFolder.SetIdList(data->AbsPidl());
        --m_reentrancy;
        FillItems();
    }
}

void TNSCustomShellCombo::GoUp(int levels)
{
    const int selected = currentIndex();
    TNSImageComboItem* item = ImageComboItem(selected);
    if (!item)
        return;
    // From an entry at indent 3, one level up gives limit 3, so the walk stops at the first
    // earlier entry of indent 2 or less, its parent on the chain; two levels stops at indent 1.
    // Row 0, the desktop, ends the walk.
    const int limit = item->Indent() - levels + 1;
    int i = selected;
    while (i > 0 && ImageComboItem(i)->Indent() >= limit)
        --i;
    if (i != selected)
        choose(i);
}

void TNSCustomShellCombo::Synchronize(bool both)
{
    if (!both)
        return;
    if (m_tree)
        m_tree->Synchronize(false);
    else if (m_list)
        m_list->Synchronize(false);
}

TNSCustomShellTree* TNSCustomShellCombo::ShellTree() const
{
    return m_tree;
}

TNSCustomShellList* TNSCustomShellCombo::ShellList() const
{
    return m_list;
}

void TNSCustomShellCombo::SetShellTree(TNSCustomShellTree* tree)
{
    // One link at a time.
    if (!tree || !m_list)
        NSRelink(m_tree, tree, this, &TNSCustomShellTree::ShellCombo, &TNSCustomShellTree::SetShellCombo);
}

void TNSCustomShellCombo::SetShellList(TNSCustomShellList* list)
{
    if (!list || !m_tree)
        NSRelink(m_list, list, this, &TNSCustomShellList::ShellCombo, &TNSCustomShellList::SetShellCombo);
}

int TNSCustomShellCombo::DropDownRows() const
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenBottom = screen ? screen->geometry().bottom() + 1 : 768;
    const int bottom = mapToGlobal(QPoint(0, height())).y();
    // The list's first row height, or the font height plus 2 without a view; never below 1.
    const int itemHeight = std::max(1, view() ? view()->sizeHintForRow(0) : fontMetrics().height() + 2);
    // A box near the bottom of the screen still shows one row.
    return std::max(1, (screenBottom - bottom - 1) / itemHeight);
}

void TNSCustomShellCombo::showPopup()
{
    if (AutoDropDownCount)
        setMaxVisibleItems(DropDownRows());
    TNSCustomImageCombo::showPopup();
}
