#pragma once
// A combo box with notification events; on it a combo box whose items carry an image, an
// overlay and an indent; and on that the shell combo box: the desktop's items and the chain of
// folders down to the selected one, like an address bar.
#include "shellcontrols/shell_controls.h"

#include <QComboBox>
#include <QIcon>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QTreeWidgetItem;
class TCanvas;
class TNSCustomShellTree;
class TNSCustomShellList;
class TNSCustomImageCombo;

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// The state an item is drawn in (ODS_*).
using TOwnerDrawState = uint32_t;
constexpr TOwnerDrawState odSelected = 0x1;
constexpr TOwnerDrawState odFocused = 0x10;
constexpr TOwnerDrawState odComboBoxEdit = 0x1000;

// A combo box that tells of the drop-down closing, of a choice made from it or given up, and
// of each item's object as the item goes.
class TNSCustomCombobox : public QComboBox {
    Q_OBJECT
public:
    explicit TNSCustomCombobox(QWidget* parent = nullptr);
    ~TNSCustomCombobox() override;

    using TNSDeleteComboItemEvent = std::function<void(QObject*, void*)>;
    TNSDeleteComboItemEvent OnDeleteItem;
    std::function<void(QObject*)> OnCloseUp, OnSelEndCancel, OnSelEndOk;

    // An item holding an object of the caller's; when the item goes, DeleteItem gets it.
    int AddItemObject(const QString& text, void* object);
    void* ItemObject(int index) const;
    // An item's object as the item goes (WM_DELETEITEM).
    virtual void DeleteItem(void* itemData);
    // The drop-down closed; then a choice was made from it, or none (CBN_CLOSEUP,
    // CBN_SELENDOK, CBN_SELENDCANCEL).
    virtual void CloseUp();
    virtual void SelEndOk();
    virtual void SelEndCancel();

    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle style);
    // The items' height: the owner-draw styles' own, else the style's.
    int ItemHeight() const;
    // Changes the items' height of the owner-draw styles; the other styles keep theirs.
    void SetItemHeight2(int height);
    // The extended interface (CB_SETEXTENDEDUI): Down or a wheel notch over the closed box opens
    // the list, F4 does nothing; neither changes the item.
    bool ExtendedUI() const { return m_extendedUI; }
    void SetExtendedUI(bool on) { m_extendedUI = on; }

    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    // Every item still there is deleted (the model goes with the box without telling).
    void DeleteAllItems();

private:
    TComboBoxStyle m_style = csDropDown;
    int m_itemHeight = 0;
    bool m_extendedUI = false;
    bool m_popupShown = false;
    bool m_awaitSelEnd = false;
};

// The same box with its properties published.
class TNSCombobox : public TNSCustomCombobox {
    Q_OBJECT
public:
    using TNSCustomCombobox::TNSCustomCombobox;
};

// The images an image combo draws with (the framework's image list): icons of one size, some
// of which serve as overlay images over others. A QObject, so that a combo hears of its end.
class TNSImageList : public QObject {
    Q_OBJECT
public:
    explicit TNSImageList(int width = 16, int height = 16, QObject* owner = nullptr);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Add(const QIcon& icon);
    virtual int Count() const { return int(m_icons.size()); }
    virtual QIcon Icon(int index) const;
    // Makes an image the overlay image of that number (ImageList_SetOverlayImage, 1 up).
    void SetOverlayImage(int image, int overlay);
    // The icon of overlay index n (0 up: overlay image n + 1); a null icon when none.
    virtual QIcon Overlay(int overlayIndex) const;
    // Draws an image at (x, y) with its overlay; selected, blended with the highlight colour.
    void Draw(QPainter* painter, int x, int y, int index, int overlayIndex, bool selected) const;

private:
    int m_width, m_height;
    std::vector<QIcon> m_icons;
    std::vector<int> m_overlays;
};

// The system image list's small icons with its overlays (shared: the icons are never copied).
class TNSSystemImageList : public TNSImageList {
    Q_OBJECT
public:
    explicit TNSSystemImageList(QObject* owner = nullptr) : TNSImageList(16, 16, owner) {}
    int Count() const override;
    QIcon Icon(int index) const override;
    QIcon Overlay(int overlayIndex) const override;
};

class TNSImageComboItem {
public:
    explicit TNSImageComboItem(TNSCustomImageCombo* owner) : m_owner(owner) {}
    int Indent() const { return m_indent; }
    void SetIndent(int v);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int v);
    int OverlayIndex() const { return m_overlayIndex; }
    void SetOverlayIndex(int v);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& v);
    int Index = -1;
    void* Data = nullptr;

private:
    TNSCustomImageCombo* m_owner;
    int m_indent = 0;
    int m_imageIndex = -1;
    int m_overlayIndex = -1;
    QString m_caption;
};

// An owner-drawn combo whose items have an image, an overlay and an indent.
class TNSCustomImageCombo : public TNSCustomCombobox {
    Q_OBJECT
public:
    explicit TNSCustomImageCombo(QWidget* parent = nullptr);
    ~TNSCustomImageCombo() override;

    TNSImageComboItem* AddItem(const QString& caption, int indent, int imageIndex);
    TNSImageComboItem* ImageComboItem(int index) const;
    void ClearItems();
    // Fills what an item still lacks (the shell combo asks the shell).
    virtual void GetItemData(TNSImageComboItem* item);
    void DeleteItem(void* itemData) override;
    virtual void DeleteItem(TNSImageComboItem* item);
    // Draws an item: indented by its depth in the drop-down, not in the box itself; the image
    // with its overlay, then the caption in a box of its own, highlighted when selected.
    virtual void DrawItem(int index, const QRect& rect, TOwnerDrawState state);
    // Item height from the font and the images, when AutoSizeHeight is on.
    void AutoSize();

    TNSImageList* ImageList() const { return m_imageList; }
    void SetImageList(TNSImageList* list);
    bool AutoSizeHeight() const { return m_autoSizeHeight; }
    void SetAutoSizeHeight(bool on);
    int IndentPixels = 12;
    // The canvas the items are drawn on, while they are.
    TCanvas& Canvas() const { return *m_canvas; }

    using TNSDeleteImageComboItemEvent = std::function<void(QObject*, TNSImageComboItem*)>;
    TNSDeleteImageComboItemEvent OnDeleteItem;
    std::function<void(QObject*, TNSImageComboItem*)> OnGetItemData;
    // Draws an item instead of DrawItem's own drawing, on Canvas.
    std::function<void(QObject*, int, const QRect&, TOwnerDrawState)> OnDrawItem;

    // Draws an item with a painter (the box's and the drop-down's).
    void PaintItem(QPainter* painter, int index, const QRect& rect, TOwnerDrawState state);
    QSize ItemSize(int index) const;

    // Room for the image beside the caption, and for items higher than the style's.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    friend class TNSImageComboItem;
    QSize withItem(QSize size) const;
    QPointer<TNSImageList> m_imageList;
    bool m_autoSizeHeight = true;
    std::unique_ptr<TCanvas> m_canvas;
    QPainter* m_painter = nullptr;
};

// The same combo with its properties published.
class TNSImageCombo : public TNSCustomImageCombo {
    Q_OBJECT
public:
    using TNSCustomImageCombo::TNSCustomImageCombo;
};

// What an entry of the shell combo knows of its item.
struct TNSShComboData {
    IShellFolder ParentFolder;
    QByteArray ParentAbsolute, Relative, Absolute;   // lists with their terminators
    IShellFolder This;
    IShellFolder ThisIShf();
};

enum TNSShellComboOption { ptscoAutofill, ptscoNonFilesystemAncestors };

class TNSCustomShellCombo : public TNSCustomImageCombo {
    Q_OBJECT
public:
    explicit TNSCustomShellCombo(QWidget* parent = nullptr);
    ~TNSCustomShellCombo() override;

    TNSShellLocator SelectedFolder;
    // With ptscoAutofill the combo fills itself once it is made: clearing it before the event
    // loop runs or the combo shows leaves it empty until asked.
    uint32_t Options = (1u << ptscoAutofill) | (1u << ptscoNonFilesystemAncestors);
    bool AutoDropDownCount = true;

    void FillItems();
    virtual void FillCombo(IShellFolder folder, PCItemIDList folderPidl, int indent, TNSIdListArray& path);
    virtual bool CanAdd(IShellFolder folder, PCItemIDList parentPidl, PCItemIDList itemPidl, uint32_t attributes,
                        int indent);
    void GoUp(int levels);
    void TreeChanged(QTreeWidgetItem* node);
    // With both, the linked tree or list runs what it has waiting, without passing it on.
    void Synchronize(bool both);
    // The linked tree or list (one of them at most); a partner that is freed unlinks itself.
    TNSCustomShellTree* ShellTree() const;
    TNSCustomShellList* ShellList() const;
    void SetShellTree(TNSCustomShellTree* tree);
    void SetShellList(TNSCustomShellList* list);
    // Rows the drop-down shows: what fits between the box and the bottom of the screen, one
    // at least.
    int DropDownRows() const;
    PCItemIDList ItemIdList(int index) const;

    void GetItemData(TNSImageComboItem* item) override;
    using TNSCustomImageCombo::DeleteItem;
    void DeleteItem(TNSImageComboItem* item) override;
    void SelEndOk() override;
    void showPopup() override;

protected:
    bool event(QEvent* e) override;

private:
    void SelectedFolderChanged();
    void choose(int index);
    void autoFill();
    TNSImageComboItem* addShellItem(IShellFolder folder, PCItemIDList folderPidl, PCItemIDList item,
                                    uint32_t attributes, int indent);
    QPointer<TNSCustomShellTree> m_tree;
    QPointer<TNSCustomShellList> m_list;
    int m_reentrancy = 0;
    bool m_filled = false;
};

class TNSShellCombo : public TNSCustomShellCombo {
    Q_OBJECT
public:
    using TNSCustomShellCombo::TNSCustomShellCombo;
};
