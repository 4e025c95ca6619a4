/*
 * Tests the access-key helpers. AccessKeyOf and WithoutAccessKeys read a caption.
 * WithFreeAccessKey moves a caption's key to a letter not yet taken and records it in the taken
 * list. GiveOwnAccessKeys settles the keys of a window's or a menu's captions so no two share one.
 */
#include "platform/access_keys.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace accesskeystest {

TEST(AccessKeysTest, TheKeyAndTheShownTextOfACaption)
{
    // The key comes back lower-cased ("&Über" gives "ü"); "&&" is a literal ampersand and marks
    // nothing, and a trailing '&' marks nothing and is dropped from the shown text.
    const struct {
        const char* caption;
        const char* key;
        const char* shown;
    } cases[] = {
        {"&Open", "o", "Open"},
        {"Save &As...", "a", "Save As..."},
        {"Cut && Paste", "", "Cut & Paste"},
        {"Cut && &Paste", "p", "Cut & Paste"},
        {"Ö&ffnen", "f", "Öffnen"},
        {"&Über", "ü", "Über"},
        {"Plain", "", "Plain"},
        {"End &", "", "End "},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        const QString caption = QString::fromUtf8(c.caption);
        EXPECT_EQ(AccessKeyOf(caption), QString::fromUtf8(c.key));
        EXPECT_EQ(WithoutAccessKeys(caption), QString::fromUtf8(c.shown));
    }
}

TEST(AccessKeysTest, AKeyTakenMovesToAFreeWordStartThenToAnyLetter)
{
    // The order of search, traced on "&Add to Custom Colors": with 'a' free the key stays; with
    // 'a' taken it moves to the start of "to"; with 'a', 't' and 'c' taken no word start is free,
    // so the first free letter, 'd', gets it. A caption with no key gets its first free letter,
    // and one with no free letter loses its key.
    const struct {
        const char* caption;
        const char* taken;
        const char* settled;
    } cases[] = {
        {"&Hue:", "", "&Hue:"},                                    // free: kept
        {"&HTML:", "h", "H&TML:"},                                 // no other word
        {"&Add to Custom Colors", "a", "Add &to Custom Colors"},   // the next word
        {"&Add to Custom Colors", "atc", "A&dd to Custom Colors"}, // then any letter
        {"Schl&ießen", "isv", "S&chließen"},
        {"Sat", "", "&Sat"},                        // none: the first free
        {"&Sat:", "sat", "Sat:"},                   // nothing free: no key
        {"&Fish && Chips", "fc", "F&ish && Chips"}, // a plain "&" stays
        {"&10 Items", "1", "10 &Items"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        QStringList taken;
        for (const char* k = c.taken; *k; ++k)
            taken << QString(QLatin1Char(*k));
        // WithFreeAccessKey appends the key it settles on to taken: exactly one entry when there
        // is a key, none otherwise.
        const qsizetype before = taken.size();
        const QString settled = WithFreeAccessKey(QString::fromUtf8(c.caption), taken);
        EXPECT_EQ(settled, QString::fromUtf8(c.settled));
        const QString key = AccessKeyOf(settled);
        EXPECT_EQ(taken.size(), before + (key.isEmpty() ? 0 : 1));
        if (!key.isEmpty()) {
            EXPECT_EQ(taken.last(), key);
        }
    }
}

// A window of the program's own captions around a dialog of Qt's: the program's keep their keys,
// the dialog's buttons theirs, and the dialog's other captions give way, the shorter first.
TEST(AccessKeysTest, AStandardDialogsCaptionsGiveWayToTheWindowsOwn)
{
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* own = new QPushButton(QStringLiteral("&Preview"), &window);
    layout->addWidget(own);
    auto* standard = new QWidget(&window);
    layout->addWidget(standard);
    auto* inner = new QVBoxLayout(standard);
    auto* help = new QPushButton(QStringLiteral("&Help"), standard);
    auto* ok = new QPushButton(QStringLiteral("&OK"), standard);
    auto* longer = new QLabel(QStringLiteral("&Pick Screen Color"), standard);
    auto* html = new QLabel(QStringLiteral("&HTML:"), standard);
    auto* sat = new QLabel(QStringLiteral("&Sat:"), standard);
    auto* select = new QLabel(QStringLiteral("&Select"), standard);
    auto* hidden = new QPushButton(QStringLiteral("&Sat"), standard);
    hidden->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{longer, html, sat, select, help, ok})
        inner->addWidget(w);
    // The window's caption of OK is the component's own.
    GiveOwnAccessKeys(&window, standard, {ok});
    // Traced: Help and OK are dialog buttons and keep their keys, and Preview keeps P. The other
    // captions settle shortest first: "Sat:" keeps S; "HTML:" finds H taken by Help and, having no
    // other word, takes T; "Select" finds S taken by "Sat:" and takes e; "Pick Screen Color" finds
    // P and S taken and moves to the next word start, C. The hidden button is left as it was.
    EXPECT_EQ(own->text(), QStringLiteral("&Preview"));
    EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
    EXPECT_EQ(help->text(), QStringLiteral("&Help"));
    EXPECT_EQ(html->text(), QStringLiteral("H&TML:"));
    EXPECT_EQ(sat->text(), QStringLiteral("&Sat:"));
    EXPECT_EQ(select->text(), QStringLiteral("S&elect"));
    EXPECT_EQ(longer->text(), QStringLiteral("Pick Screen &Color"));
    EXPECT_EQ(hidden->text(), QStringLiteral("&Sat"));
}

// A menu keeps the first holder of a key; later items take a free one, their shortcut text kept.
TEST(AccessKeysTest, AMenusItemsEachTakeAKeyOfTheirOwn)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Wieder&herstellen"));
    menu.addAction(QStringLiteral("M&inimieren"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Schl&ießen\tCtrl+F4"));
    menu.addAction(QStringLiteral("Ohne"));
    // Traced: h and i go to the first two items; "Schl&ießen" finds i taken and moves to the free
    // word start S, with the text after the tab kept; "Ohne" has no key and is not given one; the
    // separator is skipped.
    GiveOwnAccessKeys(&menu);
    QStringList texts;
    for (const QAction* a : menu.actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Wieder&herstellen"), QStringLiteral("M&inimieren"),
                                  QString::fromUtf8("&Schließen\tCtrl+F4"), QStringLiteral("Ohne")}));
}

} // namespace accesskeystest
