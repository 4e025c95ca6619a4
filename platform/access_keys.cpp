/*
 * Reads and rewrites the "&" marks of captions and settles clashes between Qt's own captions and
 * the rest of a window or menu. Both GiveOwnAccessKeys first fill a taken list from the captions
 * that keep their keys, then pass the others through WithFreeAccessKey in a set order, which adds
 * each key it marks to that list, and write back only the captions that changed.
 */
#include "platform/access_keys.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <algorithm>

QString AccessKeyOf(const QString& caption)
{
    // The loop stops one short of the end, so a lone "&" as the last character marks nothing;
    // "Save && &Quit" skips the "&&" pair and returns "q".
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption.mid(i + 1, 1).toCaseFolded();
    }
    return QString();
}

QString WithoutAccessKeys(const QString& caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            // "&&" shows one "&"; a lone "&" at the end shows nothing.
            if (++i == caption.size())
                break;
        }
        shown += caption.at(i);
    }
    return shown;
}

QString WithFreeAccessKey(const QString& caption, QStringList& taken)
{
    const QString own = AccessKeyOf(caption);
    if (!own.isEmpty() && !taken.contains(own)) {
        taken << own;
        return caption;
    }
    const QString shown = WithoutAccessKeys(caption);
    auto free = [&](qsizetype i) {
        const QChar c = shown.at(i);
        return c.isLetterOrNumber() && !taken.contains(QString(c).toCaseFolded());
    };
    qsizetype at = -1;
    // First pass: letters or digits that start a word (index 0 or after a non-alphanumeric); the
    // second, run only when the first found none, takes any letter or digit. For "Save As" with
    // "s" taken, the first pass finds the "A" at index 5.
    for (qsizetype i = 0; i < shown.size() && at < 0; ++i)
        if ((i == 0 || !shown.at(i - 1).isLetterOrNumber()) && free(i))
            at = i;
    for (qsizetype i = 0; i < shown.size() && at < 0; ++i)
        if (free(i))
            at = i;
    QString marked;
    // Rebuilt from the shown text, so the old mark goes; each literal "&" is doubled again so it
    // still shows as one, and when no key is free the result marks none.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (i == at)
            marked += QLatin1Char('&');
        marked += shown.at(i);
        if (shown.at(i) == QLatin1Char('&'))
            marked += QLatin1Char('&');
    }
    if (at >= 0)
        taken << QString(shown.at(at)).toCaseFolded();
    return marked;
}

namespace {

QString CaptionOf(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->textFormat() == Qt::RichText ? QString() : l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    return QString();
}

void SetCaption(QWidget* w, const QString& caption)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(caption);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(caption);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(caption);
}

} // namespace

void GiveOwnAccessKeys(QWidget* window, QWidget* standard, const QList<QWidget*>& kept)
{
    QStringList taken;
    QList<QWidget*> buttons, others;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Hidden captions neither reserve a key nor get changed.
        if (!w->isVisibleTo(window))
            continue;
        const QString key = AccessKeyOf(CaptionOf(w));
        // A caption with no mark neither reserves a key nor gets one.
        if (key.isEmpty())
            continue;
        // Captions outside standard and those in kept reserve their keys before any of standard's
        // are settled, so they never give them up.
        if (kept.contains(w) || !standard->isAncestorOf(w))
            taken << key;
        else
            (qobject_cast<QPushButton*>(w) ? buttons : others) << w;
    }
    // A short caption has few letters to choose from: it keeps its key before a longer one.
    std::stable_sort(others.begin(), others.end(), [](const QWidget* a, const QWidget* b) {
        return WithoutAccessKeys(CaptionOf(a)).size() < WithoutAccessKeys(CaptionOf(b)).size();
    });
    // Push buttons are settled before the sorted others, so they get first choice of the free
    // keys.
    for (QWidget* w : buttons + others) {
        const QString caption = CaptionOf(w);
        const QString settled = WithFreeAccessKey(caption, taken);
        if (settled != caption)
            SetCaption(w, settled);
    }
}

void GiveOwnAccessKeys(QMenu* menu)
{
    QStringList taken;
    // taken starts empty and grows item by item, so the first item to mark a key keeps it and
    // later ones give way.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        // A shortcut's text after a tab is no caption.
        const QString text = a->text();
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        const QString caption = tab < 0 ? text : text.left(tab);
        if (AccessKeyOf(caption).isEmpty())
            continue;
        const QString settled = WithFreeAccessKey(caption, taken);
        if (settled != caption)
            a->setText(tab < 0 ? settled : settled + text.mid(tab));
    }
}
