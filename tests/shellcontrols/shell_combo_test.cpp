// The combo boxes: the plain one's events, styles and extended interface; the image combo's
// drawing and sizing; the shell combo box: the places, the chain down to the selected folder,
// choosing an entry, a drop-down that always shows a row, and its links to a tree or a list.
#include "shellcontrols/image_combo.h"
#include "shellcontrols/shell_list.h"
#include "shellcontrols/shell_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>

namespace {

QStringList Entries(TNSShellCombo& combo)
{
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out << QString(combo.ImageComboItem(i)->Indent(), QLatin1Char('>')) + combo.itemText(i);
    return out;
}

// A tree and a combo linked to it, in a window that is shown.
struct TreeWithCombo {
    QWidget window;
    TNSShellTree* tree = new TNSShellTree(&window);
    TNSShellCombo combo{&window};
    TreeWithCombo()
    {
        combo.SetShellTree(tree);
        window.show();
        QApplication::processEvents();
    }
};

} // namespace

TEST(ShellComboTest, ListsThePlacesAndTheChainToTheFolder)
{
    const QString dir = testsupport::freshDir(QStringLiteral("combo/deep/er"));
    TNSShellCombo combo;
    // It fills itself once the event loop runs.
    QApplication::processEvents();
    ASSERT_GE(combo.count(), 4);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(Entries(combo).mid(0, 2), QStringList({QStringLiteral("Desktop"), QStringLiteral(">Home")}));
    EXPECT_TRUE(Entries(combo).contains(QStringLiteral(">>/")));   // the root drive below Computer

    combo.SelectedFolder.SetPathName(dir);
    const int current = combo.currentIndex();
    ASSERT_GT(current, 0);
    EXPECT_EQ(combo.itemText(current), QStringLiteral("er"));
    EXPECT_EQ(ShellGetPathFromIdList(combo.ItemIdList(current)), dir);
    EXPECT_EQ(combo.itemText(current - 1), QStringLiteral("deep"));
    EXPECT_EQ(combo.ImageComboItem(current)->Indent(), combo.ImageComboItem(current - 1)->Indent() + 1);

    combo.GoUp(1);
    EXPECT_EQ(combo.SelectedFolder.PathName(), QFileInfo(dir).path());
}

TEST(ShellComboTest, DropDownShowsAtLeastOneRow)
{
    QWidget window;
    TNSShellCombo combo(&window);
    window.show();
    const QRect screen = combo.screen()->geometry();
    window.move(0, screen.bottom() - 2);
    QApplication::processEvents();
    EXPECT_GE(combo.DropDownRows(), 1);
    window.move(0, screen.bottom() + 400);
    QApplication::processEvents();
    EXPECT_EQ(combo.DropDownRows(), 1);
    window.move(0, 0);
    QApplication::processEvents();
    EXPECT_GT(combo.DropDownRows(), 1);
}

TEST(ShellComboTest, FollowsALinkedTree)
{
    const QString dir = testsupport::freshDir(QStringLiteral("combo-tree"));
    TreeWithCombo linked;
    TNSShellTree* tree = linked.tree;
    TNSShellCombo& combo = linked.combo;
    tree->SetSelectedPathName(dir);
    QApplication::processEvents();
    EXPECT_EQ(ShellGetPathFromIdList(combo.ItemIdList(combo.currentIndex())), dir);
    // Choosing the desktop in the box moves the tree there.
    combo.setCurrentIndex(0);
    emit combo.activated(0);
    QApplication::processEvents();
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
}

// The closed box keeps its folder whatever key would scroll it (the extended interface), with
// Alt or Ctrl held too: only Down (and Alt+Down) and the wheel open the list.
TEST(ShellComboTest, TheClosedBoxKeepsItsFolderUnderTheScrollingKeys)
{
    const QString dir = testsupport::freshDir(QStringLiteral("combo-keys/inner"));
    QWidget window;
    TNSShellCombo combo(&window);
    window.show();
    QApplication::processEvents();
    combo.SelectedFolder.SetPathName(dir);
    combo.setFocus();
    QApplication::processEvents();
    const int index = combo.currentIndex();
    ASSERT_GT(index, 1);
    ASSERT_LT(index, combo.count() - 1);
    const struct {
        Qt::Key key;
        const char* name;
    } keys[] = {{Qt::Key_Up, "Up"},      {Qt::Key_PageUp, "PgUp"}, {Qt::Key_PageDown, "PgDn"},
                {Qt::Key_Home, "Home"},  {Qt::Key_End, "End"},     {Qt::Key_D, "D (Desktop)"},
                {Qt::Key_H, "H (Home)"}, {Qt::Key_I, "I"},         {Qt::Key_Down, "Down"}};
    const struct {
        Qt::KeyboardModifiers modifiers;
        const char* name;
    } held[] = {{Qt::NoModifier, ""}, {Qt::AltModifier, "Alt+"}, {Qt::ControlModifier, "Ctrl+"}};
    for (const auto& m : held)
        for (const auto& k : keys) {
            // Down and Alt+Down open the list.
            if (k.key == Qt::Key_Down && !(m.modifiers & Qt::ControlModifier))
                continue;
            SCOPED_TRACE(std::string(m.name) + k.name);
            QTest::keyClick(&combo, k.key, m.modifiers);
            QApplication::processEvents();
            EXPECT_EQ(combo.currentIndex(), index);
            EXPECT_EQ(combo.SelectedFolder.PathName(), dir);
            EXPECT_FALSE(combo.view()->isVisible());
        }
}

TEST(ShellComboTest, LinksBothWaysAndAFreedPartnerUnlinksItself)
{
    const QString dir = testsupport::freshDir(QStringLiteral("combo-partners/inner"));
    QWidget window;
    TNSShellCombo combo(&window);
    auto* tree = new TNSShellTree(&window);
    auto* list = new TNSShellList(&window);
    combo.SetShellTree(tree);
    EXPECT_EQ(tree->ShellCombo(), &combo);
    // One link at a time: a list is refused while the tree is linked, from either side.
    combo.SetShellList(list);
    EXPECT_EQ(combo.ShellList(), nullptr);
    list->SetShellCombo(&combo);
    EXPECT_EQ(list->ShellCombo(), nullptr);
    window.show();
    QApplication::processEvents();

    // The tree goes: the combo goes on alone.
    delete tree;
    EXPECT_EQ(combo.ShellTree(), nullptr);
    combo.SelectedFolder.SetPathName(dir);
    EXPECT_EQ(ShellGetPathFromIdList(combo.ItemIdList(combo.currentIndex())), dir);
    combo.GoUp(1);
    EXPECT_EQ(combo.SelectedFolder.PathName(), QFileInfo(dir).path());

    // Now the list, linked both ways; it goes too.
    combo.SetShellList(list);
    EXPECT_EQ(list->ShellCombo(), &combo);
    delete list;
    EXPECT_EQ(combo.ShellList(), nullptr);
    combo.SelectedFolder.SetPathName(dir);
    EXPECT_EQ(ShellGetPathFromIdList(combo.ItemIdList(combo.currentIndex())), dir);

    // The combo goes first: the tree hears of it.
    auto* other = new TNSShellTree(&window);
    {
        TNSShellCombo shortLived(&window);
        other->SetShellCombo(&shortLived);
        EXPECT_EQ(shortLived.ShellTree(), other);
    }
    EXPECT_EQ(other->ShellCombo(), nullptr);
    other->SetSelectedPathName(dir);
    QApplication::processEvents();
    EXPECT_EQ(other->GetSelectedPathName(), dir);
}

TEST(ShellComboTest, ARenameInTheTreeMovesTheCombo)
{
    const QString dir = testsupport::freshDir(QStringLiteral("combo-rename"));
    QDir().mkpath(dir + QStringLiteral("/before"));
    TreeWithCombo linked;
    TNSShellTree* tree = linked.tree;
    TNSShellCombo& combo = linked.combo;
    tree->SetSelectedPathName(dir + QStringLiteral("/before"));
    QApplication::processEvents();
    ASSERT_EQ(ShellGetPathFromIdList(combo.ItemIdList(combo.currentIndex())),
              dir + QStringLiteral("/before"));
    tree->setFocus();
    tree->StartEditing(tree->currentItem());
    auto* editor = tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("after"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(combo.SelectedFolder.PathName(), dir + QStringLiteral("/after"));
    EXPECT_EQ(ShellGetPathFromIdList(combo.ItemIdList(combo.currentIndex())), dir + QStringLiteral("/after"));
}

TEST(ShellComboTest, FollowsALinkedListAndTheListFollowsIt)
{
    const QString dir = testsupport::freshDir(QStringLiteral("combo-list/inner/deeper"));
    const QString inner = QFileInfo(dir).path(), top = QFileInfo(inner).path();
    QWidget window;
    TNSShellCombo combo(&window);
    auto* list = new TNSShellList(&window);
    list->SetShellCombo(&combo);
    ASSERT_EQ(combo.ShellList(), list);
    window.show();
    QApplication::processEvents();
    auto shown = [&] { return ShellGetPathFromIdList(combo.ItemIdList(combo.currentIndex())); };
    // The list moves: the combo shows its folder.
    list->Folder.SetPathName(inner);
    QApplication::processEvents();
    EXPECT_EQ(shown(), inner);
    EXPECT_EQ(combo.SelectedFolder.PathName(), inner);
    // Up from the list goes through the combo.
    list->GoUp(1);
    QApplication::processEvents();
    EXPECT_EQ(list->Folder.PathName(), top);
    EXPECT_EQ(shown(), top);
    // A folder opened in the list moves both.
    list->Folder.SetPathName(inner);
    QApplication::processEvents();
    QListWidgetItem* deeper = nullptr;
    for (int i = 0; i < list->count(); ++i)
        if (TNSCustomShellList::DataOf(list->item(i))->PathName() == dir)
            deeper = list->item(i);
    ASSERT_NE(deeper, nullptr);
    list->OpenItem(deeper);
    QApplication::processEvents();
    EXPECT_EQ(list->Folder.PathName(), dir);
    EXPECT_EQ(shown(), dir);
    // A choice in the combo moves the list.
    combo.setCurrentIndex(0);
    emit combo.activated(0);
    QApplication::processEvents();
    EXPECT_EQ(list->Folder.IdList(), nullptr);
    EXPECT_GE(list->count(), 3); // Home, Computer, Trash
    // The combo goes: the list goes on alone.
    {
        TNSShellCombo shortLived(&window);
        list->SetShellCombo(&shortLived);
    }
    EXPECT_EQ(list->ShellCombo(), nullptr);
    list->Folder.SetPathName(inner);
    list->GoUp(1);
    EXPECT_EQ(list->Folder.PathName(), top);
}

TEST(ShellComboTest, SynchronizeRunsTheLinkedListsWaitingRefresh)
{
    const QString dir = testsupport::freshDir(QStringLiteral("combo-sync"));
    QWidget window;
    TNSShellCombo combo(&window);
    auto* list = new TNSShellList(&window);
    combo.SetShellList(list);
    window.show();
    list->Folder.SetPathName(dir);
    QApplication::processEvents();
    ASSERT_EQ(list->count(), 0);
    QFile(dir + QStringLiteral("/new.txt")).open(QIODevice::WriteOnly);
    // A change the list heard of waits for its delay; Synchronize runs it now.
    list->ChangeTimer()->start(60000);
    combo.Synchronize(false);
    EXPECT_EQ(list->count(), 0);
    combo.Synchronize(true);
    EXPECT_FALSE(list->ChangeTimer()->isActive());
    EXPECT_EQ(list->count(), 1);
}

TEST(ShellComboTest, AutofillClearedAfterCreationLeavesTheComboEmpty)
{
    QWidget window;
    TNSShellCombo combo(&window);
    combo.Options &= ~(1u << ptscoAutofill);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(combo.count(), 0);
    combo.FillItems();
    EXPECT_GE(combo.count(), 4);
    // Shown before the event loop ran: filled for its first paint.
    QWidget other;
    TNSShellCombo shown(&other);
    other.show();
    EXPECT_GE(shown.count(), 4);
}

TEST(ShellComboTest, TheShellComboDrawsItsOverlays)
{
    const QString dir = testsupport::freshDir(QStringLiteral("combo-overlay"));
    QDir().mkpath(dir + QStringLiteral("/real"));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/real"), dir + QStringLiteral("/linked")));
    TNSShellCombo combo;
    auto drawn = [&](int index) {
        QImage image(120, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        combo.PaintItem(&painter, index, QRect(0, 0, 120, 20), odComboBoxEdit);
        return image.copy(0, 0, 20, 20);
    };
    combo.SelectedFolder.SetPathName(dir + QStringLiteral("/linked"));
    ASSERT_GT(combo.currentIndex(), 0);
    EXPECT_EQ(combo.ImageComboItem(combo.currentIndex())->OverlayIndex(), 1);
    const QImage linked = drawn(combo.currentIndex());
    combo.SelectedFolder.SetPathName(dir + QStringLiteral("/real"));
    EXPECT_EQ(combo.ImageComboItem(combo.currentIndex())->OverlayIndex(), -1);
    EXPECT_NE(drawn(combo.currentIndex()), linked);
}

namespace {

QIcon Solid(const QColor& colour, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// The first column from the left that holds the colour, in a row of an image; -1 when none.
int FirstColumnOf(const QImage& image, int y, const QColor& colour)
{
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == colour)
            return x;
    return -1;
}

} // namespace

TEST(NSComboboxTest, TellsOfTheListClosingAndOfAChoiceMadeOrGivenUp)
{
    QWidget window;
    TNSCombobox combo(&window);
    combo.SetStyle(csDropDownList);
    combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QStringList events;
    combo.OnCloseUp = [&](QObject*) { events << QStringLiteral("close"); };
    combo.OnSelEndOk = [&](QObject*) { events << QStringLiteral("ok %1").arg(combo.currentIndex()); };
    combo.OnSelEndCancel = [&](QObject*) { events << QStringLiteral("cancel"); };
    window.show();
    QApplication::processEvents();
    // Given up: Escape.
    combo.showPopup();
    QApplication::processEvents();
    QTest::keyClick(combo.view(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(events, QStringList({QStringLiteral("close"), QStringLiteral("cancel")}));
    // Chosen: an item picked in the list.
    events.clear();
    combo.showPopup();
    QApplication::processEvents();
    combo.view()->setCurrentIndex(combo.model()->index(2, 0));
    QTest::keyClick(combo.view(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(events, QStringList({QStringLiteral("close"), QStringLiteral("ok 2")}));
    // Closing a list that is not open tells nothing.
    events.clear();
    combo.hidePopup();
    QApplication::processEvents();
    EXPECT_TRUE(events.isEmpty());
}

TEST(NSComboboxTest, EachItemsObjectGoesToDeleteItem)
{
    int objects[4] = {};
    QList<void*> deleted;
    {
        TNSCombobox combo;
        combo.OnDeleteItem = [&](QObject*, void* object) { deleted << object; };
        for (int& o : objects)
            combo.AddItemObject(QStringLiteral("item"), &o);
        combo.addItem(QStringLiteral("no object"));
        EXPECT_EQ(combo.ItemObject(1), &objects[1]);
        combo.removeItem(1);
        EXPECT_EQ(deleted, QList<void*>({&objects[1]}));
        EXPECT_EQ(combo.ItemObject(1), &objects[2]);
        combo.removeItem(1);
        combo.clear();
        EXPECT_EQ(deleted, QList<void*>({&objects[1], &objects[2], &objects[0], &objects[3]}));
        combo.AddItemObject(QStringLiteral("last"), &objects[0]);
    }
    // The box's end deletes what is left.
    EXPECT_EQ(deleted.size(), 5);
    EXPECT_EQ(deleted.last(), &objects[0]);
}

TEST(NSComboboxTest, ItemHeightChangesForTheOwnerDrawStylesOnly)
{
    TNSCombobox combo;
    combo.addItem(QStringLiteral("a"));
    const struct {
        TComboBoxStyle style;
        bool changes;
    } cases[] = {{csDropDown, false},
                 {csSimple, false},
                 {csDropDownList, false},
                 {csOwnerDrawFixed, true},
                 {csOwnerDrawVariable, true}};
    int height = 40;
    for (const auto& c : cases) {
        combo.SetStyle(c.style);
        const int before = combo.ItemHeight();
        combo.SetItemHeight2(++height);
        EXPECT_EQ(combo.ItemHeight() == height, c.changes) << c.style;
        if (c.changes) {
            EXPECT_EQ(combo.view()->sizeHintForRow(0), height) << c.style;
        } else {
            EXPECT_EQ(combo.ItemHeight(), before) << c.style;
        }
    }
    EXPECT_TRUE(TNSCombobox().isEditable()); // the drop-down style has an edit field
}

TEST(NSComboboxTest, TheExtendedInterfaceOpensWithDownOrTheWheelOnly)
{
    QWidget window;
    TNSImageCombo image(&window);
    TNSCombobox plain(&window);
    plain.SetStyle(csDropDownList);
    for (QComboBox* box : {static_cast<QComboBox*>(&image), static_cast<QComboBox*>(&plain)})
        for (const char* text : {"a", "b", "c"})
            box == &image ? (void)image.AddItem(QLatin1String(text), 0, -1)
                          : box->addItem(QLatin1String(text));
    plain.move(0, 40);
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(image.ExtendedUI());
    EXPECT_FALSE(plain.ExtendedUI());
    image.setFocus();
    image.setCurrentIndex(1);
    // F4 does nothing; a wheel notch opens the list and keeps the item.
    QTest::keyClick(&image, Qt::Key_F4);
    QApplication::processEvents();
    EXPECT_FALSE(image.view()->isVisible());
    QWheelEvent wheel(QPointF(5, 5), image.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&image, &wheel);
    QApplication::processEvents();
    EXPECT_TRUE(image.view()->isVisible());
    EXPECT_EQ(image.currentIndex(), 1);
    image.hidePopup();
    QApplication::processEvents();
    EXPECT_FALSE(image.view()->isVisible());
    // Down opens the list and keeps the item.
    QTest::keyClick(&image, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_TRUE(image.view()->isVisible());
    EXPECT_EQ(image.currentIndex(), 1);
    image.hidePopup();
    // Without it, Down moves to the next item and the wheel turns the items.
    plain.setFocus();
    plain.setCurrentIndex(0);
    QTest::keyClick(&plain, Qt::Key_Down);
    EXPECT_FALSE(plain.view()->isVisible());
    EXPECT_EQ(plain.currentIndex(), 1);
    QWheelEvent turn(QPointF(5, 5), plain.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plain, &turn);
    EXPECT_EQ(plain.currentIndex(), 2);
}

TEST(ImageComboTest, ItemsAreDrawnWithTheirImageOverlayAndIndent)
{
    TNSImageList images(16, 16);
    images.Add(Solid(Qt::red, 16));
    images.Add(Solid(Qt::blue, 16));
    images.SetOverlayImage(1, 1);
    TNSImageCombo combo;
    combo.SetImageList(&images);
    TNSImageComboItem* item = combo.AddItem(QStringLiteral("Caption"), 2, 0);
    auto draw = [&](TOwnerDrawState state) {
        QImage image(200, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        combo.PaintItem(&painter, 0, QRect(0, 0, 200, 20), state);
        return image;
    };
    // In the drop-down the indent steps in; in the box itself it does not.
    EXPECT_EQ(FirstColumnOf(draw(0), 10, Qt::red), 12 * 2 + 2);
    EXPECT_EQ(FirstColumnOf(draw(odComboBoxEdit), 10, Qt::red), 2);
    // The caption's own box, highlighted when selected.
    const QColor highlight = combo.palette().color(QPalette::Highlight);
    EXPECT_EQ(FirstColumnOf(draw(odSelected), 10, highlight), 12 * 2 + 2 + 16 + 4 - 1);
    EXPECT_EQ(FirstColumnOf(draw(0), 10, highlight), -1);
    // The overlay over the lower left of the image.
    EXPECT_EQ(FirstColumnOf(draw(odComboBoxEdit), 17, Qt::blue), -1);
    item->SetOverlayIndex(0);
    EXPECT_EQ(FirstColumnOf(draw(odComboBoxEdit), 17, Qt::blue), 2);
    EXPECT_EQ(draw(odComboBoxEdit).pixelColor(16, 3), QColor(Qt::red));
    // A handler draws instead, on the combo's canvas.
    combo.OnDrawItem = [&](QObject*, int index, const QRect& rect, TOwnerDrawState) {
        EXPECT_EQ(index, 0);
        combo.Canvas().Brush.Color = clLime;
        combo.Canvas().FillRect(TRect(rect.left(), rect.top(), rect.left() + 10, rect.bottom() + 1));
    };
    const QImage own = draw(0);
    EXPECT_EQ(own.pixelColor(5, 10), QColor(Qt::green));
    EXPECT_EQ(FirstColumnOf(own, 10, Qt::red), -1);
}

TEST(ImageComboTest, ItemHeightFollowsTheImagesAndTheFontAndAFreedListIsLetGo)
{
    TNSImageCombo combo;
    combo.AddItem(QStringLiteral("a"), 0, 0);
    const int text = QFontMetrics(combo.font()).height() + 2;
    EXPECT_EQ(combo.ItemHeight(), text);
    auto* big = new TNSImageList(40, 40);
    big->Add(Solid(Qt::red, 40));
    combo.SetImageList(big);
    EXPECT_EQ(combo.ItemHeight(), 40);
    EXPECT_EQ(combo.view()->sizeHintForRow(0), 40);
    QFont huge = combo.font();
    huge.setPixelSize(60);
    combo.setFont(huge);
    EXPECT_EQ(combo.ItemHeight(), QFontMetrics(huge).height() + 2);
    // Switched off: the height stays as it is.
    combo.SetAutoSizeHeight(false);
    combo.setFont(QFont());
    EXPECT_EQ(combo.ItemHeight(), QFontMetrics(huge).height() + 2);
    // The image list goes: the combo lets go of it and still draws.
    delete big;
    EXPECT_EQ(combo.ImageList(), nullptr);
    QImage image(100, 20, QImage::Format_RGB32);
    QPainter painter(&image);
    combo.PaintItem(&painter, 0, QRect(0, 0, 100, 20), 0);
}

TEST(ImageComboTest, TheBoxHasRoomForTheImageAndTheItem)
{
    TNSImageCombo plain, withImages;
    for (TNSImageCombo* combo : {&plain, &withImages})
        combo->AddItem(QStringLiteral("A caption"), 0, 0);
    TNSImageList images(40, 40);
    images.Add(Solid(Qt::red, 40));
    withImages.SetImageList(&images);
    EXPECT_GE(withImages.sizeHint().width(), plain.sizeHint().width() + 44);
    EXPECT_GE(withImages.sizeHint().height(), 40);
    EXPECT_GE(withImages.minimumSizeHint().height(), 40);
}
