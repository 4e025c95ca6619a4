// Graphics-library tiles dragged onto a document window: which drags the window takes, the
// picture object a drop makes, and a tile whose file went bad since the panel was filled.
#include "child_frame_test_support.h"

#include "document/graphics_library_object.h"
#include "document/picture_object.h"
#include "platform/picture.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QUrl>

namespace {

// Each test starts with a fresh directory holding a 400 x 200 bitmap and a tile loaded from that
// file, so every drag below carries a tile with a real file behind it.
class LibraryDropTest : public frametest::FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        dir = testsupport::freshDir(QStringLiteral("library-drops"));
        path = dir + QStringLiteral("/wide.bmp");
        // The picture is larger than a tile's thumbnail, so the drop tests can tell the full
        // picture from the thumbnail by its size.
        TBitmap bmp(400, 200, pf24bit);
        bmp.image().fill(QColor(0x20, 0x90, 0x60));
        bmp.SaveToFile(path);
        tile.LoadFromFile(path);
        // Every later check needs a loaded tile, so the test stops here if the tile did not take
        // the file.
        ASSERT_EQ(tile.FileName, path);
    }

    // Gathers the window's objects that cast to CImage, in the order Objects() returns them, and
    // skips every other kind of object.
    std::vector<CImage*> Images(const TChildFrame* f) const
    {
        std::vector<CImage*> images;
        for (CDesignObject* o : f->Objects())
            if (auto* image = qobject_cast<CImage*>(o))
                images.push_back(image);
        return images;
    }

    QString dir, path;
    CGraphicsLibraryObject tile;
};

} // namespace

TEST_F(LibraryDropTest, OnlyLibraryTilesAreTaken)
{
    TChildFrame* f = Make(1);
    QLabel button;
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(path)});
    TControlDragData fromTile(&tile), fromButton(&button);
    QMimeData forged;
    forged.setData(QString::fromLatin1(DragControlMimeType), "CGraphicsLibraryObject");

    // The forged data names the tile class in the private format, but no tile stands behind it;
    // only data built from a live tile may be taken.
    const struct { const char* what; const QMimeData* data; bool accepted; } cases[] = {
        {"tile", &fromTile, true},
        {"toolbar button", &fromButton, false},
        {"file from the folder tree", &files, false},
        {"private format without a tile", &forged, false},
        {"nothing", nullptr, false},
    };
    for (const auto& c : cases) {
        // The flag starts at the opposite of the expected answer, so a FormDragOver that never
        // sets it fails the check.
        bool accept = !c.accepted;
        f->FormDragOver(nullptr, c.data, 10, 10, accept);
        EXPECT_EQ(accept, c.accepted) << c.what;
    }

    // The same through the window's drag events.
    QDragEnterEvent enterTile(QPoint(20, 20), Qt::CopyAction, &fromTile, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f, &enterTile);
    EXPECT_TRUE(enterTile.isAccepted());
    QDragEnterEvent enterButton(QPoint(20, 20), Qt::CopyAction, &fromButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f, &enterButton);
    EXPECT_FALSE(enterButton.isAccepted());
}

TEST_F(LibraryDropTest, DropFillsThePaperAreaWithTheFullPictureWhereverItLands)
{
    for (bool fullPage : {false, true}) {
        TChildFrame* f = Make(fullPage ? 1 : 2, fullPage, 480, 520);
        // A tool is set before the drops, so the last check can show that a drop leaves it
        // unchanged.
        f->Tool = ToolRect;
        // The flag is cleared so that the later check shows it was the drops that marked the
        // window modified.
        f->SetModified(false);
        TControlDragData data(&tile);
        f->FormDragDrop(&tile, &data, 5, 5);
        // The second drop lands at the opposite corner, yet both objects must end up with the same
        // size and centre, so the drop point has no effect.
        f->FormDragDrop(&tile, &data, f->ClientWidth() - 5, f->ClientHeight() - 5);

        const std::vector<CImage*> images = Images(f);
        ASSERT_EQ(images.size(), 2u) << fullPage;
        for (CImage* image : images) {
            EXPECT_TRUE(image->Name().startsWith(QStringLiteral("CImage"))) << fullPage;
            EXPECT_TRUE(image->HasPicture);
            // The whole picture, not the tile's thumbnail.
            EXPECT_EQ(image->Image->Width(), 400);
            EXPECT_EQ(image->Image->Height(), 200);
            EXPECT_EQ(image->size(), QSize(2 * f->HalfWidth, 2 * f->HalfHeight)) << fullPage;
            // The object is centred on the paper: with PaperCentre.X 240 and a width of 200 its
            // left edge is 240 - 100 = 140.
            EXPECT_EQ(image->pos(), QPoint(f->PaperCentre.X - image->Width() / 2, f->PaperCentre.Y - image->Height() / 2))
                << fullPage;
            EXPECT_EQ(image->Zoom, f->ObjectZoom());
        }
        EXPECT_NE(images[0]->Name(), images[1]->Name());
        EXPECT_FALSE(images[0]->Selected);   // the later drop is selected alone
        EXPECT_TRUE(images[1]->Selected);
        EXPECT_TRUE(f->Modified);
        EXPECT_EQ(f->Tool, ToolRect);
    }
}

TEST_F(LibraryDropTest, DropEventsOnTheWindowNameEachObjectAfterThoseAlreadyThere)
{
    TChildFrame* f = Make(1);
    const QString text = dir + QStringLiteral("/notes.txt");
    // Opening the file for writing creates an empty file, which is later dropped as a file that is
    // not a picture.
    QFile(text).open(QIODevice::WriteOnly);
    TControlDragData fromTile(&tile);
    QMimeData picture, other;
    picture.setUrls({QUrl::fromLocalFile(path)});
    other.setUrls({QUrl::fromLocalFile(text)});

    // Tiles and files reach the window as the desktop delivers them: as drop events.
    const struct { const char* what; const QMimeData* data; const char* prefix; } drops[] = {
        {"first tile", &fromTile, "CImage_1"},
        {"second tile", &fromTile, "CImage_2"},
        {"picture file", &picture, "CImage_3"},
    };
    const auto dropOn = [&](const QMimeData* data) {
        QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(30, 30), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f, &drop);
    };
    // Each drop makes one more image, and its name has to begin with the next number, 1, 2 and
    // then 3, whichever way the picture arrived.
    for (const auto& d : drops) {
        dropOn(d.data);
        const std::vector<CImage*> images = Images(f);
        ASSERT_FALSE(images.empty()) << d.what;
        // The suffix starts with the count of objects including the new one, then the time.
        EXPECT_TRUE(images.back()->Name().startsWith(QString::fromLatin1(d.prefix))) << d.what << ": "
                                                                                   << images.back()->Name().toStdString();
        EXPECT_TRUE(images.back()->Selected) << d.what;
    }
    EXPECT_EQ(f->ObjectCount(), 3);

    // Anything else dropped goes on to the main window, untouched.
    link.drops.clear();
    // The window still accepts the drag enter for this file, because dropOn asserts it, but the
    // file itself goes on to the main window.
    dropOn(&other);
    ASSERT_EQ(link.drops.size(), 1u);
    EXPECT_EQ(link.drops[0], QStringList{text});
    EXPECT_EQ(f->ObjectCount(), 3);
}

TEST_F(LibraryDropTest, ATileWhoseFileWentBadMakesNoObject)
{
    TChildFrame* f = Make(1);
    f->SetModified(false);
    TControlDragData data(&tile);

    // The tile was loaded while the file was still good, so its thumbnail stays, but the file now
    // starts with BM and holds no readable picture.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("BM no longer a picture");
    file.close();
    f->FormDragDrop(&tile, &data, 10, 10);
    EXPECT_TRUE(Images(f).empty());
    // Each failed drop adds one entry to boxes and makes no object.
    EXPECT_EQ(boxes.size(), 1);

    // Removing the file tests the second failure, a file that is missing rather than damaged.
    ASSERT_TRUE(QFile::remove(path));
    f->FormDragDrop(&tile, &data, 10, 10);
    EXPECT_TRUE(Images(f).empty());
    EXPECT_EQ(boxes.size(), 2);
    // Neither failed drop made an object, so the window must still be unmodified.
    EXPECT_FALSE(f->Modified);
    EXPECT_FALSE(tile.Thumbnail->Empty());   // the tile keeps its thumbnail
}
