/*
 * Checks that the places of toolbars and tool windows survive a save and a load through the
 * registry or an INI file, and that loading copes with damaged, out-of-range or forbidden values.
 * Each test builds a Form, changes or saves it, then loads into a fresh Form and compares what the
 * bars report. Take captures one bar's state into a Snapshot, and ExpectSame compares two of them
 * field by field. Saved sections and the DockedTo and LastDock values carry object names, so every
 * bar and dock in a Form is named before anything is saved or loaded.
 */
#include "bars/tool_window.h"
#include "bars/toolbar.h"
#include "bars/toolbar_button.h"
#include "bars/toolbar_positions.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "support/test_support.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A form as the program builds one: docks on three edges, a toolbar and a tool window.
struct Form {
    QWidget form;
    // Parented to the form, so it is freed with it; it places the three docks on their edges and a
    // filler widget in the middle.
    TAlignLayout* layout;
    TDockX *top, *left, *right;
    TToolbarX* tools;
    TToolWindowX* library;

    Form()
    {
        form.resize(600, 400);
        layout = new TAlignLayout(&form);
        top = new TDockX(&form, dpTop);
        top->setObjectName(QStringLiteral("TopDock"));
        // The top dock refuses dragging, so the tests can check that a saved DockedTo or LastDock
        // naming it is not honoured on load.
        top->SetAllowDrag(false);
        left = new TDockX(&form, dpLeft);
        left->setObjectName(QStringLiteral("LDock"));
        right = new TDockX(&form, dpRight);
        right->setObjectName(QStringLiteral("RDock"));
        layout->AddControl(top, TAlignLayout::alTop);
        layout->AddControl(left, TAlignLayout::alLeft);
        layout->AddControl(right, TAlignLayout::alRight);
        // The filler takes the room between the docks; a bar floated for the first time after
        // loading is expected to land beside the left dock, inside the form.
        layout->AddControl(new QWidget(&form), TAlignLayout::alClient);
        tools = new TToolbarX;
        tools->setObjectName(QStringLiteral("PaintToolBar"));
        // Three buttons give the toolbar a real width to save, wrap and restore.
        for (int i = 0; i < 3; ++i)
            new TToolbarButtonX(tools);
        // Keeps the bar shown whatever the form's activation, so the visibility compared in
        // snapshots stays steady.
        tools->SetHideWhenInactive(false);
        tools->SetParent(left);
        library = new TToolWindowX;
        library->setObjectName(QStringLiteral("GraphicsLibraryBar"));
        // Lower bound that loading must respect; the damaged-values test checks BarWidth against
        // it.
        library->MinClientWidth = 65;
        library->SetHideWhenInactive(false);
        // The starting client size, 78×200, that a non-resizable window must keep even when a load
        // offers another.
        library->SetClientAreaSize(78, 200);
        library->SetParent(right);
        form.show();
        // Showing first and then realigning gives the docks their geometry before any bar is
        // measured or placed.
        layout->Realign();
    }
};

// The state a save must restore: dock, row, position, floating place, visibility and the two bars'
// sizes.
struct Snapshot {
    bool docked;
    QString dock;
    int row, pos;
    // Compared only for a floating bar; a docked bar's stored floating place is not checked here.
    QPoint floating;
    bool visible;
    int floatWidth;
    QSize libraryClient;
};

Snapshot Take(const Form& f, TCustomToolWindowX* w)
{
    // Besides the given bar's own state it always records the toolbar's floating width and the
    // library's bar size, so every comparison checks those two as well.
    Snapshot s{w->Docked(),
               w->DockedTo() ? w->DockedTo()->objectName() : QString(),
               w->DockRow(),
               w->DockPos(),
               w->FloatingPosition(),
               !w->isHidden(),
               f.tools->FloatingWidth(),
               QSize(f.library->BarWidth(), f.library->BarHeight())};
    return s;
}

void ExpectSame(const Snapshot& a, const Snapshot& b, const char* what)
{
    EXPECT_EQ(a.docked, b.docked) << what;
    EXPECT_EQ(a.dock, b.dock) << what;
    EXPECT_EQ(a.row, b.row) << what;
    EXPECT_EQ(a.pos, b.pos) << what;
    // A docked bar's floating position may legitimately differ after a load, so it is skipped.
    if (!a.docked) {
        EXPECT_EQ(a.floating, b.floating) << what;
    }
    EXPECT_EQ(a.visible, b.visible) << what;
    EXPECT_EQ(a.floatWidth, b.floatWidth) << what;
    EXPECT_EQ(a.libraryClient, b.libraryClient) << what;
}

// Moves the bars away from where a new form has them.
void Rearrange(Form& f)
{
    // Row 0 on the right dock, then position 30 along it, then a floating width of 31 that the INI
    // check below looks for.
    f.tools->SetDockRow(0);
    f.tools->SetParent(f.right);
    f.tools->SetDockPos(30);
    f.tools->SetFloatingWidth(31);
    // Lays out the right dock with the toolbar on it, so the row and position read by Take are the
    // arranged ones.
    f.right->ArrangeToolbars(true);
    // The floating place is set before the library leaves its dock; parenting it to the form
    // itself, not a dock, floats it there at (120, 140).
    f.library->SetFloatingPosition(QPoint(120, 140));
    f.library->SetParent(&f.form);
    // A client size of 95×210, different from the starting 78×200, so the load is seen to restore
    // it.
    f.library->SetClientAreaSize(95, 210);
}

TEST(ToolbarPositionsTest, RoundTripThroughTheRegistryAndAnIniFile)
{
    QTemporaryDir dir;
    // Pass 0 uses the registry, pass 1 an INI file in the temporary directory; both must give the
    // same result.
    for (int kind = 0; kind < 2; ++kind) {
        Snapshot tools, library;
        {
            Form f;
            Rearrange(f);
            tools = Take(f, f.tools);
            library = Take(f, f.library);
            if (kind == 0)
                RegSaveToolbarPositions(&f.form,
                                        QStringLiteral("\\Software\\Tarnwick\\Korvane\\2.x\\Bars\\"));
            else
                IniSaveToolbarPositions(&f.form, dir.filePath(QStringLiteral("bars.ini")),
                                        QStringLiteral("Bar_"));
        }
        // A fresh form starts with the toolbar on the left dock and the library docked right, so
        // every match below comes from the load.
        Form g;
        if (kind == 0)
            RegLoadToolbarPositions(&g.form, QStringLiteral("\\Software\\Tarnwick\\Korvane\\2.x\\Bars\\"));
        else
            IniLoadToolbarPositions(&g.form, dir.filePath(QStringLiteral("bars.ini")),
                                    QStringLiteral("Bar_"));
        ExpectSame(Take(g, g.tools), tools, kind == 0 ? "registry: toolbar" : "ini: toolbar");
        ExpectSame(Take(g, g.library), library, kind == 0 ? "registry: library" : "ini: library");
        // The library floats, yet it remembers the right dock it left as its last dock.
        EXPECT_EQ(g.library->LastDock(), g.right);
        EXPECT_EQ(g.library->ClientRect().size(), QSize(95, 210));
    }
    // The INI file left from pass 1: revision 3, "+" marking a floating bar, and the toolbar's
    // floating width of 31 under FloatRightX.
    TIniFile ini(dir.filePath(QStringLiteral("bars.ini")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Bar_PaintToolBar"), QStringLiteral("Rev"), 0), 3);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Bar_GraphicsLibraryBar"), QStringLiteral("DockedTo"), QString()),
              QStringLiteral("+"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Bar_PaintToolBar"), QStringLiteral("FloatRightX"), -1), 31);
}

// A bar saved while docked, that never floated, floats the first time after loading into the
// form's room beside its docks, not to the place stored beside it by default (the screen's
// corner); one that floated before goes back where it was.
TEST(ToolbarPositionsTest, ABarThatNeverFloatedHasNoStoredPlaceToFloatTo)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bars.ini"));
    {
        Form f;
        // Only the library gets a floating place; the toolbar is saved docked with none.
        f.library->SetFloatingPosition(QPoint(140, 160));
        IniSaveToolbarPositions(&f.form, file, QStringLiteral("Bar_"));
    }
    Form g;
    // Moving the form away from the screen's corner and letting events run makes the corner and
    // the form's room differ, and mapToGlobal report the new place.
    g.form.move(250, 150);
    QCoreApplication::processEvents();
    IniLoadToolbarPositions(&g.form, file, QStringLiteral("Bar_"));
    ASSERT_TRUE(g.tools->Docked());
    EXPECT_FALSE(g.tools->HasFloatingPosition());
    const QRect formArea(g.form.mapToGlobal(QPoint(0, 0)), g.form.size());
    const QRect leftDock(g.left->mapToGlobal(QPoint(0, 0)), g.left->size());
    // A double-click on the docked toolbar floats it.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(3, 5), QPointF(g.tools->mapToGlobal(QPoint(3, 5))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g.tools, &click);
    ASSERT_FALSE(g.tools->Docked());
    const QRect floating(g.tools->FloatingPosition(), g.tools->size());
    EXPECT_TRUE(formArea.contains(floating));
    // The floating toolbar must start right of the left dock's right edge, not over it.
    EXPECT_GT(floating.left(), leftDock.right());
    // The library had a place of its own.
    ASSERT_TRUE(g.library->Docked());
    EXPECT_TRUE(g.library->HasFloatingPosition());
    EXPECT_EQ(g.library->FloatingPosition(), QPoint(140, 160));
}

TEST(ToolbarPositionsTest, DamagedValuesAreSkippedOrBroughtIntoRange)
{
    // One load of a damaged GraphicsLibraryBar section, with the dock and row expected afterwards
    // and the dock rules applied to the bar before loading.
    struct Case {
        const char* name;
        const char* text; // section of GraphicsLibraryBar
        bool docked;
        QString dock;
        int row;
        const char* lastDock = nullptr; // checked when given
        TDockableTo dockable = DockableToAll;
        TToolWindowDockMode mode = dmCanFloat;
    };
    // Where a value is refused the library stays where a new form has it, on RDock row 0. A huge
    // row on LDock ends on row 1, just past the toolbar's row 0; a negative row becomes 0. Names
    // must match exactly, so "ldock" is unknown, and an empty DockedTo leaves the bar in place.
    const Case cases[] = {
        {"unknown revision leaves it", "Rev=1\nDockedTo=+\n", true, QStringLiteral("RDock"), 0},
        {"missing revision leaves it", "DockedTo=+\n", true, QStringLiteral("RDock"), 0},
        {"dock that does not allow dragging", "Rev=3\nDockedTo=TopDock\n", true, QStringLiteral("RDock"), 0},
        {"unknown dock", "Rev=3\nDockedTo=Nowhere\n", true, QStringLiteral("RDock"), 0},
        {"dock names are exact", "Rev=3\nDockedTo=ldock\n", true, QStringLiteral("RDock"), 0},
        {"empty dock name", "Rev=3\nDockedTo=\nDockRow=5\n", true, QStringLiteral("RDock"), 0},
        {"huge row", "Rev=3\nDockedTo=LDock\nDockRow=2147483647\nDockPos=-2147483648\n", true,
         QStringLiteral("LDock"), 1},
        {"negative row", "Rev=2\nDockedTo=LDock\nDockRow=-40\nDockPos=abc\n", true, QStringLiteral("LDock"),
         0},
        {"far off screen", "Rev=3\nDockedTo=+\nFloatLeft=2147483647\nFloatTop=-2147483648\n", false,
         QString(), 0},
        {"sizes out of range", "Rev=3\nDockedTo=+\nClientWidth=-5\nClientHeight=999999999\n", false,
         QString(), 0},
        {"garbage numbers", "Rev=3\nDockedTo=+\nClientWidth=12abc\nFloatLeft=0x\n", false, QString(), 0},
        {"last dock unknown", "Rev=3\nDockedTo=+\nLastDock=Gone\n", false, QString(), 0},
        {"last dock that does not allow dragging", "Rev=3\nDockedTo=+\nLastDock=TopDock\n", false, QString(),
         0, "RDock"},
        {"last dock the bar may not go to", "Rev=3\nDockedTo=+\nLastDock=LDock\n", false, QString(), 0,
         "RDock", DockableBit(dpRight)},
        {"dock the bar may not go to", "Rev=3\nDockedTo=LDock\n", true, QStringLiteral("RDock"), 0, "RDock",
         DockableBit(dpRight)},
        {"floating, for a bar that cannot float", "Rev=3\nDockedTo=+\n", true, QStringLiteral("RDock"), 0,
         nullptr, DockableToAll, dmCannotFloat},
        {"another dock, for a bar that cannot float", "Rev=3\nDockedTo=LDock\n", true,
         QStringLiteral("LDock"), 0, nullptr, DockableToAll, dmCannotFloat},
        {"another dock, for a bar that keeps its dock", "Rev=3\nDockedTo=LDock\n", true,
         QStringLiteral("RDock"), 0, nullptr, DockableToAll, dmCannotFloatOrChangeDocks},
        {"floating, for a bar that keeps its dock", "Rev=3\nDockedTo=+\n", true, QStringLiteral("RDock"), 0,
         nullptr, DockableToAll, dmCannotFloatOrChangeDocks},
        {"its own dock, for a bar that keeps it", "Rev=3\nDockedTo=RDock\nDockRow=3\n", true,
         QStringLiteral("RDock"), 0, nullptr, DockableToAll, dmCannotFloatOrChangeDocks},
    };
    QTemporaryDir dir;
    const QRect work = GetDesktopAreaRect();
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("damaged.ini"));
        // Every file also holds a valid PaintToolBar section on LDock row 0, so the library's rows
        // are resolved against a dock that already holds a bar.
        testsupport::writeFile(path, QByteArray("[GraphicsLibraryBar]\n") + c.text +
                                         "[PaintToolBar]\nRev=3\nDockedTo=LDock\nDockRow=0\nDockPos=0\n");
        Form f;
        // Set before the load so that it sees which docks and modes the bar accepts.
        f.library->DockableTo = c.dockable;
        f.library->DockMode = c.mode;
        // An empty prefix: the sections are the bare object names written above.
        IniLoadToolbarPositions(&f.form, path, QString());
        TToolWindowX* w = f.library;
        EXPECT_EQ(w->Docked(), c.docked) << c.name;
        if (c.lastDock) {
            ASSERT_NE(w->LastDock(), nullptr) << c.name;
            EXPECT_EQ(w->LastDock()->objectName(), QLatin1String(c.lastDock)) << c.name;
        }
        if (c.docked) {
            ASSERT_NE(w->DockedTo(), nullptr) << c.name;
            EXPECT_EQ(w->DockedTo()->objectName(), c.dock) << c.name;
            EXPECT_EQ(w->DockRow(), c.row) << c.name;
            EXPECT_GE(w->DockPos(), 0) << c.name;
        } else {
            // A floating bar must at least overlap the work area, however far off it was stored.
            EXPECT_TRUE(QRect(w->FloatingPosition(), w->size()).intersects(work)) << c.name;
        }
        // Whatever was stored, the size ends between the bar's minimum and the work area.
        EXPECT_GE(w->BarWidth(), w->MinClientWidth) << c.name;
        EXPECT_GE(w->BarHeight(), w->MinClientHeight) << c.name;
        EXPECT_LE(w->BarWidth(), work.width()) << c.name;
        EXPECT_LE(w->BarHeight(), work.height()) << c.name;
        EXPECT_GE(f.tools->FloatingWidth(), 0) << c.name;
    }
}

TEST(ToolbarPositionsTest, BarsPulledOntoASmallerScreenDoNotCoverEachOther)
{
    struct Case {
        const char* name;
        const char* tools;   // section of PaintToolBar
        const char* library; // section of GraphicsLibraryBar
    };
    // Positions far past the screen are pulled in; two bars pulled into the same corner must be
    // spread apart.
    const Case cases[] = {
        {"both beyond the bottom right", "Rev=3\nDockedTo=+\nFloatLeft=3000\nFloatTop=2000\n",
         "Rev=3\nDockedTo=+\nFloatLeft=3020\nFloatTop=2010\n"},
        {"both beyond the top left", "Rev=3\nDockedTo=+\nFloatLeft=-3000\nFloatTop=-2000\n",
         "Rev=3\nDockedTo=+\nFloatLeft=-2000\nFloatTop=-3000\n"},
        // The library, on screen where it was, is read after the tools are pulled into its corner.
        {"pulled onto one that stays", "Rev=3\nDockedTo=+\nFloatLeft=-3000\nFloatTop=-2000\n",
         "Rev=3\nDockedTo=+\nFloatLeft=0\nFloatTop=0\n"},
    };
    QTemporaryDir dir;
    const QRect work = GetDesktopAreaRect();
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("smaller.ini"));
        // The toolbar's section comes first in the file, then the library's.
        testsupport::writeFile(path, QByteArray("[PaintToolBar]\n") + c.tools + "[GraphicsLibraryBar]\n" + c.library);
        Form f;
        IniLoadToolbarPositions(&f.form, path, QString());
        ASSERT_FALSE(f.tools->Docked()) << c.name;
        ASSERT_FALSE(f.library->Docked()) << c.name;
        const QRect tools(f.tools->FloatingPosition(), f.tools->size());
        const QRect library(f.library->FloatingPosition(), f.library->size());
        EXPECT_TRUE(work.contains(tools)) << c.name << ": tools";
        EXPECT_TRUE(work.contains(library)) << c.name << ": library";
        // Both lie wholly on the work area and do not overlap.
        EXPECT_FALSE(tools.intersects(library)) << c.name;
    }
    // Where the library stayed put, it stays there.
    Form f;
    // The file still holds the last case; the library, stored at (0, 0), is expected at the work
    // area's top-left corner, with the toolbar placed elsewhere.
    IniLoadToolbarPositions(&f.form, dir.filePath(QStringLiteral("smaller.ini")), QString());
    EXPECT_EQ(f.library->FloatingPosition(), work.topLeft());
}

TEST(ToolbarPositionsTest, AFloatingWindowIsLoadedWhollyOnTheWorkArea)
{
    // Frame, caption and close button all within reach, however large or far it was saved.
    const QRect work = GetDesktopAreaRect();
    // Built from the work area, so each case stays too large or too far out on any screen.
    const struct {
        const char* name;
        QByteArray section;
    } cases[] = {
        {"huge", "Rev=3\nDockedTo=+\nFloatLeft=300\nFloatTop=300\nClientWidth=100000\nClientHeight=100000\n"},
        {"wider than the work area", "Rev=3\nDockedTo=+\nFloatLeft=10\nFloatTop=20\nClientWidth=" +
                                         QByteArray::number(work.width() + 50) + "\nClientHeight=100\n"},
        {"partly beyond the bottom right",
         "Rev=3\nDockedTo=+\nFloatLeft=" + QByteArray::number(work.right() - 30) +
             "\nFloatTop=" + QByteArray::number(work.bottom() - 40) + "\n"},
        {"partly above the top left", "Rev=3\nDockedTo=+\nFloatLeft=-50\nFloatTop=-30\n"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("whole.ini"));
        testsupport::writeFile(path, "[GraphicsLibraryBar]\n" + c.section);
        Form f;
        IniLoadToolbarPositions(&f.form, path, QString());
        ASSERT_FALSE(f.library->Docked()) << c.name;
        const QRect window(f.library->FloatingPosition(), f.library->size());
        EXPECT_TRUE(work.contains(window)) << c.name;
        // The frame window that holds the floating bar must sit exactly where the bar reports.
        EXPECT_EQ(f.library->FloatingParent()->geometry(), window) << c.name;
    }
}

TEST(ToolbarPositionsTest, FixedSizeWindowIgnoresSavedClientSize)
{
    Form f;
    f.library->SetResizable(false);
    // A custom load through two callbacks; the integer callback answers revision 3 and 150 for
    // each of the library's Client keys, and the string callback docks every bar on RDock.
    CustomLoadToolbarPositions(
        &f.form,
        [](const QString& tb, const QString& value, int def, void*) {
            if (value == QLatin1String("Rev"))
                return 3;
            if (tb == QLatin1String("GraphicsLibraryBar") && value.startsWith(QLatin1String("Client")))
                return 150;
            return def;
        },
        [](const QString&, const QString& value, const QString& def, void*) {
            return value == QLatin1String("DockedTo") ? QStringLiteral("RDock") : def;
        },
        nullptr);
    // Not resizable, so the offered 150×150 is ignored and the starting 78×200 stays.
    EXPECT_EQ(f.library->BarWidth(), 78);
    EXPECT_EQ(f.library->BarHeight(), 200);
}

TEST(ToolbarPositionsTest, SavingNeedsNames)
{
    QTemporaryDir dir;
    {
        Form f;
        // An unnamed bar cannot be saved, since its section is named after it.
        f.tools->setObjectName(QString());
        EXPECT_THROW(IniSaveToolbarPositions(&f.form, dir.filePath(QStringLiteral("a.ini")), QString()),
                     EKorvaneError);
    }
    {
        Form f;
        // The toolbar sits on the left dock, so an unnamed dock cannot be written as its DockedTo.
        f.left->setObjectName(QString());
        EXPECT_THROW(IniSaveToolbarPositions(&f.form, dir.filePath(QStringLiteral("b.ini")), QString()),
                     EKorvaneError);
    }
    {
        // A dock that does not allow dragging is saved as no dock, and such a window stays put.
        Form f;
        // A dock that refuses dragging is written as an empty DockedTo; the default "x" proves the
        // key is there and empty.
        f.left->SetAllowDrag(false);
        const QString path = dir.filePath(QStringLiteral("c.ini"));
        IniSaveToolbarPositions(&f.form, path, QString());
        TIniFile ini(path);
        EXPECT_EQ(
            ini.ReadString(QStringLiteral("PaintToolBar"), QStringLiteral("DockedTo"), QStringLiteral("x")),
            QString());
        Form g;
        // The toolbar starts on the right dock, and the empty DockedTo must leave it there.
        g.tools->SetParent(g.right);
        IniLoadToolbarPositions(&g.form, path, QString());
        EXPECT_EQ(g.tools->DockedTo(), g.right);
    }
}

} // namespace
