/*
 * Sizes, places and checks the controls of dialogs laid out by hand at fixed coordinates. The
 * set-up functions give a dialog its object name, window flags, form font and fixed size. The
 * growth helpers then widen buttons, groups and trees from their measured captions or items, and
 * PushRight shifts the neighbouring controls by the amount a control grew. Caption widths leave
 * out the '&' mnemonic marker. TakeBoxNumber accepts a typed number only inside its range;
 * otherwise it warns and sends the focus back to the box.
 */
#include "interface/dialog_form.h"

#include "interface/context_help.h"
#include "platform/message_box.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <functional>

void SetUpFixedDialog(QDialog* dialog, const char* name, int width, int height)
{
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPixelSize(12);
    dialog->setFont(formFont);
    dialog->setFixedSize(width, height);
}

TFont SetUpObjectDialog(QDialog* dialog, const char* name, int width, int height)
{
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    TFont formFont;
    formFont.Name = QStringLiteral("MS Sans Serif");
    formFont.Height = -12;
    dialog->setFont(formFont.ToQFont());
    dialog->setFixedSize(width, height);
    return formFont;
}

QString MemoLinesText(const QPlainTextEdit* memo)
{
    const QString text = memo->toPlainText();
    if (text.isEmpty())
        return QString();
    QString out;
    // Every line, the last included, gets CR LF, so "a\nb" gives "a\r\nb\r\n" and a memo ending in
    // a newline gives "a\r\n\r\n".
    for (const QString& line : text.split(QLatin1Char('\n')))
        out += line + QStringLiteral("\r\n");
    return out;
}

int CaptionWidth(const QAbstractButton* button)
{
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    return button->fontMetrics().horizontalAdvance(text);
}

namespace {

int CaptionNeed(const QAbstractButton* button)
{
    // Push buttons need their caption plus 16 pixels of margin; check and radio buttons take their
    // size hint, which also covers the box or circle beside the caption.
    if (qobject_cast<const QPushButton*>(button))
        return CaptionWidth(button) + 16;
    return button->sizeHint().width();
}

} // namespace

void GrowToCaption(QAbstractButton* button)
{
    // Never shrinks a button, and the left edge stays where it is.
    button->resize(std::max(button->width(), CaptionNeed(button)), button->height());
}

void GrowToCaptionCentred(QPushButton* button)
{
    const int w = std::max(button->width(), CaptionNeed(button));
    // The left edge moves by half the growth: a 75-pixel button needing 95 moves 10 to the left.
    // With an odd growth of 21 it still moves 10, and the extra pixel goes to the right.
    button->setGeometry(button->x() - (w - button->width()) / 2, button->y(), w, button->height());
}

void FitButtonRow(std::initializer_list<QPushButton*> rightToLeft)
{
    if (rightToLeft.size() == 0)
        return;
    // geometry().right() is the last pixel, so adding 1 gives the exclusive edge. A first button
    // at x 325 and 75 wide gives 400; if it needs 90, it moves to 310 and the next button ends at
    // 301.
    int right = (*rightToLeft.begin())->geometry().right() + 1;
    for (QPushButton* b : rightToLeft) {
        const int w = std::max(b->width(), CaptionWidth(b) + 16);
        b->setGeometry(right - w, b->y(), w, b->height());
        right = b->x() - 9;
    }
}

int FitGroupFrame(QGroupBox* group)
{
    const QList<QWidget*> controls = group->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // An untitled group or a group with no controls is left alone and reports no growth.
    if (controls.isEmpty() || group->title().isEmpty())
        return 0;
    // top starts at the group's height, so any control lies above it.
    int top = group->height(), bottom = 0, right = 0;
    for (const QWidget* c : controls) {
        top = std::min(top, c->y());
        bottom = std::max(bottom, c->geometry().bottom());
        right = std::max(right, c->geometry().right());
    }
    const QRect room = group->contentsRect();
    // All controls move down by the amount the topmost one rises above the contents area: contents
    // starting at 18 with the topmost control at 10 move every control down 8.
    const int down = std::max(0, room.top() - top);
    for (QWidget* c : controls)
        c->move(c->x(), c->y() + down);
    // As much room beside the outermost controls as the group's contents keep.
    const int grow = std::max(0, bottom + down - room.bottom());
    group->resize(group->width() + std::max(0, right - room.right()), group->height() + grow);
    return grow;
}

int WidthToShowItems(const QAbstractItemView* view)
{
    // The widest of the first items a view of any size lays out at once, a tree's with its
    // indentation (a view whose rows indent themselves, the paper tree, has its size hints say so).
    const auto* tree = qobject_cast<const QTreeView*>(view);
    int widest = 0;
    int seen = 0;
    const QAbstractItemModel* model = view->model();
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
        // The count of 2000 covers the whole walk, nested rows included, and only expanded
        // branches are descended.
        for (int row = 0; model && row < model->rowCount(parent) && seen < 2000; ++row, ++seen) {
            const QModelIndex index = model->index(row, 0, parent);
            widest = std::max(widest, view->sizeHintForIndex(index).width() +
                                          depth * (tree ? tree->indentation() : 0));
            if (tree && tree->isExpanded(index))
                walk(index, depth + 1);
        }
    };
    // With a decorated root, top-level items already carry one indentation for the branch marks.
    walk(view->rootIndex(), tree && tree->rootIsDecorated() ? 1 : 0);
    // The scroll bar's width is always added, whether or not one shows.
    return widest + 2 * view->frameWidth() +
           view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
}

int GrowToItems(QTreeView* tree)
{
    const int need = WidthToShowItems(tree);
    const QScreen* screen = tree->screen() ? tree->screen() : QGuiApplication::primaryScreen();
    // The room is 90% of the screen's available width minus the dialog's width: on a 1920-pixel
    // screen, a 600-pixel dialog leaves 1728 - 600 = 1128.
    const int room = screen ? screen->availableGeometry().width() * 9 / 10 - tree->window()->width() : 0;
    // A negative room clamps the growth to 0.
    const int grow = std::clamp(need - tree->width(), 0, std::max(0, room));
    tree->resize(tree->width() + grow, tree->height());
    // Tested after the resize, so it holds only when the room cut the growth short.
    if (need > tree->width()) {
        // Longer than the screen leaves room for: cut in the middle, both ends showing.
        tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        tree->setTextElideMode(Qt::ElideMiddle);
        tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return grow;
}

void PushRight(std::initializer_list<QWidget*> moved, std::initializer_list<QWidget*> widened, int dx)
{
    for (QWidget* w : moved)
        w->move(w->x() + dx, w->y());
    for (QWidget* w : widened)
        w->resize(w->width() + dx, w->height());
}

bool TakeBoxNumber(QLineEdit* edit, int least, int most, const QString& refusal, int& value)
{
    bool ok = false;
    const int typed = edit->text().trimmed().toInt(&ok);
    // Blanks around the number are accepted; text that is not a number, or lies out of range,
    // falls through to the warning.
    if (ok && typed >= least && typed <= most) {
        value = typed;
        return true;
    }
    QWidget* dialog = edit->window();
    MessageBox(dialog, refusal, dialog->windowTitle(), MB_OK | MB_ICONWARNING);
    edit->setFocus();
    edit->selectAll();
    return false;
}

void CentreOnScreen(QWidget* dialog, QWidget* owner)
{
    // With an owner whose screen is null, the dialog stays where it is.
    if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
}

void SetHelpContexts(std::initializer_list<std::pair<QWidget*, int>> contexts)
{
    for (const auto& [w, context] : contexts)
        SetHelpContext(w, context);
}
