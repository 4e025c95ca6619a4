#include "app/paper_tree.h"

#include "document/paper_type.h"

#include <QHash>
#include <QHeaderView>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <vector>

namespace {

constexpr int MarkerRole = Qt::UserRole;
constexpr int PaperRole = Qt::UserRole + 1;
constexpr int IdRole = Qt::UserRole + 2;

constexpr int kImagePaper = 0;
constexpr int kImageClassification = 1;
constexpr int kImageManufacturer = 13;

// Case-insensitive, in the user's locale; between texts that differ only in case the
// lower-case letter goes first, whatever the locale. Keys are made once per text, so a sort
// compares without making strings.
struct TSortKey {
    explicit TSortKey(const QString& text) : Text(text), Lower(text.toLower()) {}
    QString Text;
    QString Lower;
};

QString SwappedCase(QString s)
{
    for (QChar& ch : s)
        ch = ch.isLower() ? ch.toUpper() : ch.toLower();
    return s;
}

bool KeyLess(const TSortKey& a, const TSortKey& b)
{
    const int c = QString::localeAwareCompare(a.Lower, b.Lower);
    if (c != 0)
        return c < 0;
    return SwappedCase(a.Text) < SwappedCase(b.Text);
}

// One level of the tree: nodes by text, each holding what lies below it, in first-seen order
// until sorted.
template <class Child>
struct TLevel {
    struct Node {
        TSortKey Key;
        Child Below;
    };
    std::vector<Node> Nodes;
    QHash<QString, size_t> Index;

    Child& At(const QString& text)
    {
        const auto it = Index.constFind(text);
        if (it != Index.constEnd())
            return Nodes[*it].Below;
        Index.insert(text, Nodes.size());
        Nodes.push_back(Node{TSortKey(text), Child()});
        return Nodes.back().Below;
    }
    void Sort()
    {
        std::stable_sort(Nodes.begin(), Nodes.end(),
                         [](const Node& a, const Node& b) { return KeyLess(a.Key, b.Key); });
    }
};

struct TPaperLeaf {
    TSortKey Key;
    PaperType* Paper;
};

} // namespace

void SetUpPaperTreeWidget(QTreeWidget* tree)
{
    tree->setHeaderHidden(true);
    tree->setIndentation(19);
    tree->setColumnCount(1);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

void FillPaperTreeWidget(QTreeWidget* tree, bool byManufacturer, const ImageListFunction& images,
                         bool sheetsOnly)
{
    // One icon of each kind for the whole tree: every node of a kind shares its picture.
    const QIcon paperIcon = images ? images(kImagePaper) : QIcon();
    const QIcon makerIcon = images ? images(kImageManufacturer) : QIcon();
    const QIcon classIcon = images ? images(kImageClassification) : QIcon();
    const int upperMarker = byManufacturer ? ManufacturerNodeMarker : ClassificationNodeMarker;
    const int lowerMarker = byManufacturer ? ClassificationNodeMarker : ManufacturerNodeMarker;
    const QIcon& upperIcon = byManufacturer ? makerIcon : classIcon;
    const QIcon& lowerIcon = byManufacturer ? classIcon : makerIcon;

    // One pass over the catalogue puts every paper under its two group texts; a group exists only
    // with a paper in it.
    TLevel<TLevel<std::vector<TPaperLeaf>>> groups;
    for (PaperType* p : PaperCatalogue()) {
        if (sheetsOnly && (p->ShapeCount < 2 || p->HasPreview))
            continue;
        const QString& upper = byManufacturer ? p->Manufacturer : p->Classification;
        const QString& lower = byManufacturer ? p->Classification : p->Manufacturer;
        groups.At(upper).At(lower).push_back(TPaperLeaf{TSortKey(p->Name), p});
    }

    // Every level sorted by text; papers of one name keep the catalogue order.
    auto item = [](const QString& text, int marker, const QIcon& icon) {
        auto* node = new QTreeWidgetItem;
        node->setText(0, text);
        node->setData(0, MarkerRole, marker);
        node->setIcon(0, icon);
        return node;
    };
    QList<QTreeWidgetItem*> tops;
    groups.Sort();
    for (auto& upper : groups.Nodes) {
        QTreeWidgetItem* top = item(upper.Key.Text, upperMarker, upperIcon);
        upper.Below.Sort();
        for (auto& lower : upper.Below.Nodes) {
            QTreeWidgetItem* group = item(lower.Key.Text, lowerMarker, lowerIcon);
            std::vector<TPaperLeaf>& leaves = lower.Below;
            std::stable_sort(leaves.begin(), leaves.end(),
                             [](const TPaperLeaf& a, const TPaperLeaf& b) { return KeyLess(a.Key, b.Key); });
            QList<QTreeWidgetItem*> children;
            children.reserve(qsizetype(leaves.size()));
            for (const TPaperLeaf& leaf : leaves) {
                QTreeWidgetItem* node = item(leaf.Key.Text, 0, paperIcon);
                node->setData(0, PaperRole, QVariant::fromValue(reinterpret_cast<quintptr>(leaf.Paper)));
                node->setData(0, IdRole, leaf.Paper->ID.toByteArray());
                children << node;
            }
            group->addChildren(children);
            top->addChild(group);
        }
        tops << top;
    }

    tree->setUpdatesEnabled(false);
    tree->clear();
    tree->addTopLevelItems(tops);
    tree->expandAll();
    tree->setUpdatesEnabled(true);
}

int PaperNodeMarker(const QTreeWidgetItem* node)
{
    return node ? node->data(0, MarkerRole).toInt() : 0;
}

PaperType* PaperNodePaper(const QTreeWidgetItem* node)
{
    if (!node || PaperNodeMarker(node) != 0)
        return nullptr;
    auto* p = reinterpret_cast<PaperType*>(node->data(0, PaperRole).value<quintptr>());
    const auto& cat = PaperCatalogue();
    // A record deleted since the tree was filled is not followed. The index finds the record of
    // the node's ID at once; only a later record of an ID listed twice needs the walk.
    if (cat.Find(PaperNodeID(node)) == p)
        return p;
    return std::find(cat.begin(), cat.end(), p) != cat.end() ? p : nullptr;
}

TGUID PaperNodeID(const QTreeWidgetItem* node)
{
    if (!node)
        return TGUID{};
    const QByteArray b = node->data(0, IdRole).toByteArray();
    if (b.size() != 16)
        return TGUID{};
    return TGUID::fromBytes(reinterpret_cast<const uint8_t*>(b.constData()));
}

QTreeWidgetItem* FindPaperNode(const QTreeWidget* tree, const TGUID& id)
{
    const QByteArray wanted = id.toByteArray();
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        if (PaperNodeMarker(*it) == 0 && (*it)->data(0, IdRole).toByteArray() == wanted)
            return *it;
    return nullptr;
}
