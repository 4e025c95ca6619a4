/*
 * Implements a graphics-library tile: a square control that holds a 16-bit thumbnail of a picture
 * file, draws a highlight frame, and starts a drag that hands the tile itself to a drop target.
 * LoadFromFile builds the thumbnail through MakeThumbnail, which decodes JPEG files at a reduced
 * libjpeg scale and other formats in full, then shrinks the result with Reduce. SetThumbnail
 * stores the thumbnail with its file name, and UpdateThumbRect fits it, centred, inside the tile
 * less BoardSize on each side, where Paint stretches it. A press followed by a move beyond the
 * start distance starts a QDrag carrying TControlDragData, which FromDrag turns back into the
 * tile.
 */
#include "document/graphics_library_object.h"

#include "document/rounding.h"
#include "imageformats/picture_formats.h"
#include "platform/cursors.h"
#include "platform/file_utils.h"
#include "platform/nested_loop.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// A JPEG file larger than this is not read for a thumbnail; no label background comes near it.
constexpr qint64 MaxJpegFileSize = qint64(256) << 20;

QByteArray ReadWholeFile(const QString& path)
{
    // The folder may hold a FIFO or a device under a picture's name: only a plain file is read.
    QFile f;
    QString error;
    if (!OpenPlainFile(f, path, &error))
        throw EInvalidGraphic(QStringLiteral("Cannot open file \"%1\". %2").arg(path, error));
    // Only the JPEG path calls this reader, so the size cap applies to JPEG files alone.
    if (f.size() > MaxJpegFileSize)
        throw EInvalidGraphic(SOutOfResources);
    QByteArray data = f.readAll();
    // The device's error is checked after readAll, so a failed read throws instead of passing a
    // partial file to the decoder.
    if (f.error() != QFileDevice::NoError)
        throw EInvalidGraphic(QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString()));
    return data;
}

// The picture reduced to size (averaging the pixels it drops) on white, as a 16-bit image.
QImage Reduce(const QImage& picture, const QSize& size)
{
    QImage work(size, QImage::Format_RGB32);
    if (work.isNull())
        throw EInvalidGraphic(SOutOfResources);
    // The white fill shows through any transparent pixels, because drawImage blends the picture
    // onto it.
    work.fill(Qt::white);
    QPainter p(&work);
    if (picture.size() == size)
        p.drawImage(0, 0, picture);
    else
        p.drawImage(0, 0, picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    p.end();
    return work.convertToFormat(QImage::Format_RGB16);
}

// The class registered for the file's extension; the registry may be read from any thread.
QString RegisteredClass(const QString& path)
{
    const QString ext = QFileInfo(path).suffix();
    QString cls;
    if (ext.isEmpty())
        return cls;
    // A later matching format overrides an earlier one, so the last registered class wins; no
    // match leaves the result empty.
    for (const TFileFormat& f : TPicture::FileFormats())
        if (f.Extension.compare(ext, Qt::CaseInsensitive) == 0)
            cls = f.ClassName;
    return cls;
}

} // namespace

CGraphicsLibraryObject::CGraphicsLibraryObject(TControlHost* owner)
    : TGraphicControl(owner), Thumbnail(std::make_unique<TBitmap>())
{
    Thumbnail->SetPixelFormat(pf16bit);
    SetTileSize(65);
    BoardSize = 2;
    // SetTileSize ran before BoardSize was set, so the rectangle is taken again with the final
    // border: a 65-pixel tile gives 61 by 61 at (2,2).
    ThumbRect = {BoardSize, BoardSize, width() - 2 * BoardSize, height() - 2 * BoardSize};
    // The readers of the other formats register themselves with the picture class.
    FakeInitPictureFormatsLib();
}

CGraphicsLibraryObject::~CGraphicsLibraryObject() = default;

void CGraphicsLibraryObject::SetBoardSize(int value)
{
    BoardSize = value;
    UpdateThumbRect();
    update();
}

void CGraphicsLibraryObject::SetTileSize(int n)
{
    resize(n, n);
    UpdateThumbRect();
    update();
}

QSize CGraphicsLibraryObject::ThumbnailSize(int width, int height, int tileWidth, int tileHeight)
{
    tileWidth = std::max(1, tileWidth);
    tileHeight = std::max(1, tileHeight);
    // A picture no larger than twice the tile on both sides keeps its size, and UpdateThumbRect
    // scales it for display; a larger picture is divided by the smallest k from 4 up that brings
    // either side within the tile.
    if (height <= 2 * tileHeight && width <= 2 * tileWidth)
        return QSize(width, height);
    // Example: 1000x600 in a 65 tile. At k=9 both sides, 111 and 67, are still over 65; at k=10
    // the height is 60, so the loop stops and the result is 100x60.
    int k = 4;
    while (RoundValue(double(width) / k) > tileWidth && RoundValue(double(height) / k) > tileHeight)
        ++k;
    // A readable picture always keeps a visible thumbnail, however thin it is.
    return QSize(std::max(1, RoundValue(double(width) / k)), std::max(1, RoundValue(double(height) / k)));
}

TJPEGScale CGraphicsLibraryObject::ThumbnailJpegScale(const QSize& full, const QSize& thumb)
{
    // Takes the smallest scale whose decoded size still covers the thumbnail on both sides, so
    // Reduce only shrinks. Example: 1000x600 to 100x60 gives 125x75 at an eighth, so jsEighth.
    static const struct { TJPEGScale scale; int denom; } scales[] = {{jsEighth, 8}, {jsQuarter, 4}, {jsHalf, 2}};
    for (const auto& s : scales) {
        // libjpeg rounds the scaled size up.
        const int w = (full.width() + s.denom - 1) / s.denom;
        const int h = (full.height() + s.denom - 1) / s.denom;
        if (w >= thumb.width() && h >= thumb.height())
            return s.scale;
    }
    return jsFullSize;
}

QImage CGraphicsLibraryObject::MakeThumbnail(const QString& path, int tileWidth, int tileHeight)
{
    if (RegisteredClass(path) == QLatin1String("TJPEGImage")) {
        // Large JPEG pictures are decoded at a reduced scale: the full picture is never built.
        const QByteArray data = ReadWholeFile(path);
        const QSize full = TJPEGImage::ReadSize(data);
        // An unreadable header gives an empty size and a null image, which SetThumbnail treats as
        // no file.
        if (full.isEmpty())
            return QImage();
        const QSize size = ThumbnailSize(full.width(), full.height(), tileWidth, tileHeight);
        return Reduce(TJPEGImage::Decode(data, ThumbnailJpegScale(full, size)), size);
    }
    TPicture picture;
    picture.LoadFromFile(path);
    if (picture.Empty() || picture.Width() <= 0 || picture.Height() <= 0)
        return QImage();
    const QSize size = ThumbnailSize(picture.Width(), picture.Height(), tileWidth, tileHeight);
    return Reduce(picture.Graphic()->ToImage(), size);
}

void CGraphicsLibraryObject::LoadFromFile(const QString& path)
{
    QImage thumbnail;
    try {
        // The tile's current width and height are the bounds the thumbnail is reduced against.
        thumbnail = MakeThumbnail(path, width(), height());
    } catch (const std::exception&) {
        // An unreadable file keeps the tile as it was; the panel drops tiles without a file.
        return;
    }
    SetThumbnail(thumbnail, path);
}

void CGraphicsLibraryObject::SetThumbnail(const QImage& thumbnail, const QString& path)
{
    // A null thumbnail clears FileName, so a drop of this tile is ignored, while the earlier
    // bitmap stays drawn.
    if (thumbnail.isNull()) {
        FileName.clear();
        return;
    }
    // Converted again for callers whose image does not come from Reduce, since the bitmap is held
    // at 16 bits.
    Thumbnail->SetImage(thumbnail.convertToFormat(QImage::Format_RGB16));
    FileName = path;
    setToolTip(QFileInfo(path).fileName());
    UpdateThumbRect();
    update();
}

void CGraphicsLibraryObject::UpdateThumbRect()
{
    if (!Thumbnail || Thumbnail->Empty())
        return;
    const int aw = width() - 2 * BoardSize;
    const int ah = height() - 2 * BoardSize;
    const int tw = Thumbnail->Width();
    const int th = Thumbnail->Height();
    int w = tw, h = th;
    // An oversize thumbnail shrinks by whole percentages until its longer side fits the room on
    // that axis, and is then centred.
    if (tw > aw || th > ah) {
        const int longer = tw >= th ? tw : th;
        const int available = tw >= th ? aw : ah;
        // The first size tried is 98 percent, and the loop stops at 2 percent. Example: 100x60 in
        // 61 by 61 room; p falls to 61, giving 61x37 at (2,14).
        int p = 99;
        do {
            --p;
        } while (p > 2 && RoundValue(longer * p * 0.01) > available);
        w = RoundValue(tw * p * 0.01);
        h = RoundValue(th * p * 0.01);
    }
    ThumbRect = {RoundValue((aw - w) * 0.5) + BoardSize, RoundValue((ah - h) * 0.5) + BoardSize, w, h};
}

void CGraphicsLibraryObject::MouseMove(Qt::KeyboardModifiers, int, int)
{
    if (TControlHost* host = Host()) {
        for (TGraphicControl* control : host->Controls()) {
            auto* other = qobject_cast<CGraphicsLibraryObject*>(control);
            // Moving over this tile clears every other highlighted tile of the same host, so only
            // this one stays highlighted.
            if (other && other != this && other->Highlighted) {
                other->Highlighted = false;
                other->update();
            }
        }
    }
    if (!Highlighted) {
        Highlighted = true;
        update();
    }
}

void CGraphicsLibraryObject::Paint(TCanvas& canvas)
{
    const TRect area = Bounds(ThumbRect.Left, ThumbRect.Top, ThumbRect.Width, ThumbRect.Height);
    if (Thumbnail && !Thumbnail->Empty()) {
        canvas.StretchDraw(area, Thumbnail.get());
    } else {
        const TColor old = canvas.Brush.Color;
        // Without a picture the thumbnail area is filled black, and the brush colour is put back
        // afterwards.
        canvas.Brush.Color = clBlack;
        canvas.FillRect(area);
        canvas.Brush.Color = old;
    }
    if (Highlighted) {
        const TBrushStyle old = canvas.Brush.Style;
        // A clear brush lets the frame outline the whole tile without painting over the thumbnail.
        canvas.Brush.Style = bsClear;
        canvas.Pen.Color = clBlue;
        canvas.Rectangle(0, 0, width(), height());
        canvas.Brush.Style = old;
    }
}

void CGraphicsLibraryObject::PaintControl(QPainter& painter)
{
    TCanvas canvas(&painter);
    Paint(canvas);
}

void CGraphicsLibraryObject::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    MouseMove(event->modifiers(), pos.x(), pos.y());
    // The drag starts once the left button has moved the start distance from the press; m_pressed
    // is cleared first, so later moves of the same press start no second drag.
    if (m_pressed && (event->buttons() & Qt::LeftButton)
        && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_pressed = false;
        StartDrag();
    }
}

void CGraphicsLibraryObject::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = event->position().toPoint();
    }
    // The tile keeps the press: passed on, it would reach the bar holding the library, whose
    // move loop takes the mouse before the tile's drag can start.
    event->accept();
}

void CGraphicsLibraryObject::mouseReleaseEvent(QMouseEvent*)
{
    m_pressed = false;
}

void CGraphicsLibraryObject::StartDrag()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(new TControlDragData(this));
    if (Thumbnail && !Thumbnail->Empty() && ThumbRect.Width > 0 && ThumbRect.Height > 0) {
        // The drag image is the thumbnail at its on-screen size, held at its centre.
        const QImage img = Thumbnail->ToImage().scaled(ThumbRect.Width, ThumbRect.Height);
        drag->setPixmap(QPixmap::fromImage(img));
        drag->setHotSpot(QPoint(img.width() / 2, img.height() / 2));
    }
    UseScreenDragCursors(drag);
    // This object lives across exec, holding a description of the loop and QDrag::cancel as its
    // stop action.
    const TNestedLoop running("a drag of a graphics library tile", [] { QDrag::cancel(); });
    drag->exec(Qt::CopyAction);
}

CGraphicsLibraryObject* CGraphicsLibraryObject::FromDrag(const QMimeData* data)
{
    const auto* drag = qobject_cast<const TControlDragData*>(data);
    // A source that has gone since the drag began reads as null and is refused.
    if (!drag || !drag->Source)
        return nullptr;
    // Drag sources are told apart by class name, without case.
    if (drag->SourceClassName().compare(QStringLiteral("CGraphicsLibraryObject"), Qt::CaseInsensitive) != 0)
        return nullptr;
    // The cast must also succeed, so a class that differs only in case still yields null.
    return qobject_cast<CGraphicsLibraryObject*>(drag->Source.data());
}

TControlDragData::TControlDragData(QObject* source) : Source(source)
{
    // The source's class name is stored under the control MIME type, and SourceClassName reads it
    // back from the data; a null source stores an empty value.
    setData(QString::fromLatin1(DragControlMimeType),
            source ? QByteArray(source->metaObject()->className()) : QByteArray());
}

QString TControlDragData::SourceClassName() const
{
    return QString::fromLatin1(data(QString::fromLatin1(DragControlMimeType)));
}
