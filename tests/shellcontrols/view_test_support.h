#pragma once
// What the view tests share: answering the menus a view shows, a right click as X11 gives it
// (the menu event on the press), and what a view painted.
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <optional>
#include <utility>

// Answers every menu that is shown while it lives: keeps the texts of its items, then chooses
// the enabled item with one of the given texts (a submenu's item opens it, whose menu is answered
// in turn), or closes the menu when there is none.
class MenuAnswerer : public QObject {
public:
    explicit MenuAnswerer(QString choice = QString())
        : m_choices(choice.isEmpty() ? QStringList() : QStringList{choice})
    {
        qApp->installEventFilter(this);
    }
    ~MenuAnswerer() override { qApp->removeEventFilter(this); }
    void Choose(const QString& choice) { m_choices = choice.isEmpty() ? QStringList() : QStringList{choice}; }
    void Choose(const QStringList& choices) { m_choices = choices; }
    int Shown = 0;
    QStringList Texts;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* menu = qobject_cast<QMenu*>(o);
        if (!menu || e->type() != QEvent::Show)
            return false;
        ++Shown;
        Texts.clear();
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                Texts << a->text();
        QPointer<QMenu> shown(menu);
        QMetaObject::invokeMethod(
            menu,
            [shown, choices = m_choices] {
                if (!shown)
                    return;
                for (QAction* a : shown->actions())
                    if (choices.contains(a->text()) && a->isEnabled()) {
                        shown->setActiveAction(a);
                        QTest::keyClick(shown, Qt::Key_Return);
                        return;
                    }
                shown->close();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QStringList m_choices;
};

// A right press at a point of a view's viewport, the menu event a press gives on X11, and
// optionally a move of the held button to another point before the release.
inline void RightClick(QWidget* viewport, QPoint at, std::optional<QPoint> moveTo = std::nullopt)
{
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, global.toPoint());
    QApplication::sendEvent(viewport, &menu);
    QPoint end = at;
    if (moveTo) {
        end = *moveTo;
        // A list view takes the first move as the start of a drag and drags on the next.
        for (int i = 0; i < 2; ++i) {
            QMouseEvent move(QEvent::MouseMove, QPointF(end), viewport->mapToGlobal(QPointF(end)),
                             Qt::NoButton, Qt::RightButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(end), viewport->mapToGlobal(QPointF(end)),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
}

// Whether the area holds pixels darker than the view's background: text or an icon.
inline bool Drawn(const QImage& image, const QRect& area)
{
    const QRect in = area.intersected(image.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

// The horizontal extent of what is drawn in the area (Drawn's pixels); empty when nothing is.
inline std::pair<int, int> DrawnColumns(const QImage& image, const QRect& area)
{
    int first = -1, last = -1;
    const QRect in = area.intersected(image.rect());
    for (int x = in.left(); x <= in.right(); ++x)
        for (int y = in.top(); y <= in.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}
