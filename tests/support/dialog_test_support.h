#pragma once
// Helpers of the dialog tests: acting on a modal dialog once its loop runs, the German language
// library for the length of a test, and the checks that translated captions fit and that none
// is left in English.
#include "interface/interface_language.h"
#include "interface/known_texts.h"
#include "lang/builtin_strings.h"
#include "platform/access_keys.h"
#include "platform/system_metrics.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTreeView>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <vector>
#include <map>
#include <memory>
#include <set>

namespace testsupport {

// Runs f on the modal dialog of type D once it shows.
template <class D, class F>
void WhenShown(F f)
{
    QTimer::singleShot(0, [f] {
        auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        f(dlg);
    });
}

// A language library of the build while it lives (with Qt's own texts in that language); the
// language before comes back after, also when the test stops early.
class InterfaceLanguage {
public:
    explicit InterfaceLanguage(unsigned code) : m_saved(CurrentLanguage)
    {
        // The libraries come from the build; the test's own program folder stays.
        const QByteArray programDir = qgetenv("KORVANE_PROGRAM_DIR");
        qputenv("KORVANE_PROGRAM_DIR", QByteArray(KORVANE_BIN_DIR));
        CurrentLanguage = code;
        LoadLanguageDll();
        if (programDir.isEmpty())
            qunsetenv("KORVANE_PROGRAM_DIR");
        else
            qputenv("KORVANE_PROGRAM_DIR", programDir);
    }
    ~InterfaceLanguage()
    {
        FreeLanguageDll();
        CurrentLanguage = m_saved;
    }
    InterfaceLanguage(const InterfaceLanguage&) = delete;
    InterfaceLanguage& operator=(const InterfaceLanguage&) = delete;
    bool Loaded() const { return LanguageDll != nullptr; }

private:
    unsigned m_saved;
};

constexpr unsigned kEnglishLanguage = 0x00010009;

// The language library of code for the length of a test; none for English, the built-in table.
inline std::unique_ptr<InterfaceLanguage> LanguageUnlessEnglish(unsigned code)
{
    return code == kEnglishLanguage ? nullptr : std::make_unique<InterfaceLanguage>(code);
}

class GermanLanguage : public InterfaceLanguage {
public:
    GermanLanguage() : InterfaceLanguage(0x00010007) {}
};

// Every direct child of w lies inside it.
inline void ExpectChildrenInside(const QWidget* w)
{
    for (const QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(QRect(QPoint(), w->size()).contains(c->geometry())) << c->objectName().toStdString();
}

// The button shows its whole caption (mnemonic marker aside).
inline void ExpectCaptionFits(const QAbstractButton* b)
{
    QString text = b->text();
    text.remove(QLatin1Char('&'));
    EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(text)) << b->objectName().toStdString();
}

// No two of texts mark the same access key: Alt with a letter reaches one of them. Returns how
// many access keys there are.
inline int ExpectKeysDistinct(const QStringList& texts, const std::string& where)
{
    std::map<QString, QString> holders; // the letter, folded, and the caption carrying it
    for (const QString& text : texts) {
        const QString key = AccessKeyOf(text);
        if (key.isEmpty())
            continue;
        const auto [at, fresh] = holders.emplace(key, text);
        EXPECT_TRUE(fresh) << "'" << text.toStdString() << "' and '" << at->second.toStdString()
                           << "' share the access key " << key.toStdString() << " in " << where;
    }
    return int(holders.size());
}

// No two of the captions w shows (labels, buttons, group titles, tabs), whoever gave them, the
// program or Qt's own dialogs, underline the same letter: Alt with a letter reaches one
// control. Returns how many access keys there are.
inline int ExpectDistinctAccessKeys(const QWidget* w)
{
    QStringList texts;
    for (const QWidget* c : w->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(w))
            continue;
        if (auto* l = qobject_cast<const QLabel*>(c))
            texts << l->text();
        else if (auto* b = qobject_cast<const QAbstractButton*>(c))
            texts << b->text();
        else if (auto* g = qobject_cast<const QGroupBox*>(c))
            texts << g->title();
        else if (auto* bar = qobject_cast<const QTabBar*>(c))
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabVisible(i))
                    texts << bar->tabText(i);
    }
    return ExpectKeysDistinct(texts, w->objectName().toStdString());
}

// Each menu under w (w too, when it is one) gives each of its items a key of its own, and so
// does each menu bar to its titles.
inline void ExpectDistinctMenuKeys(const QWidget* w)
{
    QList<const QWidget*> menus;
    for (const QWidget* m : w->findChildren<QWidget*>())
        if (qobject_cast<const QMenu*>(m) || qobject_cast<const QMenuBar*>(m))
            menus << m;
    if (qobject_cast<const QMenu*>(w) || qobject_cast<const QMenuBar*>(w))
        menus << w;
    for (const QWidget* menu : menus) {
        QStringList texts;
        for (const QAction* a : menu->actions())
            if (!a->isSeparator() && a->isVisible())
                texts << a->text().section(QLatin1Char('\t'), 0, 0);
        const auto* asMenu = qobject_cast<const QMenu*>(menu);
        ExpectKeysDistinct(texts, asMenu ? "the menu '" + asMenu->title().toStdString() + "'"
                                         : std::string("the menu bar"));
    }
}

// The row of a group box's top frame line, drawn as the style draws it: the first row that is
// not background at the right end, where no title is.
inline int GroupFrameTop(const QGroupBox* group)
{
    QImage shot(group->size(), QImage::Format_ARGB32);
    shot.fill(group->palette().color(group->backgroundRole()));
    const_cast<QGroupBox*>(group)->render(&shot, QPoint(), QRegion(), QWidget::RenderFlags());
    const int x = group->width() - 8;
    for (int y = 0; y < shot.height(); ++y)
        if (shot.pixel(x, y) != shot.pixel(x, 0))
            return y;
    return -1;
}

// The whole caption of every label, button, check box, radio button, group box and the
// longest choice of every drop-down list under w
// shows, and each lies inside its parent: nothing a translation made longer is cut off.
inline void ExpectTextsFit(const QWidget* w)
{
    auto plain = [](QString text) { return text.remove(QLatin1Char('&')); };
    for (const QWidget* c : w->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(w) || !c->parentWidget())
            continue;
        const std::string name = c->objectName().toStdString();
        int need = 0;
        // Every line of text shows in its whole height too.
        const int lineHeight = c->fontMetrics().height();
        if (auto* l = qobject_cast<const QLabel*>(c)) {
            if (l->text().isEmpty() || !l->pixmap().isNull())
                continue;
            if (l->wordWrap()) {
                EXPECT_GE(l->height(), l->heightForWidth(l->width()))
                    << name << " '" << l->text().toStdString() << "' cut at the bottom";
                continue;
            }
            EXPECT_GE(l->contentsRect().height(), lineHeight)
                << name << " '" << l->text().toStdString() << "' too low";
            need = l->sizeHint().width();
        } else if (qobject_cast<const QCheckBox*>(c) || qobject_cast<const QRadioButton*>(c)) {
            EXPECT_GE(c->height(), lineHeight) << name << " too low";
            need = c->sizeHint().width();
        } else if (auto* b = qobject_cast<const QPushButton*>(c)) {
            if (b->text().isEmpty())
                continue;
            EXPECT_GE(b->height(), lineHeight) << name << " too low";
            need = b->fontMetrics().horizontalAdvance(plain(b->text())) + 8;
        } else if (auto* box = qobject_cast<const QComboBox*>(c)) {
            // Font names, folders and file types are the system's, not captions.
            bool data = box->isEditable() || box->count() == 0 || box->inherits("TscFontComboBox");
            for (const QWidget* up = box->parentWidget(); up && !data; up = up->parentWidget())
                data = up->inherits("QFileDialog");
            if (data)
                continue;
            need = box->sizeHint().width();
        } else if (auto* g = qobject_cast<const QGroupBox*>(c)) {
            if (g->title().isEmpty())
                continue;
            need = g->fontMetrics().horizontalAdvance(plain(g->title())) + 8;
        } else if (auto* bar = qobject_cast<const QTabBar*>(c)) {
            // Every tab shows at once: none hides behind the scroll buttons.
            EXPECT_LE(bar->sizeHint().width(), bar->parentWidget()->width())
                << "tabs of " << bar->parentWidget()->objectName().toStdString();
            continue;
        } else {
            continue;
        }
        EXPECT_GE(c->width(), need) << name << " '" << c->property("text").toString().toStdString() << "'";
        const QRect inside(QPoint(), c->parentWidget()->size());
        EXPECT_TRUE(inside.contains(c->geometry())) << name << " outside " << c->parentWidget()->objectName().toStdString();
        // No other control of the same parent covers the text.
        const int textHeight = std::min(lineHeight, c->height());
        const QRect text(c->x(), c->y() + (c->height() - textHeight) / 2, std::min(need, c->width()),
                         textHeight);
        // Nor does its group's frame line run through it: the text lies below the top line's row
        // and left of the right line.
        if (auto* group = qobject_cast<const QGroupBox*>(c->parentWidget()); group && !group->isFlat()) {
            const int line = GroupFrameTop(group);
            EXPECT_TRUE(text.top() > line && text.right() < group->width() - 1)
                << name << " '" << c->property("text").toString().toStdString() << "' on the frame line of "
                << group->objectName().toStdString();
        }
        // A backdrop beneath the whole control (a hosted panel lowered under the form's own
        // controls) does not count.
        const QObjectList& siblings = c->parentWidget()->children();
        const qsizetype at = siblings.indexOf(const_cast<QWidget*>(c));
        for (const QWidget* other :
             c->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other != c && other->isVisibleTo(w) &&
                !other->testAttribute(Qt::WA_TransparentForMouseEvents) &&
                !(siblings.indexOf(const_cast<QWidget*>(other)) < at &&
                  other->geometry().contains(c->geometry()))) {
                EXPECT_FALSE(text.intersects(other->geometry()))
                    << name << " '" << c->property("text").toString().toStdString() << "' under "
                    << other->objectName().toStdString();
            }
        }
    }
}

// A label keeps a few pixels between its caption's end and the box it names to its right, the
// same row: the caption never seems to run into the box.
inline void ExpectLabelsClearOfTheirBoxes(const QWidget* w)
{
    for (const QLabel* l : w->findChildren<QLabel*>()) {
        const QWidget* box = l->buddy();
        if (!box || !l->isVisibleTo(w) || !box->isVisibleTo(w) || l->wordWrap())
            continue;
        const QRect label(l->mapTo(w, QPoint()), l->size());
        const QRect at(box->mapTo(w, QPoint()), box->size());
        if (at.left() <= label.left() || at.top() > label.bottom() || at.bottom() < label.top())
            continue;
        QString text = l->text();
        text.remove(QLatin1Char('&'));
        const int end = label.left() + l->contentsRect().left() + l->fontMetrics().horizontalAdvance(text);
        EXPECT_GE(at.left() - end, 5)
            << "'" << l->text().toStdString() << "' against its box in " << w->objectName().toStdString();
    }
}

// Whether a view lists the program's own items: not the file system's names of the file and
// shell views, nor the fonts, styles and colours of the font and colour dialogs.
inline bool ListsProgramItems(const QAbstractItemView* view)
{
    for (const QWidget* up = view; up; up = up->parentWidget())
        if (up->inherits("QFileDialog") || up->inherits("QFontDialog") || up->inherits("QColorDialog") ||
            up->inherits("TFormFolderDialog") ||
            QByteArray(up->metaObject()->className()).startsWith("TNS") ||
            up->objectName() == QLatin1String("folderTree") || up->inherits("QComboBox") ||
            QByteArray(up->metaObject()->className()).startsWith("QComboBox"))
            return false;
    return true;
}

// Calls f(index) for every item a user can reach in view: every row of a list, every row of the
// expanded branches of a tree; at most limit.
template <class F>
void ForEachShownItem(const QAbstractItemView* view, F f, int limit = 2000)
{
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    auto* tree = qobject_cast<const QTreeView*>(view);
    int seen = 0;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent) && seen < limit; ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            ++seen;
            f(index);
            if (tree && tree->isExpanded(index))
                walk(index);
        }
    };
    walk(view->rootIndex());
}

// Every item of the program's lists and trees under w shows whole without scrolling sideways
// (the cells of a grid, whose columns the user sizes, may be cut).
inline void ExpectItemsShowWhole(const QWidget* w)
{
    for (const QAbstractItemView* view : w->findChildren<QAbstractItemView*>()) {
        if (!view->isVisibleTo(w) || !ListsProgramItems(view) || view->inherits("QTableView"))
            continue;
        const int shift = view->horizontalScrollBar() ? view->horizontalScrollBar()->value() : 0;
        const int room = view->viewport()->width();
        ForEachShownItem(view, [&](const QModelIndex& index) {
            const QString text = index.data().toString();
            if (text.isEmpty())
                return;
            const QRect at = view->visualRect(index).translated(shift, 0);
            EXPECT_LE(at.left() + view->sizeHintForIndex(index).width(), room)
                << "'" << text.toStdString() << "' cut in " << view->objectName().toStdString();
        });
    }
}

// The controls a user sees in window, with their places in it: a panel of controls over the
// whole window (a hosted dialog's backdrop beneath the form's own, a dialog filling its frame)
// counts by its controls.
inline std::vector<std::pair<const QWidget*, QRect>> ShownControls(const QWidget* window)
{
    std::vector<std::pair<const QWidget*, QRect>> shown;
    std::function<void(const QWidget*)> walk = [&](const QWidget* parent) {
        for (const QWidget* c : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!c->isVisibleTo(window) || c->isWindow())
                continue;
            const QRect at(c->mapTo(window, QPoint()), c->size());
            const bool holds = std::any_of(c->children().begin(), c->children().end(), [&](const QObject* o) {
                return o->isWidgetType() && static_cast<const QWidget*>(o)->isVisibleTo(window);
            });
            if (holds && at.contains(QRect(QPoint(), window->size())))
                walk(c);
            else
                shown.emplace_back(c, at);
        }
    };
    walk(window);
    return shown;
}

// No blank strip runs down the right of a window (one widened for its title, say) or along its
// foot: the room right of its rightmost control and below its lowest is no wider than the margin
// left of its leftmost and above its topmost by much. Nor does one run beside a group that has
// nothing to its right: the group reaches as near the window's edge as the controls at the left
// reach the other (a group left narrower than the controls below it).
inline void ExpectNoBlankStrip(const QWidget* window)
{
    const auto shown = ShownControls(window);
    if (shown.empty())
        return;
    int left = window->width(), right = 0, top = window->height(), bottom = 0;
    for (const auto& [c, at] : shown) {
        left = std::min(left, at.x());
        right = std::max(right, at.right() + 1);
        top = std::min(top, at.y());
        bottom = std::max(bottom, at.bottom() + 1);
    }
    const std::string name = window->objectName().toStdString();
    EXPECT_LE(window->width() - right, std::max(left, 10) + 20)
        << "a blank strip right of the controls of " << name << " (" << window->width() - right << " px)";
    EXPECT_LE(window->height() - bottom, std::max(top, 10) + 10)
        << "a blank strip below the controls of " << name << " (" << window->height() - bottom << " px)";
    for (const auto& [group, at] : shown) {
        if (!qobject_cast<const QGroupBox*>(group))
            continue;
        int edge = window->width();
        for (const auto& [c, other] : shown)
            if (c != group && other.x() > at.right() && other.top() <= at.bottom() &&
                other.bottom() >= at.top())
                edge = std::min(edge, other.x());
        if (edge < window->width())
            continue;
        EXPECT_LE(edge - (at.right() + 1), std::max(left, 4) + 8)
            << "a blank strip right of " << group->objectName().toStdString() << " in " << name << " ("
            << edge - (at.right() + 1) << " px)";
    }
}

// The window manager shows window's whole title.
inline void ExpectTitleFits(const QWidget* window)
{
    EXPECT_GE(window->width(), TitleBarWidth(window->windowTitle()))
        << "title '" << window->windowTitle().toStdString() << "' of " << window->objectName().toStdString();
}

// Every caption a window shows: its title, labels, buttons, group titles, tabs, column headings
// and the choices of its drop-down lists (not names of the user's fonts and folders).
inline QStringList ShownCaptions(const QWidget* w)
{
    QStringList texts;
    if (w->isWindow())
        texts << w->windowTitle();
    for (const QWidget* c : w->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(w))
            continue;
        if (auto* l = qobject_cast<const QLabel*>(c)) {
            if (l->textFormat() != Qt::RichText && !Qt::mightBeRichText(l->text()))
                texts << l->text();
        } else if (auto* b = qobject_cast<const QAbstractButton*>(c)) {
            texts << b->text();
        } else if (auto* g = qobject_cast<const QGroupBox*>(c)) {
            texts << g->title();
        } else if (auto* bar = qobject_cast<const QTabBar*>(c)) {
            for (int i = 0; i < bar->count(); ++i)
                texts << bar->tabText(i);
        } else if (auto* header = qobject_cast<const QHeaderView*>(c)) {
            if (header->model())
                for (int i = 0; i < header->count(); ++i)
                    texts << header->model()->headerData(i, header->orientation()).toString();
        } else if (auto* box = qobject_cast<const QComboBox*>(c)) {
            bool data = box->isEditable() || box->inherits("TscFontComboBox");
            for (const QWidget* up = box->parentWidget(); up && !data; up = up->parentWidget())
                data = up->inherits("QFileDialog") && box->objectName() != QLatin1String("fileTypeCombo");
            if (!data)
                for (int i = 0; i < box->count(); ++i)
                    texts << box->itemText(i);
        } else if (auto* view = qobject_cast<const QAbstractItemView*>(c)) {
            if (ListsProgramItems(view))
                ForEachShownItem(view, [&](const QModelIndex& index) { texts << index.data().toString(); });
        }
    }
    texts.removeAll(QString());
    return texts;
}

// The items of every menu under w, shortcuts and mnemonics aside.
inline QStringList MenuTexts(const QWidget* w)
{
    QStringList texts;
    for (const QMenu* menu : w->findChildren<QMenu*>()) {
        texts << menu->title();
        for (const QAction* a : menu->actions())
            if (!a->isSeparator() && a->isVisible())
                texts << a->text().section(QLatin1Char('\t'), 0, 0);
    }
    texts.removeAll(QString());
    return texts;
}

// No caption w shows is English where the interface language has the text: one of the English
// table's texts whose translation reads otherwise, a text the libraries raise in English (a
// picture format's name), or one of Qt's own texts that Qt translates. A text the language
// itself uses for some string is never counted as English.
inline void ExpectNoEnglishIn(const QStringList& shown, const std::string& where);

inline void ExpectNoEnglishLeft(const QWidget* w)
{
    ExpectNoEnglishIn(ShownCaptions(w), w->objectName().toStdString());
}

// Every menu under w speaks the interface language.
inline void ExpectMenusSpeak(const QWidget* w)
{
    ExpectNoEnglishIn(MenuTexts(w), "the menus of " + w->objectName().toStdString());
}

inline void ExpectNoEnglishIn(const QStringList& shown, const std::string& where)
{
    auto plain = [](QString text) { return text.remove(QLatin1Char('&')).trimmed(); };
    std::map<QString, std::vector<unsigned>> english;
    std::set<QString> translated;
    for (unsigned id : BuiltinStringIds()) {
        english[plain(BuiltinString(id))].push_back(id);
        translated.insert(plain(LoadLangStr(int(id))));
    }
    static const char* const qtContexts[] = {"QFileDialog",
                                             "QFileSystemModel",
                                             "QColorDialog",
                                             "QFontDialog",
                                             "QPlatformTheme",
                                             "QDialogButtonBox",
                                             "QMessageBox",
                                             "QInputDialog",
                                             "QPageSetupWidget",
                                             "QPrintDialog",
                                             "QPrintPropertiesWidget",
                                             "QPrintSettingsOutput",
                                             "QPrintWidget",
                                             "QAbstractFileIconProvider",
                                             "QLineEdit",
                                             "QWidgetTextControl",
                                             "QAbstractSpinBox",
                                             "QMdiSubWindow"};
    QStringList texts;
    for (const QString& text : shown) {
        texts << text;
        // A name followed by what it covers, as a file type's "Bitmaps (*.bmp)".
        if (const qsizetype open = text.indexOf(QStringLiteral(" (")); open > 0)
            texts << text.left(open);
    }
    for (const QString& text : texts) {
        const QString p = plain(text);
        if (translated.count(p))
            continue;
        if (auto found = english.find(p); found != english.end()) {
            for (unsigned id : found->second)
                EXPECT_EQ(plain(LoadLangStr(int(id))), p)
                    << "English '" << text.toStdString() << "' (string " << id << ") in " << where;
            continue;
        }
        EXPECT_EQ(TranslateKnownText(text), text) << "English '" << text.toStdString() << "' in " << where;
        for (const char* context : qtContexts) {
            const QString qt = QCoreApplication::translate(context, text.toUtf8().constData());
            EXPECT_EQ(qt, text) << "Qt's English '" << text.toStdString() << "' (" << context << ") in "
                                << where;
        }
    }
}

} // namespace testsupport
