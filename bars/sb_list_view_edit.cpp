// In-place editing of a side-bar list item's caption: the editor over the caption, its place,
// and the caption change it makes.
#include "bars/sb_list_view.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

bool TSBVertListView::MovesInText(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
    }
}

// The caption editor: Enter takes the text, Escape drops it, leaving it takes it; the arrow,
// page, Home and End keys move in the text and never reach the list.
class TSBLabelEdit : public QPlainTextEdit {
public:
    explicit TSBLabelEdit(TSBVertListView* list) : QPlainTextEdit(list), m_list(list)
    {
        setObjectName(QStringLiteral("sbLabelEdit"));
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        // A line of text, the margin and the frame make the font's height and 4.
        document()->setDocumentMargin(1);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
    }

    // Lines of the text as the editor wraps it now.
    int LineCount() const
    {
        int lines = 0;
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            layout->blockBoundingRect(block); // lays the block out at the editor's width
            lines += std::max(1, block.layout()->lineCount());
        }
        return std::max(1, lines);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
            if (m_list)
                m_list->EndEdit(e->key() != Qt::Key_Escape);
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
        if (TSBVertListView::MovesInText(e->key()))
            e->accept();
    }

    void focusOutEvent(QFocusEvent* e) override
    {
        QPlainTextEdit::focusOutEvent(e);
        // Its own context menu, and another window taking the input, leave the edit open: the
        // focus comes back to it. A window closing or going takes no caption from it.
        if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason || !m_list)
            return;
        if (QApplication::focusWidget() == m_list) {
            // The focus is coming to the list: the edit ends once that is done, as a handler
            // may free the list. A press on the list takes the focus before the list sees the
            // press, which ends the edit and is the edit's.
            if (e->reason() == Qt::MouseFocusReason) {
                m_list->m_pressEndsEdit = true;
                return;
            }
            QMetaObject::invokeMethod(
                m_list, [list = m_list] { list->EndEdit(true); }, Qt::QueuedConnection);
            return;
        }
        m_list->EndEdit(true);
    }

private:
    QPointer<TSBVertListView> m_list;
};

bool TSBVertListItem::EditCaption()
{
    return m_owner && m_owner->EditCaption(this);
}

bool TSBVertListView::EditCaption(TSBVertListItem* item)
{
    if (m_readOnly || m_destroying || !item || item->m_owner != this)
        return false;
    if (!EndEdit(true) || IndexOf(item) < 0)
        return false;
    // Selecting the item for the edit runs no item click.
    QPointer<TSBVertListView> self(this);
    ++m_editCount;
    SetSelectedItem(item);
    if (!self)
        return false;
    if (IndexOf(item) >= 0 && !EnsureVisible(item))
        return false;
    bool allow = IndexOf(item) >= 0;
    if (allow && !CallEventAlive(this, OnEditing, this, item, allow))
        return false;
    if (!allow || IndexOf(item) < 0 || m_editor) {
        --m_editCount;
        return false;
    }
    auto* editor = new TSBLabelEdit(this);
    editor->setWordWrapMode(m_viewStyle == vsIcon ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                  : QTextOption::NoWrap);
    editor->setLineWrapMode(m_viewStyle == vsIcon ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    editor->setPlainText(item->Caption);
    editor->selectAll();
    m_editor = editor;
    m_editItem = item;
    connect(editor, &QPlainTextEdit::textChanged, this, &TSBVertListView::PlaceEditor);
    // Shown before it is placed, so that it wraps its text at the width it gets.
    editor->show();
    PlaceEditor();
    editor->setFocus(Qt::OtherFocusReason);
    --m_editCount;
    update();
    return true;
}

bool TSBVertListView::EndEdit(bool accept)
{
    if (!m_editor)
        return true;
    QPlainTextEdit* editor = m_editor;
    TSBVertListItem* item = m_editItem;
    const QString text = editor->toPlainText();
    const bool hadFocus = editor->hasFocus();
    m_editor = nullptr;
    m_editItem = nullptr;
    editor->disconnect(this);
    editor->hide();
    // Freed later and on its own: the key or the focus change that ends the edit is still the
    // editor's, and a handler below may free the list.
    editor->setParent(nullptr);
    editor->deleteLater();
    if (hadFocus && isVisible())
        setFocus(Qt::OtherFocusReason);
    QPointer<TSBVertListView> self(this);
    if (accept && IndexOf(item) >= 0) {
        QString caption = text;
        if (!CallEventAlive(this, OnEdited, this, item, caption))
            return false;
        if (IndexOf(item) >= 0 && !SetItemCaption(item, caption))
            return false;
    }
    update();
    return true;
}

bool TSBVertListView::AllowChange(TSBVertListItem* item, TItemChange change)
{
    bool allow = true;
    if (!CallEventAlive(this, OnChanging, this, item, change, allow))
        return false;
    return allow && IndexOf(item) >= 0;
}

bool TSBVertListView::SetItemCaption(TSBVertListItem* item, const QString& caption)
{
    if (!item || item->m_owner != this || caption == item->Caption)
        return true;
    QPointer<TSBVertListView> self(this);
    if (!AllowChange(item, ctText))
        return self;
    item->Caption = caption;
    ReAlignItems();
    return CallEventAlive(this, OnChange, this, item, ctText);
}

void TSBVertListView::PlaceEditor()
{
    auto* editor = static_cast<TSBLabelEdit*>(m_editor);
    if (!editor || !m_editItem)
        return;
    const TRect label = LabelRect(m_editItem);
    const int fontHeight = LineHeight();
    const int top = label.Top - 2;
    int x, w;
    if (m_viewStyle == vsIcon) {
        // Across the list, 10 pixels in from each side (all of a list narrower than 20).
        x = width() < 20 ? 0 : 10;
        w = width() < 20 ? width() : width() - 20;
    } else {
        x = label.Left;
        w = width() - 10 - x;
    }
    w = std::max(0, w);
    editor->setGeometry(x, top, w, editor->height());
    int h = m_viewStyle == vsIcon ? editor->LineCount() * fontHeight + 4 : fontHeight + 4;
    // Within the list.
    h = std::max(0, std::min(h, height() - top));
    editor->setGeometry(x, top, w, h);
}
