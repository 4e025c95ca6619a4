#pragma once
// A paper tree's nodes as the tests walk them: texts, children, parents, open groups and icons,
// through the view's window onto the kept tree. A node is a row that shows; one of a closed
// group's children is a null node.
#include "app/paper_tree.h"

#include <QModelIndex>
#include <QString>
#include <QStringList>

#include <vector>

namespace papertree {

class Node {
public:
    Node() = default;
    Node(const TPaperTreeView* view, const QModelIndex& index) : m_view(view), m_index(index) {}

    explicit operator bool() const { return m_index.isValid(); }
    operator QModelIndex() const { return m_index; }
    QModelIndex index() const { return m_index; }
    // Walked like the framework's tree items: node->child(0)->text(0).
    const Node* operator->() const { return this; }

    QString text(int = 0) const { return m_index.data().toString(); }
    int childCount() const { return model()->ChildCount(m_index); }
    Node child(int i) const { return {m_view, model()->Child(m_index, i)}; }
    Node parent() const { return {m_view, model()->Parent(m_index)}; }
    bool isExpanded() const { return m_index.data(TPaperTreeModel::PaperNodeOpenRole).toBool(); }
    QIcon icon(int = 0) const { return PaperNodeIcon(m_view, m_index); }

    friend bool operator==(const Node& a, const Node& b) { return a.m_index == b.m_index; }

private:
    TPaperTreeModel* model() const { return m_view->Tree(); }
    const TPaperTreeView* m_view = nullptr;
    QModelIndex m_index;
};

inline int TopLevelItemCount(const TPaperTreeView* view)
{
    return view->Tree()->TopCount();
}

inline Node TopLevelItem(const TPaperTreeView* view, int i)
{
    return {view, view->Tree()->Top(i)};
}

inline Node CurrentItem(const TPaperTreeView* view)
{
    return {view, view->currentIndex()};
}

inline void SetCurrentItem(TPaperTreeView* view, const Node& node)
{
    view->setCurrentIndex(node.index());
}

// Every row that shows, in tree order.
inline std::vector<Node> AllNodes(const TPaperTreeView* view)
{
    std::vector<Node> nodes;
    for (int row = 0; row < view->Tree()->rowCount(); ++row)
        nodes.emplace_back(view, view->Tree()->index(row));
    return nodes;
}

// The tree as text: "Node{Child,Child{...}}" at every level, in display order.
inline QString Dump(const Node& node)
{
    QStringList parts;
    for (int i = 0; i < node.childCount(); ++i) {
        const Node c = node.child(i);
        parts << (c.childCount() ? c.text() + "{" + Dump(c) + "}" : c.text());
    }
    return parts.join(",");
}

inline QString Dump(const TPaperTreeView* view)
{
    QStringList parts;
    for (int i = 0; i < TopLevelItemCount(view); ++i) {
        const Node t = TopLevelItem(view, i);
        parts << (t.childCount() ? t.text() + "{" + Dump(t) + "}" : t.text());
    }
    return parts.join(",");
}

} // namespace papertree
