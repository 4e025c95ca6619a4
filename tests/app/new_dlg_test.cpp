/*
 * Tests the new-document dialog TNewDlg against an in-memory paper catalogue and the settings it
 * keeps in the product registry. NewDlgTest empties the BasicInfo section, adds five papers from
 * makers spelled with different case, and routes message boxes to a recorder that answers with a
 * value the test can set. Each test then seeds settings, builds a dialog and checks tree grouping,
 * selection, button states, stored results, icons and layout. NewDlgStoreTest instead gives the
 * program a folder of its own, so that the user paper file can be checked after adds, deletes, a
 * failed write and a process killed in a death-test child. Settings are read when a dialog is
 * constructed, so they must be written before it.
 */
#include "app/new_dlg.h"
#include "document/paper_catalogue.h"
#include "document/paper_type.h"
#include "interface/settings_key.h"
#include "lang/builtin_strings.h"
#include "platform/guid.h"
#include "platform/message_box_testing.h"
#include "platform/registry.h"
#include "support/dialog_test_support.h"
#include "support/paper_tree_test_support.h"
#include "support/test_support.h"
#include "tests/document/paper_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <csignal>
#include <map>

namespace {

// Tests write this section to seed a dialog and read it back to check what OK stored.
const QString kSection = QStringLiteral("BasicInfo");

using namespace papertree;

// Dump renders the tree as "Group{Child,...}" text, so a whole grouping can be compared as one
// string.
QString TreeText(const TNewDlg& dlg) { return Dump(dlg.TreeView); }

class NewDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Erasing the section keeps a stored PaperID or sort flag from an earlier test from
        // steering selection or grouping.
        TRegIniFile(ProductKey()).EraseSection(kSection);
        add("Avery", "CD/DVD label", "Zeta disc");
        // The CRLF in this description is what SelectsStoredPaperOrTheFirstOne expects to see
        // shown with plain newlines.
        add("Avery", "CD/DVD label", "alpha disc", "Two discs a sheet\r\nLaser and inkjet");
        add("Avery", "Booklet", "Booklet 2 up");
        add("Memorex", "CD/DVD label", "Memorex disc");
        add("memorex", "Spine", "spine strips");   // another maker: texts compare exactly
        // Every box is recorded and answered with the current value of answer, so a test sets
        // answer before the click that asks the question.
        SetMessageBoxHandler([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            return answer;
        });
    }
    // The ID comes from NameGUID over "maker/name", so a test can compute a paper's ID without its
    // pointer, as the cases in SelectsStoredPaperOrTheFirstOne do. Every paper gets the same 2100
    // by 2970 size. The catalogue owns the paper after the move, and the raw pointer stays usable
    // while the entry stays.
    PaperType* add(const char* maker, const char* cls, const char* name, const char* desc = "",
                   bool user = false)
    {
        auto owned = std::make_unique<PaperType>();
        PaperType* p = owned.get();
        p->ID = NameGUID(QByteArray(maker) + "/" + name);
        p->Manufacturer = QString::fromUtf8(maker);
        p->Classification = QString::fromUtf8(cls);
        p->Name = QString::fromUtf8(name);
        p->Description = QString::fromUtf8(desc);
        p->UserDefined = user ? 1 : 0;
        p->PaperWidth = 2100;
        p->PaperLength = 2970;
        PaperCatalogue().push_back(std::move(owned));
        return p;
    }
    // Returns the first catalogue paper whose name matches exactly, or nullptr;
    // ShippedPaperIsNeverDeleted uses the nullptr case to check that a paper is still present.
    PaperType* paper(const char* name)
    {
        for (PaperType* p : PaperCatalogue())
            if (p->Name == QLatin1String(name))
                return p;
        return nullptr;
    }
    // The key strings must match those the dialog reads and writes, as OkStoresSettingsAndResults
    // checks on the way back.
    void store(const QString& ident, const QString& value) { TRegIniFile(ProductKey()).WriteString(kSection, ident, value); }
    void storeBool(const QString& ident, bool value) { TRegIniFile(ProductKey()).WriteBool(kSection, ident, value); }

    std::vector<MessageBoxCall> boxes;
    // IDNO by default, so a delete question is declined unless a test changes the answer.
    int answer = IDNO;
};

} // namespace

// The expected order ignores case ("alpha" before "Zeta", although plain code-point order would
// put "Z" first), yet keeps the two spellings of memorex as separate makers.
TEST_F(NewDlgTest, GroupsByManufacturerThenClassificationSorted)
{
    TNewDlg dlg;
    EXPECT_TRUE(dlg.MBtn->isChecked());
    EXPECT_EQ(TreeText(dlg).toStdString(),
              "Avery{Booklet{Booklet 2 up},CD/DVD label{alpha disc,Zeta disc}},"
              "memorex{Spine{spine strips}},Memorex{CD/DVD label{Memorex disc}}");   // lower case first
    const Node avery = TopLevelItem(dlg.TreeView, 0);
    EXPECT_EQ(TNewDlg::NodeMarker(avery), TNewDlg::ManufacturerNode);
    EXPECT_EQ(TNewDlg::NodeMarker(avery->child(0)), TNewDlg::ClassificationNode);
    // Paper leaves carry marker 0 and their PaperType; group nodes carry a nonzero marker and no
    // paper.
    EXPECT_EQ(TNewDlg::NodeMarker(avery->child(0)->child(0)), 0);
    EXPECT_EQ(TNewDlg::NodePaper(avery->child(0)->child(0)), paper("Booklet 2 up"));
    EXPECT_EQ(TNewDlg::NodePaper(avery), nullptr);
    EXPECT_TRUE(avery->isExpanded());
    EXPECT_EQ(dlg.TreeView->indentation(), 19);
}

// The stored flags pick classification-first grouping, and the stored ID picks the initial
// selection.
TEST_F(NewDlgTest, StoredSortByClassificationAndSwitchingKeepsSelection)
{
    storeBool("SortByManufacturer", false);
    storeBool("SortByClassfied", true);
    store("PaperID", GUIDToString(paper("Memorex disc")->ID));
    TNewDlg dlg;
    EXPECT_TRUE(dlg.CBtn->isChecked());
    EXPECT_EQ(TreeText(dlg).toStdString(),
              "Booklet{Avery{Booklet 2 up}},CD/DVD label{Avery{alpha disc,Zeta disc},"
              "Memorex{Memorex disc}},Spine{memorex{spine strips}}");
    EXPECT_EQ(TNewDlg::NodeMarker(TopLevelItem(dlg.TreeView, 0)), TNewDlg::ClassificationNode);
    ASSERT_TRUE(CurrentItem(dlg.TreeView));
    EXPECT_EQ(CurrentItem(dlg.TreeView)->text(0), "Memorex disc");

    // Switching grouping rebuilds the tree; the selection follows the paper ID, so the same paper
    // is current under its new Memorex maker node.
    dlg.MBtn->click();
    EXPECT_TRUE(dlg.MBtn->isChecked());
    EXPECT_EQ(TopLevelItem(dlg.TreeView, 0)->text(0), "Avery");
    ASSERT_TRUE(CurrentItem(dlg.TreeView));
    EXPECT_EQ(CurrentItem(dlg.TreeView)->text(0), "Memorex disc");
    EXPECT_EQ(CurrentItem(dlg.TreeView)->parent()->parent()->text(0), "Memorex");
}

TEST_F(NewDlgTest, SelectsStoredPaperOrTheFirstOne)
{
    // Three cases: an ID that matches, a well-formed GUID that matches nothing, and text that is
    // no GUID. The last two fall back to the first leaf in tree order, which is "Booklet 2 up"
    // because Avery and then Booklet sort first.
    const struct {
        QString stored;
        const char* selected;
    } cases[] = {
        {GUIDToString(NameGUID("Avery/alpha disc")), "alpha disc"},
        {GUIDToString(CreateGUID()), "Booklet 2 up"},   // first start: matches nothing
        {QStringLiteral("not a guid"), "Booklet 2 up"},
    };
    for (const auto& c : cases) {
        store("PaperID", c.stored);
        TNewDlg dlg;
        SCOPED_TRACE(c.selected);
        ASSERT_TRUE(CurrentItem(dlg.TreeView));
        EXPECT_EQ(CurrentItem(dlg.TreeView)->text(0), c.selected);
        EXPECT_EQ(dlg.PaperID, paper(c.selected)->ID);
        EXPECT_TRUE(dlg.OKBtn->isEnabled());
        // Editing stays possible on a shipped paper; only deletion is refused.
        EXPECT_TRUE(dlg.EditPaperTypeBtn->isEnabled());
        EXPECT_FALSE(dlg.DeletePaperTypeBtn->isEnabled());   // shipped papers stay
    }
    store("PaperID", GUIDToString(NameGUID("Avery/alpha disc")));
    TNewDlg dlg;
    EXPECT_EQ(dlg.InfoLabel->toPlainText(), "Two discs a sheet\nLaser and inkjet");
}

TEST_F(NewDlgTest, GroupNodeDisablesButtonsAndHidesSample)
{
    TNewDlg dlg;
    // The dialog must be shown for isVisible to say anything about the sample box.
    dlg.show();
    ASSERT_TRUE(dlg.PaintBox->isVisible());
    // A group node clears the description and hides the sample; going back to a leaf restores
    // them.
    SetCurrentItem(dlg.TreeView, TopLevelItem(dlg.TreeView, 0));
    EXPECT_FALSE(dlg.OKBtn->isEnabled());
    EXPECT_FALSE(dlg.EditPaperTypeBtn->isEnabled());
    EXPECT_FALSE(dlg.DeletePaperTypeBtn->isEnabled());
    EXPECT_FALSE(dlg.PaintBox->isVisible());
    EXPECT_TRUE(dlg.InfoLabel->toPlainText().isEmpty());
    SetCurrentItem(dlg.TreeView, TopLevelItem(dlg.TreeView, 0)->child(0)->child(0));
    EXPECT_TRUE(dlg.OKBtn->isEnabled());
    EXPECT_TRUE(dlg.PaintBox->isVisible());
}

TEST_F(NewDlgTest, OkStoresSettingsAndResults)
{
    TNewDlg dlg;
    // Under Avery, Booklet is child 0 and CD/DVD label child 1, whose children are alpha (0) and
    // Zeta (1).
    SetCurrentItem(dlg.TreeView, TopLevelItem(dlg.TreeView, 0)->child(1)->child(1));   // Zeta
    dlg.FullPageChk->setChecked(true);
    dlg.StartupChk->setChecked(false);
    // setChecked without a click: the radio state is read only when OK is pressed, as the stored
    // sort flags below show.
    dlg.CBtn->setChecked(true);
    dlg.OKBtn->click();
    // Accepting gives result 1, and only OK writes the settings.
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(dlg.PaperID, paper("Zeta disc")->ID);
    EXPECT_EQ(dlg.FullPage, 1);
    TRegIniFile reg(ProductKey());
    EXPECT_EQ(reg.ReadString(kSection, "PaperID", ""), GUIDToString(paper("Zeta disc")->ID));
    EXPECT_FALSE(reg.ReadBool(kSection, "Startup", true));
    EXPECT_TRUE(reg.ReadBool(kSection, "FullPageMode", false));
    EXPECT_FALSE(reg.ReadBool(kSection, "SortByManufacturer", true));
    EXPECT_TRUE(reg.ReadBool(kSection, "SortByClassfied", false));

    TNewDlg again;   // reads what was stored
    EXPECT_EQ(CurrentItem(again.TreeView)->text(0), "Zeta disc");
    EXPECT_TRUE(again.FullPageChk->isChecked());
    EXPECT_FALSE(again.StartupChk->isChecked());
}

// Cancel and Open close with their own results and neither writes a PaperID.
TEST_F(NewDlgTest, ModalResultsOfTheButtons)
{
    const struct {
        const char* button;
        int result;
    } cases[] = {{"CancelBtn", 2}, {"OpenBtn", 6}};
    for (const auto& c : cases) {
        TNewDlg dlg;
        dlg.findChild<QPushButton*>(c.button)->click();
        EXPECT_EQ(dlg.result(), c.result) << c.button;
        EXPECT_FALSE(TRegIniFile(ProductKey()).ValueExists(kSection, "PaperID"));   // nothing stored
    }
    TNewDlg dlg;
    dlg.reject();   // Escape and the window's close button
    EXPECT_EQ(dlg.result(), 2);

    TNewDlg dbl;
    SetCurrentItem(dbl.TreeView, TopLevelItem(dbl.TreeView, 0));
    emit dbl.TreeView->doubleClicked(TopLevelItem(dbl.TreeView, 0));
    EXPECT_EQ(dbl.result(), 0);   // OK is disabled on a group node
    // On a paper leaf, a double-click acts like OK and accepts.
    SetCurrentItem(dbl.TreeView, TopLevelItem(dbl.TreeView, 0)->child(0)->child(0));
    emit dbl.TreeView->doubleClicked(CurrentItem(dbl.TreeView));
    EXPECT_EQ(dbl.result(), 1);
}

// The editor hook gets the dialog as owner and a fresh paper holding these defaults. Returning 2
// leaves the catalogue untouched; returning 1 adds the paper, refills the tree and selects it.
TEST_F(NewDlgTest, AddUserPaperAndDeleteIt)
{
    TNewDlg dlg;
    const size_t before = PaperCatalogue().size();

    int editorCalls = 0;
    SetPaperEditor([&](QWidget* owner, PaperType* p) {
        ++editorCalls;
        EXPECT_EQ(owner, &dlg);
        EXPECT_EQ(p->Name, "Customize Paper Style");
        EXPECT_EQ(p->Manufacturer, "User Customize");
        EXPECT_EQ(p->Classification, "User Customize");
        EXPECT_EQ(p->PaperWidth, 2100);
        EXPECT_EQ(p->PaperLength, 2970);
        EXPECT_EQ(p->ShapeWidth, 1150);
        EXPECT_EQ(p->CoreWidth, 440);
        EXPECT_EQ(p->ShapeCount, 1);
        EXPECT_EQ(p->Shapes.at(0), (PaperShape{1, 40, 50}));
        EXPECT_EQ(p->UserDefined, 1);
        return 2;
    });
    dlg.AddPaperTypeBtn->click();
    EXPECT_EQ(editorCalls, 1);
    EXPECT_EQ(PaperCatalogue().size(), before);   // cancelled in the editor

    SetPaperEditor([](QWidget*, PaperType* p) {
        p->Name = "My sheet";
        return 1;
    });
    dlg.AddPaperTypeBtn->click();
    ASSERT_EQ(PaperCatalogue().size(), before + 1);
    // The new paper is appended at the end of the catalogue.
    PaperType* mine = PaperCatalogue().back();
    const TGUID mineId = mine->ID;
    EXPECT_TRUE(TreeText(dlg).contains("User Customize{User Customize{My sheet}}"));
    ASSERT_TRUE(CurrentItem(dlg.TreeView));
    EXPECT_EQ(CurrentItem(dlg.TreeView)->text(0), "My sheet");
    EXPECT_EQ(dlg.PaperID, mineId);
    EXPECT_TRUE(dlg.DeletePaperTypeBtn->isEnabled());

    answer = IDNO;
    dlg.DeletePaperTypeBtn->click();
    // A declined question leaves the paper in place; the box uses the dialog title as caption and
    // asks yes/no.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Are you sure to delete this Paper type information!?");
    EXPECT_EQ(boxes[0].caption, dlg.windowTitle());
    EXPECT_EQ(boxes[0].flags & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(PaperCatalogue().size(), before + 1);

    // With IDYES the paper leaves the catalogue and the tree; nothing is selected afterwards, so
    // OK is disabled.
    answer = IDYES;
    dlg.DeletePaperTypeBtn->click();
    EXPECT_EQ(PaperCatalogue().size(), before);
    EXPECT_EQ(FindPaperType(mineId), nullptr);
    EXPECT_FALSE(TreeText(dlg).contains("User Customize"));
    EXPECT_FALSE(dlg.OKBtn->isEnabled());
}

TEST_F(NewDlgTest, WithoutAnEditorAddTakesTheNewPaperAsItIs)
{
    // Relies on no paper editor being installed in this process.
    TNewDlg dlg;
    dlg.AddPaperTypeBtn->click();
    EXPECT_TRUE(TreeText(dlg).contains("User Customize{User Customize{Customize Paper Style}}"));
    EXPECT_TRUE(dlg.DeletePaperTypeBtn->isEnabled());
    // Edit without an editor changes nothing.
    const QString tree = TreeText(dlg);
    dlg.EditPaperTypeBtn->click();
    EXPECT_EQ(TreeText(dlg), tree);
}

TEST_F(NewDlgTest, ShippedPaperIsNeverDeleted)
{
    // A shipped paper is stored as the choice so that it is current when the dialog opens.
    store("PaperID", GUIDToString(paper("Zeta disc")->ID));
    TNewDlg dlg;
    ASSERT_EQ(dlg.PaperID, paper("Zeta disc")->ID);
    EXPECT_FALSE(dlg.DeletePaperTypeBtn->isEnabled());
    answer = IDYES;
    // Calling the handler directly with IDYES still deletes nothing: the guard is in the handler,
    // not only in the button state.
    dlg.DeletePaperTypeBtnClick();   // even when reached some other way
    EXPECT_NE(paper("Zeta disc"), nullptr);
    // Five is the fixture's count of papers.
    EXPECT_EQ(PaperCatalogue().size(), 5u);
}

TEST_F(NewDlgTest, EditRefillsTheTreeKeepingTheSelection)
{
    // The last argument marks the paper as user-defined, so it can be edited and deleted.
    add("Zebra", "Insert", "user insert", "", true);
    store("PaperID", GUIDToString(paper("user insert")->ID));
    // The editor renames the maker to one that sorts first, so the refilled tree puts it at the
    // top while the selection follows the paper.
    SetPaperEditor([](QWidget*, PaperType* p) {
        p->Manufacturer = "Aardvark";
        return 1;
    });
    TNewDlg dlg;
    dlg.EditPaperTypeBtn->click();
    EXPECT_EQ(TopLevelItem(dlg.TreeView, 0)->text(0), "Aardvark");
    ASSERT_TRUE(CurrentItem(dlg.TreeView));
    EXPECT_EQ(CurrentItem(dlg.TreeView)->text(0), "user insert");
}

// The tree asks for each kind's icon once a fill, and every node of a kind shows that one icon:
// a large catalogue costs no picture per paper.
TEST_F(NewDlgTest, EveryNodeOfAKindSharesOneIcon)
{
    // Counts the requests for each icon index and records each icon's cache key, so shared icons
    // can be told from copies.
    std::map<int, int> asked;
    std::map<int, qint64> keys;
    auto images = [&](int index) {
        ++asked[index];
        QPixmap pm(16, 16);
        pm.fill(QColor::fromHsv(index * 20, 200, 200));
        const QIcon icon(pm);
        keys[index] = icon.cacheKey();
        return icon;
    };
    // The second constructor argument supplies icons by index in place of the dialog's own.
    TNewDlg dlg(nullptr, images);
    EXPECT_EQ(asked, (std::map<int, int>{{0, 1}, {1, 1}, {13, 1}}));
    int papers = 0;
    for (const Node& node : AllNodes(dlg.TreeView)) {
        const int marker = dlg.NodeMarker(node);
        // Marker 254 nodes must show icon 13, marker 255 nodes icon 1, and paper leaves (marker 0)
        // icon 0.
        const int index = marker == 254 ? 13 : marker == 255 ? 1 : 0;
        EXPECT_EQ(node.icon(0).cacheKey(), keys[index]) << node.text(0).toStdString();
        papers += marker == 0;
    }
    EXPECT_EQ(papers, 5);
    // After regrouping, the counts must be unchanged, so a refill asks for no new icons.
    dlg.CBtn->click(); // the other grouping shows the same icons
    EXPECT_EQ(asked, (std::map<int, int>{{0, 1}, {1, 1}, {13, 1}}));
}

TEST_F(NewDlgTest, PaintsTheSampleOfTheSelectedPaper)
{
    TNewDlg dlg;
    dlg.show();
    // grab() renders the shown widget, so the pixels are the painted sample of the first paper.
    const QImage img = dlg.PaintBox->grab().toImage();
    ASSERT_FALSE(img.isNull());
    // Centre of the sheet drawing, and the border on its left edge.
    const int w = dlg.PaintBox->width(), h = dlg.PaintBox->height();
    EXPECT_EQ(img.pixelColor(w / 2, h / 2), QColor(252, 252, 252));
    const int left = (w - 100) / 2;   // A4 at n = 21 is 100 pixels wide
    EXPECT_EQ(img.pixelColor(left, h / 2), QColor(0, 0, 0));
}

TEST_F(NewDlgTest, FormLayout)
{
    TNewDlg dlg;
    // The English layout keeps this fixed size, and every named control must lie wholly inside it.
    EXPECT_EQ(dlg.size(), QSize(494, 429));
    EXPECT_EQ(dlg.windowTitle(), "Korvane - New");
    for (const char* name : {"TreeView", "Label1", "Label2", "MBtn", "CBtn", "GroupBox1", "PaintBox",
                             "StaticText1", "InfoLabel", "FullPageChk", "StartupChk", "OKBtn",
                             "CancelBtn", "OpenBtn", "AddPaperTypeBtn", "DeletePaperTypeBtn",
                             "EditPaperTypeBtn"}) {
        QWidget* w = dlg.findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(QRect(0, 0, 494, 429).contains(w->geometry())) << name;
    }
    EXPECT_TRUE(dlg.OKBtn->isDefault());
    EXPECT_TRUE(dlg.InfoLabel->isReadOnly());
}

// A name longer than the tree shows whole: the tree and the dialog grow, the right column moves
// over, and nothing needs scrolling sideways. One longer than the screen has room for is cut
// in the middle, so that its model number at the end still shows.
TEST_F(NewDlgTest, LongPaperNamesShowWhole)
{
    // A name too wide for the default tree width, but narrow enough to fit on the screen.
    const char* name = "A rather long name of a label sheet L7676";
    add("Avery", "CD/DVD label", name);
    {
        TNewDlg dlg;
        dlg.show();
        QCoreApplication::processEvents();
        const QModelIndex node = dlg.FindPaperNode(paper(name)->ID);
        ASSERT_TRUE(node.isValid());
        const QRect text = dlg.TreeView->visualRect(node);
        // The node's rectangle is at least as wide as the full text, and it ends inside the
        // viewport.
        EXPECT_GE(text.width(), dlg.TreeView->fontMetrics().horizontalAdvance(QString::fromLatin1(name)));
        EXPECT_LE(text.right(), dlg.TreeView->viewport()->width());
        EXPECT_EQ(dlg.TreeView->horizontalScrollBar()->maximum(), 0);
        EXPECT_GT(dlg.width(), 494);
        EXPECT_GT(dlg.GroupBox1->x(), dlg.TreeView->geometry().right());
        EXPECT_LE(dlg.OpenBtn->geometry().right(), dlg.width());
    }
    // Sixty repeats of "Sheet " plus the model number make 365 characters, more than any screen
    // has room for.
    const QString huge = QStringLiteral("Sheet ").repeated(60) + QStringLiteral("L6015");
    add("Avery", "CD/DVD label", huge.toLatin1().constData());
    TNewDlg dlg;
    dlg.show();
    QCoreApplication::processEvents();
    EXPECT_LE(dlg.width(), dlg.screen()->availableGeometry().width());
    EXPECT_EQ(dlg.TreeView->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(dlg.TreeView->textElideMode(), Qt::ElideMiddle);
    const QModelIndex node = dlg.FindPaperNode(paper(huge.toLatin1().constData())->ID);
    ASSERT_TRUE(node.isValid());
    const QRect text = dlg.TreeView->visualRect(node);
    // The name is elided to the node's width, and the model number at its end must survive.
    const QString shown = dlg.TreeView->fontMetrics().elidedText(huge, Qt::ElideMiddle, text.width() - 24);
    EXPECT_TRUE(shown.endsWith(QLatin1String("L6015"))) << shown.toStdString();
}

// German captions are longer than the English ones: controls grow, and the right column moves
// over rather than let any control cover another.
TEST_F(NewDlgTest, GermanCaptionsNeitherOverlapNorGetCut)
{
    // The guard loads the German translations for as long as it lives, so the dialog is built with
    // German captions.
    const testsupport::GermanLanguage german;
    ASSERT_TRUE(german.Loaded());
    TNewDlg dlg;
    EXPECT_EQ(dlg.DeletePaperTypeBtn->text(), QString::fromUtf8("&Löschen"));
    QList<QWidget*> controls;
    // Only direct child widgets are compared; top-level windows are left out.
    for (QObject* o : dlg.children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            controls << w;
    for (int i = 0; i < controls.size(); ++i) {
        const QWidget* a = controls[i];
        EXPECT_TRUE(dlg.rect().contains(a->geometry())) << a->objectName().toStdString();
        if (auto* b = qobject_cast<const QAbstractButton*>(a))
            testsupport::ExpectCaptionFits(b);
        // Every pair is checked once, so no two controls may intersect at all.
        for (int j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(a->geometry().intersects(controls[j]->geometry()))
                << a->objectName().toStdString() << " / " << controls[j]->objectName().toStdString();
    }
}

namespace {

// The dialog over a catalogue read from a program folder of its own: what it adds and deletes
// reaches the paper files when the user accepts it.
class NewDlgStoreTest : public ::testing::Test {
protected:
    // In the parent process each run gets a fresh, numbered program folder holding one shipped
    // paper in Paper/maker.def. A death-test child finds kSharedProgram set and reuses the
    // parent's folder and data home, so what it writes lands where the parent reads afterwards.
    void SetUp() override
    {
        // A run killed in a child process finds its folder through the environment.
        const QByteArray shared = qgetenv(kSharedProgram);
        if (shared.isEmpty()) {
            dir = papertest::MakeProgramDir(QStringLiteral("new-store-%1").arg(++counter));
            auto shipped = papertest::Paper(1, 2, 0);
            testsupport::writeFile(dir + "/Paper/maker.def", papertest::DefFile({shipped.get()}));
        } else {
            dir = QString::fromLocal8Bit(shared);
            qputenv("KORVANE_PROGRAM_DIR", shared);
            qputenv("XDG_DATA_HOME", qgetenv(kSharedData));
        }
    }
    // Clears the editor hook so it does not reach later tests.
    void TearDown() override { SetPaperEditor(nullptr); }
    // Reads the user paper file from disk each time, so a test sees what was written rather than
    // the in-memory catalogue.
    static std::vector<std::unique_ptr<PaperType>> stored()
    {
        std::vector<std::unique_ptr<PaperType>> papers;
        ReadPaperDefinitionFile(UserPaperFolder() + "user.def", papers);
        return papers;
    }
    static constexpr const char* kSharedProgram = "KORVANE_TEST_SHARED_PROGRAM";
    static constexpr const char* kSharedData = "KORVANE_TEST_SHARED_DATA";
    // Shared across runs so that each SetUp makes a folder with a new name.
    static inline int counter = 0;
    QString dir;
};

} // namespace

// The recorder answers IDYES, so the delete question is accepted.
TEST_F(NewDlgStoreTest, AddedAndDeletedPapersAreStoredAtOnce)
{
    papertest::CatalogueGuard guard;
    testsupport::MessageRecorder messages(IDYES);
    ASSERT_TRUE(LoadPaperCatalogue());
    SetPaperEditor([](QWidget*, PaperType* p) {
        p->Name = "Mine";
        return 1;
    });
    TNewDlg dlg;
    dlg.AddPaperTypeBtn->click();
    // The user file already holds the paper right after Add, before any OK.
    auto papers = stored();
    ASSERT_EQ(papers.size(), 1u);
    EXPECT_EQ(papers[0]->Name, "Mine");
    EXPECT_EQ(papers[0]->ID, dlg.PaperID);

    dlg.DeletePaperTypeBtn->click();
    // Deleting the only user paper removes the file rather than leaving an empty one.
    EXPECT_FALSE(QFileInfo::exists(UserPaperFolder() + "user.def"));
    EXPECT_EQ(messages.texts.size(), 1); // the question only
}

// A paper that cannot be stored is not added, and the user is told why: a document made on it
// would name a paper the next start does not have.
TEST_F(NewDlgStoreTest, APaperThatCannotBeStoredIsNotAdded)
{
    papertest::CatalogueGuard guard;
    testsupport::MessageRecorder messages;
    ASSERT_TRUE(LoadPaperCatalogue());
    const size_t before = PaperCatalogue().size();
    TNewDlg dlg;
    {
        // While the lock is held the user paper folder cannot be written, so storing the new paper
        // fails.
        testsupport::FolderLock lock(papertest::UserPapers());
        ASSERT_TRUE(lock.Ok());
        dlg.AddPaperTypeBtn->click();
    }
    EXPECT_EQ(PaperCatalogue().size(), before);
    ASSERT_EQ(messages.texts.size(), 1);
    // The message is the not-saved text, the file path and the not-added text, joined by newlines.
    EXPECT_TRUE(messages.texts[0].startsWith(BuiltinString(PapersNotSavedString) + "\n"));
    EXPECT_TRUE(messages.texts[0].contains(UserPaperFolder() + "user.def"));
    EXPECT_TRUE(messages.texts[0].endsWith("\n" + BuiltinString(PaperNotAddedString)));
    EXPECT_FALSE(TreeText(dlg).contains("User Customize"));
    EXPECT_FALSE(QFileInfo::exists(UserPaperFolder() + "user.def"));
}

// The program killed right after the user added a paper: the paper is there at the next start.
TEST_F(NewDlgStoreTest, APaperAddedSurvivesAKill)
{
    // With the threadsafe style gtest re-runs this binary for the child, which runs SetUp again;
    // the variables set next make that child reuse this run's folder.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    qputenv(kSharedProgram, dir.toLocal8Bit());
    qputenv(kSharedData, qgetenv("XDG_DATA_HOME"));
    EXPECT_EXIT(
        {
            testsupport::MessageRecorder quiet;
            if (!LoadPaperCatalogue())
                std::_Exit(3);
            SetPaperEditor([](QWidget*, PaperType* p) {
                p->Name = "Made before the kill";
                return 1;
            });
            TNewDlg dlg;
            dlg.AddPaperTypeBtn->click();
            ::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // Unset so that later SetUp calls make folders of their own.
    qunsetenv(kSharedProgram);
    qunsetenv(kSharedData);
    papertest::CatalogueGuard guard;
    testsupport::MessageRecorder messages;
    ASSERT_TRUE(LoadPaperCatalogue());
    // An empty message list means the catalogue loaded without complaints.
    EXPECT_TRUE(messages.texts.isEmpty());
    const auto it = std::find_if(PaperCatalogue().begin(), PaperCatalogue().end(),
                                 [](const PaperType* p) { return p->Name == "Made before the kill"; });
    ASSERT_NE(it, PaperCatalogue().end());
    // The surviving paper is still marked as user-defined.
    EXPECT_NE((*it)->UserDefined, 0);
}
