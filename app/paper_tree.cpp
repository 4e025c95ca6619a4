#include "app/paper_tree.h"

#include "document/paper_type.h"

#include <QCollator>
#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <sys/resource.h>
#include <unistd.h>
#include <array>
#include <mutex>
#include <thread>
#include <vector>

// What the tree is made from: a copy of each record's texts taken on the window's thread, so that
// the tree's thread never reads the catalogue.
struct TPaperLeafSource {
    PaperType* Paper;
    TGUID ID;
    QString Name, Manufacturer, Classification;
    bool Sheet; // two or more labels and no preview picture: the wizard takes it
};

struct TPaperSnapshot {
    uint64_t Generation = 0;
    std::vector<TPaperLeafSource> Papers;
};

namespace {

constexpr int kImagePaper = 0;
constexpr int kImageClassification = 1;
constexpr int kImageManufacturer = 13;

std::shared_ptr<const TPaperSnapshot> TakeSnapshot()
{
    auto snapshot = std::make_shared<TPaperSnapshot>();
    const TPaperCatalogue& catalogue = PaperCatalogue();
    snapshot->Generation = catalogue.Generation();
    snapshot->Papers.reserve(catalogue.size());
    for (PaperType* p : catalogue)
        snapshot->Papers.push_back({p, p->ID, p->Name, p->Manufacturer, p->Classification,
                                    p->ShapeCount >= 2 && !p->HasPreview});
    return snapshot;
}

// Case-insensitive, in the user's locale; between texts that differ only in case the lower-case
// letter goes first, whatever the locale. Keys are made once per text, so a sort compares without
// making strings.
struct TSortKey {
    QCollatorSortKey Key;
    QString Swapped; // the text with its case swapped
};

QString SwappedCase(QString s)
{
    for (QChar& ch : s)
        ch = ch.isLower() ? ch.toUpper() : ch.toLower();
    return s;
}

bool KeyLess(const TSortKey& a, const TSortKey& b)
{
    if (const int c = a.Key.compare(b.Key); c != 0)
        return c < 0;
    return a.Swapped < b.Swapped;
}

class TKeys {
public:
    TKeys() { m_collator.setCaseSensitivity(Qt::CaseSensitive); }
    TSortKey Of(const QString& text) const { return {m_collator.sortKey(text.toLower()), SwappedCase(text)}; }

private:
    QCollator m_collator;
};

} // namespace

// One tree, made once and never changed: its nodes with the children of each node next to each
// other, the tops first, every level in its sorted order, so that the papers' nodes follow each
// other in tree order.
struct TPaperTree {
    struct TNode {
        int32_t Parent;     // -1 for a top node
        int32_t Row;        // among its parent's children
        int32_t FirstChild; // the children are FirstChild .. FirstChild + Children - 1
        int32_t Children;
        int32_t Source;     // group nodes: into Texts; paper nodes: into the snapshot's papers
        int32_t Marker;     // 254, 255, 0 for a paper
    };
    std::shared_ptr<const TPaperSnapshot> Snapshot;
    std::vector<TNode> Nodes;
    std::vector<QString> Texts;
    int32_t Tops = 0;
    int32_t FirstPaper = 0; // the papers' nodes are the last ones

    QString Text(const TNode& n) const
    {
        return n.Marker == 0 ? Snapshot->Papers[size_t(n.Source)].Name : Texts[size_t(n.Source)];
    }
    int Depth(int32_t node) const
    {
        int depth = 0;
        for (int32_t p = Nodes[size_t(node)].Parent; p >= 0; p = Nodes[size_t(p)].Parent)
            ++depth;
        return depth;
    }
};

namespace {

std::shared_ptr<const TPaperTree> BuildTree(const std::shared_ptr<const TPaperSnapshot>& snapshot,
                                            bool byManufacturer, bool sheetsOnly, const std::vector<int32_t>& makerOf,
                                            const std::vector<int32_t>& classOf,
                                            const std::vector<TSortKey>& groupKeys,
                                            const std::vector<QString>& groupTexts,
                                            const std::vector<size_t>& papersInOrder)
{
    auto tree = std::make_shared<TPaperTree>();
    tree->Snapshot = snapshot;
    tree->Texts = groupTexts;
    const auto& papers = snapshot->Papers;
    // Upper and lower group of every paper taken, as group text numbers.
    struct TTake {
        int32_t Upper, Lower;
        size_t Paper;
    };
    std::vector<TTake> taken;
    taken.reserve(papersInOrder.size());
    for (size_t i : papersInOrder) {
        if (sheetsOnly && !papers[i].Sheet)
            continue;
        taken.push_back(byManufacturer ? TTake{makerOf[i], classOf[i], i} : TTake{classOf[i], makerOf[i], i});
    }
    // Stable: within one pair of groups the papers keep their sorted order.
    std::vector<int32_t> rank(groupKeys.size());
    {
        std::vector<int32_t> order(groupKeys.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int32_t(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](int32_t a, int32_t b) { return KeyLess(groupKeys[size_t(a)], groupKeys[size_t(b)]); });
        for (size_t r = 0; r < order.size(); ++r)
            rank[size_t(order[r])] = int32_t(r);
    }
    std::stable_sort(taken.begin(), taken.end(), [&](const TTake& a, const TTake& b) {
        if (a.Upper != b.Upper)
            return rank[size_t(a.Upper)] < rank[size_t(b.Upper)];
        return a.Lower != b.Lower && rank[size_t(a.Lower)] < rank[size_t(b.Lower)];
    });
    // The tops, the groups under them and the papers, each level laid out in order.
    const int32_t upperMarker = byManufacturer ? ManufacturerNodeMarker : ClassificationNodeMarker;
    const int32_t lowerMarker = byManufacturer ? ClassificationNodeMarker : ManufacturerNodeMarker;
    std::vector<std::pair<size_t, size_t>> lowers; // [first, end) of taken per lower group
    std::vector<std::pair<size_t, size_t>> uppers; // [first, end) of lowers per top
    for (size_t i = 0; i < taken.size();) {
        const size_t firstLower = lowers.size();
        size_t j = i;
        while (j < taken.size() && taken[j].Upper == taken[i].Upper) {
            size_t k = j;
            while (k < taken.size() && taken[k].Upper == taken[j].Upper && taken[k].Lower == taken[j].Lower)
                ++k;
            lowers.emplace_back(j, k);
            j = k;
        }
        uppers.emplace_back(firstLower, lowers.size());
        i = j;
    }
    const int32_t tops = int32_t(uppers.size());
    const int32_t groups = int32_t(lowers.size());
    tree->Tops = tops;
    tree->FirstPaper = tops + groups;
    tree->Nodes.resize(size_t(tops + groups) + taken.size());
    for (int32_t t = 0; t < tops; ++t) {
        const auto [first, end] = uppers[size_t(t)];
        tree->Nodes[size_t(t)] = {-1, t, tops + int32_t(first), int32_t(end - first),
                                  taken[lowers[first].first].Upper, upperMarker};
        for (size_t g = first; g < end; ++g) {
            const auto [from, to] = lowers[g];
            tree->Nodes[size_t(tops) + g] = {t, int32_t(g - first), tree->FirstPaper + int32_t(from),
                                             int32_t(to - from), taken[from].Lower, lowerMarker};
            for (size_t p = from; p < to; ++p)
                tree->Nodes[size_t(tree->FirstPaper) + p] = {tops + int32_t(g), int32_t(p - from), 0, 0,
                                                             int32_t(taken[p].Paper), 0};
        }
    }
    return tree;
}

// The three trees a catalogue gives (by manufacturer, by classification, the wizard's sheets by
// manufacturer), each text's sort key made once for all of them.
std::array<std::shared_ptr<const TPaperTree>, 3> MakeTrees(const std::shared_ptr<const TPaperSnapshot>& snapshot)
{
    const TKeys keys;
    const auto& papers = snapshot->Papers;
    // Every group text once, exact and case-sensitive, with its key.
    std::vector<QString> groupTexts;
    std::vector<TSortKey> groupKeys;
    QHash<QString, int32_t> groupOf;
    auto group = [&](const QString& text) {
        const auto it = groupOf.constFind(text);
        if (it != groupOf.constEnd())
            return *it;
        const int32_t n = int32_t(groupTexts.size());
        groupOf.insert(text, n);
        groupTexts.push_back(text);
        groupKeys.push_back(keys.Of(text));
        return n;
    };
    std::vector<int32_t> makerOf(papers.size()), classOf(papers.size());
    std::vector<TSortKey> nameKeys;
    nameKeys.reserve(papers.size());
    for (size_t i = 0; i < papers.size(); ++i) {
        makerOf[i] = group(papers[i].Manufacturer);
        classOf[i] = group(papers[i].Classification);
        nameKeys.push_back(keys.Of(papers[i].Name));
    }
    // The papers by name once; papers of one name keep the catalogue order.
    std::vector<size_t> inOrder(papers.size());
    for (size_t i = 0; i < inOrder.size(); ++i)
        inOrder[i] = i;
    std::stable_sort(inOrder.begin(), inOrder.end(),
                     [&](size_t a, size_t b) { return KeyLess(nameKeys[a], nameKeys[b]); });
    nameKeys = std::vector<TSortKey>();
    return {BuildTree(snapshot, true, false, makerOf, classOf, groupKeys, groupTexts, inOrder),
            BuildTree(snapshot, false, false, makerOf, classOf, groupKeys, groupTexts, inOrder),
            BuildTree(snapshot, true, true, makerOf, classOf, groupKeys, groupTexts, inOrder)};
}

} // namespace

// ---- the kept trees ----

struct TPaperTrees::TBuilt {
    std::array<std::shared_ptr<const TPaperTree>, 3> Trees; // by manufacturer, by classification, the sheets
};

struct TPaperTrees::TState {
    std::shared_ptr<const TPaperTree> Trees[3];
    uint64_t Generation = 0; // of the catalogue the trees were made from
    std::mutex Lock;
    std::thread Worker;
    uint64_t Building = 0; // the generation the thread makes, 0 when it makes none
    bool Again = false;    // the catalogue changed while it did
    // Threads that free the trees put out, each with its end; the window never waits for one.
    struct TReaper {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    std::vector<TReaper> Reapers;

    void JoinEndedReapers(bool all)
    {
        std::erase_if(Reapers, [all](TReaper& r) {
            if (!all && !r.Done->load())
                return false;
            r.Thread.join();
            return true;
        });
    }
};

namespace {

// The trees are work in the background: on a busy core the window goes first.
void AsBackgroundWork()
{
    ::setpriority(PRIO_PROCESS, ::gettid(), 10);
}

int TreeSlot(bool byManufacturer, bool sheetsOnly)
{
    return sheetsOnly ? 2 : byManufacturer ? 0 : 1;
}

} // namespace

TPaperTrees::TPaperTrees(QObject* parent) : QObject(parent), m(std::make_unique<TState>()) {}

TPaperTrees::~TPaperTrees()
{
    if (m->Worker.joinable())
        m->Worker.join();
    m->JoinEndedReapers(true);
}

TPaperTrees* TPaperTrees::Instance()
{
    static QPointer<TPaperTrees> instance;
    if (!instance)
        instance = new TPaperTrees(QCoreApplication::instance());
    return instance;
}

std::shared_ptr<const TPaperTree> TPaperTrees::Tree(bool byManufacturer, bool sheetsOnly) const
{
    return m->Trees[TreeSlot(byManufacturer, sheetsOnly)];
}

bool TPaperTrees::Current() const
{
    return m->Trees[0] && m->Generation == PaperCatalogue().Generation();
}

void TPaperTrees::Refresh()
{
    const uint64_t generation = PaperCatalogue().Generation();
    if (Current())
        return;
    if (PaperCatalogue().size() <= kBackgroundLimit) {
        put(TBuilt{MakeTrees(TakeSnapshot())}, generation);
        return;
    }
    std::lock_guard lock(m->Lock);
    if (m->Building != 0) {
        m->Again = m->Building != generation;
        return;
    }
    start(generation);
}

// With m->Lock held and no build running.
void TPaperTrees::start(uint64_t generation)
{
    if (m->Worker.joinable())
        m->Worker.join(); // it has ended
    m->Building = generation;
    m->Again = false;
    m->Worker = std::thread([this, snapshot = TakeSnapshot()] {
        AsBackgroundWork();
        auto built = std::make_shared<TBuilt>(TBuilt{MakeTrees(snapshot)});
        QMetaObject::invokeMethod(
            this, [this, built, generation = snapshot->Generation] { done(built, generation); },
            Qt::QueuedConnection);
    });
}

void TPaperTrees::done(const std::shared_ptr<TBuilt>& built, uint64_t generation)
{
    bool again = false;
    {
        std::lock_guard lock(m->Lock);
        m->Building = 0;
        again = m->Again || generation != PaperCatalogue().Generation();
    }
    // Trees of a catalogue that changed meanwhile still show the papers better than the ones
    // before them, and newer ones follow; trees made on the window's thread meanwhile stay.
    if (generation > m->Generation)
        put(*built, generation);
    if (again && !Current()) {
        std::lock_guard lock(m->Lock);
        start(PaperCatalogue().Generation());
    }
}

void TPaperTrees::put(const TBuilt& built, uint64_t generation)
{
    auto old = std::make_shared<std::vector<std::shared_ptr<const TPaperTree>>>();
    for (int i = 0; i < 3; ++i)
        old->push_back(std::exchange(m->Trees[i], built.Trees[i]));
    m->Generation = generation;
    emit Changed();
    // The views hold the new trees now. A large old tree is freed on a thread of its own: its
    // nodes and texts are many.
    const bool large = std::any_of(old->begin(), old->end(), [](const auto& t) {
        return t && t.use_count() == 1 && t->Nodes.size() > kBackgroundLimit;
    });
    m->JoinEndedReapers(false);
    if (large) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        m->Reapers.push_back({std::thread([old, done] {
                                  AsBackgroundWork();
                                  old->clear();
                                  *done = true;
                              }),
                              done});
    }
}

void TPaperTrees::WaitForBuilds()
{
    for (;;) {
        {
            std::lock_guard lock(m->Lock);
            if (m->Building == 0)
                return;
        }
        if (m->Worker.joinable())
            m->Worker.join();
        QCoreApplication::sendPostedEvents(this);
    }
}

void TPaperTrees::ForgetTrees()
{
    WaitForBuilds();
    std::lock_guard lock(m->Lock);
    for (auto& tree : m->Trees)
        tree.reset();
    m->Generation = 0;
    m->Again = false;
    m->JoinEndedReapers(true);
}

// ---- a view's window onto a tree ----

TPaperTreeModel::TPaperTreeModel(QObject* parent) : QAbstractListModel(parent) {}

TPaperTreeModel::~TPaperTreeModel() = default;

void TPaperTreeModel::appendShown(int32_t node, std::vector<int32_t>& rows) const
{
    rows.push_back(node);
    const TPaperTree::TNode& n = m_tree->Nodes[size_t(node)];
    if (n.Marker == 0 || m_closed[size_t(node)])
        return;
    for (int32_t c = n.FirstChild; c < n.FirstChild + n.Children; ++c)
        appendShown(c, rows);
}

void TPaperTreeModel::renumber(size_t from)
{
    for (size_t r = from; r < m_rows.size(); ++r)
        m_rowOf[size_t(m_rows[r])] = int32_t(r);
}

void TPaperTreeModel::SetTree(std::shared_ptr<const TPaperTree> tree)
{
    beginResetModel();
    m_tree = std::move(tree);
    m_rows.clear();
    m_rowOf.clear();
    m_closed.clear();
    if (m_tree) {
        m_closed.assign(m_tree->Nodes.size(), 0);
        m_rowOf.assign(m_tree->Nodes.size(), -1);
        m_rows.reserve(m_tree->Nodes.size());
        for (int32_t t = 0; t < m_tree->Tops; ++t)
            appendShown(t, m_rows);
        renumber(0);
    }
    endResetModel();
}

int32_t TPaperTreeModel::nodeOf(const QModelIndex& index) const
{
    if (!m_tree || !index.isValid() || index.model() != this || size_t(index.row()) >= m_rows.size())
        return -1;
    return m_rows[size_t(index.row())];
}

QModelIndex TPaperTreeModel::rowOfNode(int32_t node) const
{
    if (node < 0 || !m_tree)
        return {};
    const int32_t row = m_rowOf[size_t(node)];
    return row < 0 ? QModelIndex() : index(row);
}

void TPaperTreeModel::SetOpen(const QModelIndex& group, bool open, bool all)
{
    const int32_t node = nodeOf(group);
    if (node < 0 || m_tree->Nodes[size_t(node)].Marker == 0)
        return;
    if (!open == bool(m_closed[size_t(node)]) && !all)
        return;
    const size_t row = size_t(group.row());
    const int depth = m_tree->Depth(node);
    size_t end = row + 1;
    while (end < m_rows.size() && m_tree->Depth(m_rows[end]) > depth)
        ++end;
    m_closed[size_t(node)] = open ? 0 : 1;
    if (all) {
        // Every group below opens with it.
        std::vector<int32_t> below{node};
        for (size_t i = 0; i < below.size(); ++i) {
            const TPaperTree::TNode& n = m_tree->Nodes[size_t(below[i])];
            m_closed[size_t(below[i])] = 0;
            if (n.Marker != 0)
                for (int32_t c = n.FirstChild; c < n.FirstChild + n.Children; ++c)
                    below.push_back(c);
        }
    }
    std::vector<int32_t> shown;
    appendShown(node, shown);
    shown.erase(shown.begin());
    if (end > row + 1) {
        beginRemoveRows(QModelIndex(), int(row + 1), int(end - 1));
        for (size_t r = row + 1; r < end; ++r)
            m_rowOf[size_t(m_rows[r])] = -1;
        m_rows.erase(m_rows.begin() + ptrdiff_t(row + 1), m_rows.begin() + ptrdiff_t(end));
        renumber(row + 1);
        endRemoveRows();
    }
    if (!shown.empty()) {
        beginInsertRows(QModelIndex(), int(row + 1), int(row + shown.size()));
        m_rows.insert(m_rows.begin() + ptrdiff_t(row + 1), shown.begin(), shown.end());
        renumber(row + 1);
        endInsertRows();
    }
    emit dataChanged(group, group, {PaperNodeOpenRole});
}

void TPaperTreeModel::openTo(int32_t node)
{
    // Outermost first, so that each opening finds its group's row.
    std::vector<int32_t> groups;
    for (int32_t p = m_tree->Nodes[size_t(node)].Parent; p >= 0; p = m_tree->Nodes[size_t(p)].Parent)
        groups.push_back(p);
    for (auto it = groups.rbegin(); it != groups.rend(); ++it)
        if (m_closed[size_t(*it)])
            SetOpen(rowOfNode(*it), true);
}

QModelIndex TPaperTreeModel::FindPaper(const TGUID& id)
{
    if (!m_tree)
        return {};
    const auto& nodes = m_tree->Nodes;
    const auto& papers = m_tree->Snapshot->Papers;
    for (size_t i = size_t(m_tree->FirstPaper); i < nodes.size(); ++i)
        if (papers[size_t(nodes[i].Source)].ID == id) {
            openTo(int32_t(i));
            return rowOfNode(int32_t(i));
        }
    return {};
}

QModelIndex TPaperTreeModel::FirstPaper()
{
    if (!m_tree || size_t(m_tree->FirstPaper) >= m_tree->Nodes.size())
        return {};
    openTo(m_tree->FirstPaper);
    return rowOfNode(m_tree->FirstPaper);
}

int TPaperTreeModel::TopCount() const
{
    return m_tree ? m_tree->Tops : 0;
}

QModelIndex TPaperTreeModel::Top(int i) const
{
    return i >= 0 && i < TopCount() ? rowOfNode(i) : QModelIndex();
}

int TPaperTreeModel::ChildCount(const QModelIndex& node) const
{
    const int32_t n = nodeOf(node);
    return n < 0 || m_tree->Nodes[size_t(n)].Marker == 0 ? 0 : m_tree->Nodes[size_t(n)].Children;
}

QModelIndex TPaperTreeModel::Child(const QModelIndex& node, int i) const
{
    if (i < 0 || i >= ChildCount(node))
        return {};
    return rowOfNode(m_tree->Nodes[size_t(nodeOf(node))].FirstChild + i);
}

QModelIndex TPaperTreeModel::Parent(const QModelIndex& node) const
{
    const int32_t n = nodeOf(node);
    return n < 0 ? QModelIndex() : rowOfNode(m_tree->Nodes[size_t(n)].Parent);
}

int TPaperTreeModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TPaperTreeModel::data(const QModelIndex& index, int role) const
{
    const int32_t node = nodeOf(index);
    if (node < 0)
        return {};
    const TPaperTree::TNode& n = m_tree->Nodes[size_t(node)];
    switch (role) {
    case Qt::DisplayRole: return m_tree->Text(n);
    case PaperNodeMarkerRole: return n.Marker;
    case PaperNodeRecordRole:
        return n.Marker == 0 ? QVariant::fromValue(reinterpret_cast<quintptr>(m_tree->Snapshot->Papers[size_t(n.Source)].Paper))
                             : QVariant();
    case PaperNodeIdRole:
        return n.Marker == 0 ? QVariant(m_tree->Snapshot->Papers[size_t(n.Source)].ID.toByteArray()) : QVariant();
    case PaperNodeDepthRole: return m_tree->Depth(node);
    case PaperNodeOpenRole: return n.Marker != 0 && !m_closed[size_t(node)];
    default: return {};
    }
}

// ---- painting ----

TPaperTreeDelegate::TPaperTreeDelegate(const ImageListFunction& images, TPaperTreeView* view)
    : QStyledItemDelegate(view), m_view(view)
{
    // One icon of each kind for the whole tree: every node of a kind shares its picture.
    if (images) {
        m_paper = images(kImagePaper);
        m_manufacturer = images(kImageManufacturer);
        m_classification = images(kImageClassification);
    }
}

QIcon TPaperTreeDelegate::Icon(int marker) const
{
    return marker == ManufacturerNodeMarker ? m_manufacturer
           : marker == ClassificationNodeMarker ? m_classification
                                                : m_paper;
}

int TPaperTreeDelegate::indent(const QModelIndex& index) const
{
    const int depth = index.data(TPaperTreeModel::PaperNodeDepthRole).toInt();
    // The tops show their open-or-closed mark too: one step more than the depth.
    return (depth + 1) * m_view->indentation();
}

QRect TPaperTreeDelegate::MarkRect(const QRect& rect, const QModelIndex& index) const
{
    const int step = m_view->indentation();
    const int left = rect.left() + indent(index) - step;
    if (PaperNodeMarker(index) == 0 || left < rect.left())
        return QRect();
    return QRect(left, rect.top(), step, rect.height());
}

void TPaperTreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QIcon icon = Icon(PaperNodeMarker(index));
    if (!icon.isNull()) {
        option->icon = icon;
        option->features |= QStyleOptionViewItem::HasDecoration;
    }
}

void TPaperTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = m_view->style();
    // The group's mark where the framework's tree draws it, left of the node.
    const QRect mark = MarkRect(option.rect, index);
    if (!mark.isEmpty()) {
        QStyleOption branch;
        branch.initFrom(m_view);
        branch.rect = mark;
        branch.state = QStyle::State_Item | QStyle::State_Children |
                       (index.data(TPaperTreeModel::PaperNodeOpenRole).toBool() ? QStyle::State_Open : QStyle::State_None) |
                       (option.state & QStyle::State_Enabled);
        style->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, painter, m_view);
    }
    opt.rect.setLeft(option.rect.left() + indent(index));
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, m_view);
}

QSize TPaperTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += indent(index);
    return size;
}

// ---- the view ----

TPaperTreeView::TPaperTreeView(QWidget* parent) : QTreeView(parent), m_model(new TPaperTreeModel(this))
{
    // The rows are the tree's nodes side by side: the view itself has nothing to open or indent.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    // Every row one line high: the view need not ask each node its size.
    setUniformRowHeights(true);
    setModel(m_model);
    connect(TPaperTrees::Instance(), &TPaperTrees::Changed, this, [this] { treesChanged(); });
}

void TPaperTreeView::ShowTree(bool byManufacturer, const ImageListFunction& images, bool sheetsOnly,
                              const TGUID& select, bool firstWhenMissing)
{
    if (!m_delegate) {
        m_delegate = new TPaperTreeDelegate(images, this);
        setItemDelegate(m_delegate);
    }
    m_byManufacturer = byManufacturer;
    m_sheetsOnly = sheetsOnly;
    m_wanted = select;
    m_firstWhenMissing = firstWhenMissing;
    // The tree is shown afresh in any case, every group open, as a fill of the tree would leave
    // it: by treesChanged when new trees are made now, else here.
    const uint64_t shown = m_shown;
    TPaperTrees::Instance()->Refresh();
    if (m_shown == shown)
        showKept();
}

void TPaperTreeView::treesChanged()
{
    // A view not showing a tree yet waits for its dialog.
    if (m_delegate)
        showKept();
}

void TPaperTreeView::showKept()
{
    TPaperTrees* trees = TPaperTrees::Instance();
    // While a large catalogue's tree is made, the view shows the one it has and says it is busy.
    if (trees->Current())
        viewport()->unsetCursor();
    else
        viewport()->setCursor(Qt::BusyCursor);
    // The paper wanted stays wanted until the user chooses another: neither the tree's reset nor
    // a paper chosen in its place changes it.
    const TGUID wanted = m_wanted;
    m_choosing = true;
    m_model->SetTree(trees->Tree(m_byManufacturer, m_sheetsOnly));
    QModelIndex node = m_model->FindPaper(wanted);
    // The first paper stands in only for a paper the catalogue lacks, not for one the tree being
    // made will show.
    if (!node.isValid() && m_firstWhenMissing && trees->Current())
        node = m_model->FirstPaper();
    if (node.isValid())
        SelectNode(node);
    else
        scrollToTop();
    m_choosing = false;
    m_wanted = wanted;
    ++m_shown;
    emit Shown();
}

void TPaperTreeView::SelectNode(const QModelIndex& node)
{
    setCurrentIndex(node);
    const QModelIndex parent = m_model->Parent(node);
    if (parent.isValid())
        scrollTo(parent, QAbstractItemView::PositionAtTop);
}

void TPaperTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    // The paper chosen is the one to select again when the tree comes anew; a group chosen keeps
    // the last paper.
    if (!m_choosing && current.isValid() && PaperNodeMarker(current) == 0)
        m_wanted = PaperNodeID(current);
    emit CurrentNodeChanged(current);
}

void TPaperTreeView::setOpen(const QModelIndex& group, bool open, bool all)
{
    // A group closed over the chosen node becomes the chosen one, as in the framework's tree.
    if (!open)
        for (QModelIndex n = m_model->Parent(currentIndex()); n.isValid(); n = m_model->Parent(n))
            if (n == group) {
                setCurrentIndex(group);
                break;
            }
    m_model->SetOpen(group, open, all);
}

bool TPaperTreeView::toggleAt(const QPoint& pos)
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || !m_delegate)
        return false;
    if (!m_delegate->MarkRect(visualRect(index), index).contains(pos))
        return false;
    setOpen(index, !index.data(TPaperTreeModel::PaperNodeOpenRole).toBool());
    return true;
}

void TPaperTreeView::mousePressEvent(QMouseEvent* event)
{
    // A click on a group's mark opens or closes it and selects nothing.
    if (event->button() == Qt::LeftButton && toggleAt(event->position().toPoint())) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TPaperTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && toggleAt(pos)) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(pos);
    if (event->button() == Qt::LeftButton && index.isValid() && PaperNodeMarker(index) != 0)
        setOpen(index, !index.data(TPaperTreeModel::PaperNodeOpenRole).toBool());
}

void TPaperTreeView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const bool group = current.isValid() && PaperNodeMarker(current) != 0;
    const bool open = group && current.data(TPaperTreeModel::PaperNodeOpenRole).toBool();
    switch (event->key()) {
    case Qt::Key_Left:
        if (open)
            setOpen(current, false);
        else if (const QModelIndex parent = m_model->Parent(current); parent.isValid())
            setCurrentIndex(parent);
        return;
    case Qt::Key_Right:
        if (group && !open)
            setOpen(current, true);
        else if (open && m_model->ChildCount(current) > 0)
            setCurrentIndex(m_model->Child(current, 0));
        return;
    case Qt::Key_Plus:
        if (group)
            setOpen(current, true);
        return;
    case Qt::Key_Minus:
        if (group)
            setOpen(current, false);
        return;
    case Qt::Key_Asterisk:
        if (group)
            setOpen(current, true, true);
        return;
    default: QTreeView::keyPressEvent(event);
    }
}

void SetUpPaperTreeWidget(QTreeView* tree)
{
    tree->setHeaderHidden(true);
    tree->setIndentation(19);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

int PaperNodeMarker(const QModelIndex& node)
{
    return node.isValid() ? node.data(TPaperTreeModel::PaperNodeMarkerRole).toInt() : 0;
}

PaperType* PaperNodePaper(const QModelIndex& node)
{
    if (!node.isValid() || PaperNodeMarker(node) != 0)
        return nullptr;
    auto* p = reinterpret_cast<PaperType*>(node.data(TPaperTreeModel::PaperNodeRecordRole).value<quintptr>());
    if (!p)
        return nullptr;
    // A record deleted since the tree was made is not followed, nor another paper's record made
    // since at the same address. The index finds the record of the node's ID at once; only a
    // later record of an ID listed twice needs the walk.
    const auto& cat = PaperCatalogue();
    const TGUID id = PaperNodeID(node);
    if (cat.Find(id) == p)
        return p;
    return std::find(cat.begin(), cat.end(), p) != cat.end() && p->ID == id ? p : nullptr;
}

TGUID PaperNodeID(const QModelIndex& node)
{
    if (!node.isValid())
        return TGUID{};
    const QByteArray b = node.data(TPaperTreeModel::PaperNodeIdRole).toByteArray();
    if (b.size() != 16)
        return TGUID{};
    return TGUID::fromBytes(reinterpret_cast<const uint8_t*>(b.constData()));
}

QModelIndex FindPaperNode(const TPaperTreeView* tree, const TGUID& id)
{
    return tree->Tree()->FindPaper(id);
}

QIcon PaperNodeIcon(const TPaperTreeView* tree, const QModelIndex& node)
{
    return tree->Delegate() ? tree->Delegate()->Icon(PaperNodeMarker(node)) : QIcon();
}
