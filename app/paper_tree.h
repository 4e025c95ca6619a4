#pragma once
// The paper catalogue as a tree: manufacturer and classification levels over the paper nodes,
// shared by the new-document, paper properties and print wizard dialogs.
//
// The trees are made from the catalogue once, one per grouping (and one of the sheets the wizard
// takes), kept for the run and made again only when the catalogue changed: on a thread of their
// own for a large catalogue, so that no dialog builds or frees a tree on the window's thread. A
// dialog's view shows a kept tree through a model of the nodes that are open to the eye, one row
// each, with the depth of the node: opening and closing a group changes that list, and the view
// keeps nothing per node, so a tree of any size opens, switches and closes at once.
#include "platform/guid.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <functional>
#include <memory>
#include <vector>

struct PaperType;

// Icons of the main window's image list by index (13 manufacturer, 1 classification, 0 paper).
using ImageListFunction = std::function<QIcon(int index)>;

// Tree node markers of the two group levels; paper nodes carry 0.
constexpr int ManufacturerNodeMarker = 254;
constexpr int ClassificationNodeMarker = 255;

// One kept tree: by manufacturer, then classification (or the other way round), papers in
// catalogue order, empty groups left out, every level sorted by text. The sheets' tree (the print
// wizard): groups only of papers with two or more labels, and no paper that shows a preview
// picture. Never changed once made.
struct TPaperTree;

// The kept trees and the thread that makes them.
class TPaperTrees : public QObject {
    Q_OBJECT
public:
    // Catalogues up to this size are made on the window's thread when asked for; larger ones on
    // the trees' own thread, the views showing the trees they have until the new ones come.
    static constexpr size_t kBackgroundLimit = 5000;

    static TPaperTrees* Instance();
    // The kept tree of this grouping as it is (nullptr before the first one is made).
    std::shared_ptr<const TPaperTree> Tree(bool byManufacturer, bool sheetsOnly) const;
    // Brings the trees up to the catalogue when it changed since they were made: at once for a
    // small catalogue, else on the thread (Current() is false until Changed).
    void Refresh();
    // The trees show the catalogue as it is.
    bool Current() const;
    // Waits for the thread and puts in what it made (at the end of the run, and for tests).
    void WaitForBuilds();
    // Waits for the thread and drops the kept trees, as before the first was made (the tests'
    // reset between tests).
    void ForgetTrees();

signals:
    // New trees were put in.
    void Changed();

private:
    explicit TPaperTrees(QObject* parent);
    ~TPaperTrees() override;
    struct TBuilt;
    void start(uint64_t generation);
    void done(const std::shared_ptr<TBuilt>& built, uint64_t generation);
    void put(const TBuilt& built, uint64_t generation);

    struct TState;
    std::unique_ptr<TState> m;
};

// A view's window onto a kept tree: one row per node open to the eye, in tree order. Every node
// is open when the tree is shown; the view opens and closes groups.
class TPaperTreeModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int PaperNodeMarkerRole = Qt::UserRole;
    static constexpr int PaperNodeRecordRole = Qt::UserRole + 1; // the record, as quintptr
    static constexpr int PaperNodeIdRole = Qt::UserRole + 2;     // 16 bytes, papers only
    static constexpr int PaperNodeDepthRole = Qt::UserRole + 3;  // 0 for the tops
    static constexpr int PaperNodeOpenRole = Qt::UserRole + 4;   // groups: their children show

    explicit TPaperTreeModel(QObject* parent = nullptr);
    ~TPaperTreeModel() override;

    // Shows this tree (nullptr: none), every group open.
    void SetTree(std::shared_ptr<const TPaperTree> tree);
    const std::shared_ptr<const TPaperTree>& Tree() const { return m_tree; }

    // Opens or closes the group of this row; opening with all opens every group below it too.
    void SetOpen(const QModelIndex& group, bool open, bool all = false);
    // The row of the first paper node, in tree order, whose paper has this ID, its groups opened
    // when they were closed; invalid when the tree has none.
    QModelIndex FindPaper(const TGUID& id);
    // The row of the first paper node in tree order (groups opened as FindPaper opens them).
    QModelIndex FirstPaper();

    // The tree's shape, for the rows that show: the tops, a group's children, a node's parent.
    int TopCount() const;
    QModelIndex Top(int i) const;
    int ChildCount(const QModelIndex& node) const;
    QModelIndex Child(const QModelIndex& node, int i) const;
    QModelIndex Parent(const QModelIndex& node) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int32_t nodeOf(const QModelIndex& index) const;
    QModelIndex rowOfNode(int32_t node) const;
    // The nodes below node that show while it is open, in order.
    void appendShown(int32_t node, std::vector<int32_t>& rows) const;
    void renumber(size_t from);
    void openTo(int32_t node);

    std::shared_ptr<const TPaperTree> m_tree;
    std::vector<int32_t> m_rows;   // node of each row
    std::vector<int32_t> m_rowOf;  // row of each node, -1 when it does not show
    std::vector<uint8_t> m_closed; // groups closed by the user
};

// Paints a paper tree's rows: the node's depth, the open-or-closed mark of a group, and the icons
// of the dialog's image list, one of each kind.
class TPaperTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TPaperTreeDelegate(const ImageListFunction& images, class TPaperTreeView* view);
    // The icon a node of this marker shows.
    QIcon Icon(int marker) const;
    // Where the node's open-or-closed mark goes in a row at rect (an empty rectangle for papers
    // and where no mark shows).
    QRect MarkRect(const QRect& rect, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int indent(const QModelIndex& index) const;

    TPaperTreeView* m_view;
    QIcon m_paper, m_manufacturer, m_classification;
};

// A view of a kept paper tree. It follows the tree as it is made anew: every group open again and
// the paper it had selected selected again. Groups open and close by their mark, a double click,
// and the keys the framework's tree view takes (Left, Right, +, -, *). Every group shows its mark,
// the tops' too; the marks and the indentation are the rows' own (the delegate's), so that the
// framework's view, its root decoration off, has nothing to open or indent.
class TPaperTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TPaperTreeView(QWidget* parent = nullptr);

    // Shows the kept tree of this grouping with the dialog's icons, every group open, and selects
    // the paper of this ID; a paper the tree lacks selects the first paper with firstWhenMissing,
    // else nothing.
    void ShowTree(bool byManufacturer, const ImageListFunction& images, bool sheetsOnly, const TGUID& select,
                  bool firstWhenMissing);
    // Selects node and scrolls so that its parent is the top item.
    void SelectNode(const QModelIndex& node);
    // The window onto the kept tree.
    TPaperTreeModel* Tree() const { return m_model; }
    // The delegate that paints the rows.
    TPaperTreeDelegate* Delegate() const { return m_delegate; }

signals:
    // The current node changed (an invalid index for none).
    void CurrentNodeChanged(const QModelIndex& node);
    // A tree was shown, at ShowTree or when it came anew: its dialog may widen it for its names.
    void Shown();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void treesChanged();
    void showKept();
    void setOpen(const QModelIndex& group, bool open, bool all = false);
    bool toggleAt(const QPoint& pos);

    TPaperTreeModel* m_model;
    TPaperTreeDelegate* m_delegate = nullptr;
    bool m_byManufacturer = true;
    bool m_sheetsOnly = false;
    TGUID m_wanted{}; // the paper to select when the tree comes anew
    bool m_firstWhenMissing = false;
    bool m_choosing = false; // the view chooses a node itself
    uint64_t m_shown = 0;    // trees shown so far
};

// Header, indentation and a column as wide as the longest name, so long names scroll sideways
// rather than being cut.
void SetUpPaperTreeWidget(QTreeView* tree);

// 254, 255, or 0 for a paper node (and for none).
int PaperNodeMarker(const QModelIndex& node);
// The catalogue record of a paper node, or nullptr for group nodes and records gone since.
PaperType* PaperNodePaper(const QModelIndex& node);
// The paper ID a paper node was filled with; a null GUID for group nodes.
TGUID PaperNodeID(const QModelIndex& node);
// First paper node, in tree order, whose paper has this ID, in the tree the view shows.
QModelIndex FindPaperNode(const TPaperTreeView* tree, const TGUID& id);
// The icon the view paints for node.
QIcon PaperNodeIcon(const TPaperTreeView* tree, const QModelIndex& node);
