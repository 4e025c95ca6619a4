#include "platform/scaled_picture_cache.h"

#include "platform/bitmap.h"
#include "platform/graphics.h"

#include <QPainter>
#include <QRegion>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <sys/mman.h>
#include <utility>

namespace {

// Every pixel of image opaque: it can be copied as it is, without blending.
bool AllOpaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(row, row + image.width(), [](QRgb p) { return qAlpha(p) == 255; }))
            return false;
    }
    return true;
}

// Giving a drawing's memory back to the system costs about 0.2 ms a megabyte (2 ms for a
// photograph shown at 25 %), handing it to a worker a few microseconds. A drawing of more than
// this many bytes gets memory mapped for it alone and is freed on a worker: from malloc's heap
// its space would be trimmed by the window's thread's next free next to it.
constexpr qsizetype ReleaseAsideBytes = qsizetype(256) << 10;

struct TMappedDrawing {
    void* Data;
    size_t Bytes;
};

void UnmapDrawing(void* info)
{
    const auto* block = static_cast<TMappedDrawing*>(info);
    munmap(block->Data, block->Bytes);
    delete block;
}

// A blank drawing of 32-bit pixels; a null image when memory is short.
QImage NewDrawing(QSize size, QImage::Format format)
{
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    const qsizetype bytes = bytesPerLine * size.height();
    if (bytes <= ReleaseAsideBytes)
        return QImage(size, format);
    void* data = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return QImage();
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), bytesPerLine, format, UnmapDrawing,
                  new TMappedDrawing{data, size_t(bytes)});
}

void ReleaseDrawing(QImage image)
{
    if (image.sizeInBytes() > ReleaseAsideBytes)
        QThreadPool::globalInstance()->start([image = std::move(image)]() mutable { image = QImage(); });
}

} // namespace

void TScaledPictureCache::Clear()
{
    m_graphic = nullptr;
    m_kept = QRect();
    ReleaseDrawing(std::exchange(m_image, QImage()));
}

void TScaledPictureCache::Paint(QPainter& painter, const TGraphic* graphic, QSize size, const QRect& exposed,
                                const QRect& view)
{
    const QRect whole(QPoint(0, 0), size);
    const QRect part = exposed & whole;
    if (!graphic || graphic->Empty() || part.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const bool sameDrawing = graphic == m_graphic && size == m_size && ratio == m_ratio && !m_image.isNull();
    if (!sameDrawing || !m_kept.contains(part)) {
        QRect kept = whole;
        if (qint64(size.width()) * size.height() * ratio * ratio > WholeLimit) {
            const QRect shown = (view & whole) | part;
            kept = shown.adjusted(-shown.width() / 2, -shown.height() / 2, shown.width() / 2,
                                  shown.height() / 2) &
                   whole;
        }
        QImage image = NewDrawing((QSizeF(kept.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            Clear();
            return;
        }
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QRegion todo(kept);
        {
            QPainter p(&image);
            p.translate(-kept.topLeft());
            // After a page down half of what is kept is kept already: it is copied, not drawn
            // again (whole device pixels only).
            const QRect overlap = kept & m_kept;
            if (sameDrawing && ratio == std::floor(ratio) && !overlap.isEmpty()) {
                p.setCompositionMode(QPainter::CompositionMode_Source);
                const QPoint from = overlap.topLeft() - m_kept.topLeft();
                p.drawImage(overlap.topLeft(), m_image,
                            QRectF(QPointF(from) * ratio, QSizeF(overlap.size()) * ratio));
                p.setCompositionMode(QPainter::CompositionMode_SourceOver);
                todo -= overlap;
            }
            for (const QRect& r : todo) {
                p.setClipRect(r);
                TCanvas canvas(&p);
                canvas.StretchDraw(TRect(0, 0, size.width(), size.height()), graphic);
            }
        }
        // The screen's own format holds no alpha: an opaque picture is copied, not blended.
        if (AllOpaque(image))
            image.reinterpretAsFormat(QImage::Format_RGB32);
        m_graphic = graphic;
        m_size = size;
        m_ratio = ratio;
        m_kept = kept;
        ReleaseDrawing(std::exchange(m_image, std::move(image)));
    }
    const QPoint at = part.topLeft() - m_kept.topLeft();
    painter.drawImage(part.topLeft(), m_image, QRectF(QPointF(at) * m_ratio, QSizeF(part.size()) * m_ratio));
}
