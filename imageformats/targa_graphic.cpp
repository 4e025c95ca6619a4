#include "imageformats/targa_graphic.h"

#include "imageformats/bounded_reader.h"
#include "imageformats/picture_compression.h"
#include "imageformats/picture_error.h"
#include "platform/byte_order.h"
#include "platform/message_box.h"

#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char* const kInvalidTarga = "Targa: invalid image";
const char* const kCannotWrite = "Targa: could not write image data";
const char* const kConvertQuestion =
    "Targa image: 1 or 4 bit color depth not allowed. Convert to 256 colors?";

}   // namespace

namespace imgread {

namespace {

// The fixed header of a file and what follows from it.
struct TargaHeader {
    unsigned mapType = 0;
    unsigned mapFirst = 0;
    unsigned mapLength = 0;
    unsigned mapEntryBits = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned pixelBits = 0;
    bool topDown = false;
    // No pixels (0) and Huffman-coded ones (32, 33) are valid files whose pixels are not read.
    bool pixelsRead = false;
    bool compressed = false;
    bool grey = false;
    unsigned bpp = 0; // bytes per pixel in the file
    QImage::Format format = QImage::Format_Invalid;
};

// Reads the header and the identification after it (into out), from pos on; pos ends past them.
TargaHeader readHeader(PictureSource& in, uint64_t& pos, TTargaFile& out)
{
    uint8_t h[18];
    in.read(pos, h, sizeof h);
    pos += sizeof h;
    TargaHeader t;
    const unsigned idLength = h[0];
    t.mapType = h[1];
    const unsigned imageType = h[2];
    t.mapFirst = ReadLE16(h + 3);
    t.mapLength = ReadLE16(h + 5);
    t.mapEntryBits = h[7];
    t.width = ReadLE16(h + 12);
    t.height = ReadLE16(h + 14);
    t.pixelBits = h[16];
    t.topDown = (h[17] & 0x20) != 0;

    const uint8_t* id = in.at(pos, idLength);
    pos += idLength;
    out.Identification = QByteArray(reinterpret_cast<const char*>(id), int(idLength));

    t.pixelsRead = imageType != 0 && imageType != 32 && imageType != 33;
    const unsigned baseType = imageType & ~8u;
    t.compressed = (imageType & 8) != 0;
    if (t.pixelsRead && (baseType < 1 || baseType > 3 || imageType > 11))
        RaisePictureError(kInvalidTarga);
    t.grey = baseType == 3;

    switch (t.pixelBits) {
    case 8: t.bpp = 1; t.format = QImage::Format_Indexed8; break;
    case 15:
    case 16:
        t.bpp = 2;
        // A grey picture of 16 bits is grey and alpha; the grey is kept.
        t.format = t.grey ? QImage::Format_Indexed8 : QImage::Format_RGB555;
        break;
    case 24: t.bpp = 3; t.format = QImage::Format_BGR888; break;
    case 32: t.bpp = 4; t.format = QImage::Format_ARGB32; break;
    default:
        if (t.pixelsRead)
            RaisePictureError(kInvalidTarga);
    }
    if (t.pixelsRead &&
        ((baseType == 1 && t.pixelBits != 8) || (t.grey && t.pixelBits != 8 && t.pixelBits != 16)))
        RaisePictureError(kInvalidTarga);
    return t;
}

// The picture's colours: the colour map's, read from pos on (pos ends past it), or grey.
QList<QRgb> readColourMap(PictureSource& in, uint64_t& pos, const TargaHeader& t)
{
    // The colour map, when there is one, is always passed over; only 256 colours fit.
    QList<QRgb> table;
    if (t.mapType == 1) {
        const unsigned entryBytes = t.mapEntryBits == 24 ? 3 : t.mapEntryBits == 32 ? 4 : 2;
        const uint8_t* map = in.at(pos, size_t(t.mapLength) * entryBytes);
        pos += size_t(t.mapLength) * entryBytes;
        // Entry i of the map is colour first + i: pixel values index the map from its first
        // entry index. Colours beyond 255 have no pixel value that could reach them.
        const unsigned first = t.mapFirst;
        const unsigned n = first >= 256 ? 0 : std::min(t.mapLength, 256 - first);
        table.resize(256, qRgb(0, 0, 0));
        for (unsigned i = 0; i < n; ++i) {
            const uint8_t* e = map + i * entryBytes;
            if (entryBytes >= 3) {
                table[first + i] = qRgb(e[2], e[1], e[0]);
            } else {
                const unsigned w = ReadLE16(e);
                table[first + i] = qRgb((w & 0x7C00) >> 7, (w & 0x3E0) >> 2, (w & 31) * 8);
            }
        }
    }
    if (t.grey || (t.format == QImage::Format_Indexed8 && t.mapType != 1))
        table = GreyTable();
    return table;
}

// The rows of the picture as the file orders them.
class TargaRows {
public:
    TargaRows(QImage& image, const TargaHeader& t)
        : m_image(image), m_t(t), m_lineSize(size_t(t.bpp) * t.width), m_greyAlpha(t.grey && t.bpp == 2)
    {
    }
    size_t LineSize() const { return m_lineSize; }
    // Grey pictures of 16 bits keep one byte of each pixel: their rows decode beside the picture.
    bool DecodedBeside() const { return m_greyAlpha; }
    // File row i: the picture's row i, or its row height - 1 - i.
    uint8_t* ScanLine(unsigned i) { return m_image.scanLine(int(m_t.topDown ? i : m_t.height - 1 - i)); }
    void ClearRow(unsigned i) { std::memset(ScanLine(i), 0, size_t(m_image.bytesPerLine())); }
    // Makes file row i the picture's from its decoded bytes (the row itself unless decoded beside).
    void FinishRow(unsigned i, const uint8_t* decoded)
    {
        uint8_t* scan = ScanLine(i);
        if (m_greyAlpha) {
            for (unsigned x = 0; x < m_t.width; ++x)
                scan[x] = decoded[2 * x];
        } else if (m_t.bpp == 2) {
            // The top bit is an attribute bit, not colour.
            for (unsigned x = 0; x < m_t.width; ++x)
                WriteLE16(scan + 2 * x, uint16_t(ReadLE16(scan + 2 * x) & 0x7FFF));
        }
    }

private:
    QImage& m_image;
    const TargaHeader& m_t;
    size_t m_lineSize;
    bool m_greyAlpha;
};

// Uncompressed pixels from pos on; the position after them.
uint64_t unpackRows(PictureSource& in, uint64_t pos, const TargaHeader& t, TargaRows& rows)
{
    const size_t lineSize = rows.LineSize();
    if (pos + uint64_t(lineSize) * t.height > in.size())
        RaisePictureError(kInvalidTarga);
    // Rows a block at a time. Rows the picture holds as they are go from the file straight
    // into their lines; others are copied from the file's bytes as they are at hand.
    const bool straight = !rows.DecodedBeside() && t.bpp != 2;
    const unsigned blockRows = unsigned(std::clamp<size_t>(kReadAhead / lineSize, 1, t.height));
    std::vector<uint8_t*> lines(straight ? blockRows : 0);
    for (unsigned i0 = 0; i0 < t.height; i0 += blockRows) {
        const unsigned n = std::min(blockRows, t.height - i0);
        if (straight) {
            for (unsigned i = 0; i < n; ++i)
                lines[i] = rows.ScanLine(i0 + i);
            in.readScattered(pos, lines.data(), n, lineSize);
        } else {
            const uint8_t* block = in.at(pos, size_t(n) * lineSize);
            for (unsigned i = i0; i < i0 + n; ++i, block += lineSize) {
                if (!rows.DecodedBeside())
                    std::memcpy(rows.ScanLine(i), block, lineSize);
                rows.FinishRow(i, block);
            }
        }
        pos += uint64_t(n) * lineSize;
    }
    return pos;
}

// Run-length packets from pos on; the position after them. A file that ends early leaves the
// rows it holds, black after them.
uint64_t unpackRunLength(PictureSource& in, uint64_t pos, const TargaHeader& t, TargaRows& rows)
{
    // Run-length packets may run across the end of a row into the next. A row's packets take
    // at most a header and a pixel for each of its pixels: that much of the file is at hand
    // for every row, so the rows decode as from the whole file.
    const size_t lineSize = rows.LineSize();
    std::vector<uint8_t> row(rows.DecodedBeside() ? lineSize : 0);
    TTargaPacket carry;
    const size_t rowPacked = lineSize + t.width + 16;
    for (unsigned i = 0; i < t.height; ++i) {
        uint8_t* target = rows.DecodedBeside() ? row.data() : rows.ScanLine(i);
        size_t available = 0;
        const uint8_t* packed = in.ahead(pos, rowPacked, &available);
        uint32_t produced = 0;
        pos += DecodeRLE(packed, uint32_t(std::min<size_t>(available, UINT32_MAX)), target,
                         uint32_t(lineSize), t.pixelBits, &produced, &carry);
        if (produced < lineSize) {
            // The file ends here: the picture shows what it holds, black after that.
            std::memset(target + produced, 0, lineSize - produced);
            rows.FinishRow(i, target);
            for (unsigned rest = i + 1; rest < t.height; ++rest)
                rows.ClearRow(rest);
            return pos;
        }
        rows.FinishRow(i, target);
    }
    // A packet running past the picture's end is passed over whole.
    if (carry.Left > 0 && !carry.Run)
        pos += std::min<uint64_t>(uint64_t(carry.Left) * t.bpp, in.size() - pos);
    return pos;
}

} // namespace

QImage DecodeTarga(const uint8_t* data, size_t size, TTargaFile* file)
{
    PictureSource source(data, size, kStreamReadError);
    return DecodeTarga(source, file);
}

QImage DecodeTarga(PictureSource& in, TTargaFile* file)
{
    TTargaFile found;
    TTargaFile& out = file ? *file : found;
    out = TTargaFile();
    uint64_t pos = 0;
    const TargaHeader t = readHeader(in, pos, out);
    const QList<QRgb> table = readColourMap(in, pos, t);
    if (!t.pixelsRead) {
        out.Format = t.format;
        out.ColorTable = t.mapType == 1 ? table : QList<QRgb>();
        out.Consumed = size_t(pos);
        return QImage();
    }

    const size_t lineSize = size_t(t.bpp) * t.width;
    CheckPixelLimitOf(t.width, t.height, static_cast<long double>(lineSize) * t.height, in.size() - pos,
                      t.compressed ? 128 : 1, kInvalidTarga);
    // Run-length data gives at most 128 pixels for one header and one pixel.
    CheckExpansion(uint64_t(lineSize) * t.height, in.size() - pos, t.compressed ? 128 : 1, kInvalidTarga);
    // Every byte of every row is written (or cleared where a run-length file ends early), so the
    // picture need not be cleared first.
    QImage image = NewImage(t.width, t.height, t.format, kInvalidTarga, false);
    if (t.format == QImage::Format_Indexed8)
        image.setColorTable(table);
    TargaRows rows(image, t);
    pos = t.compressed ? unpackRunLength(in, pos, t, rows) : unpackRows(in, pos, t, rows);
    out.Consumed = size_t(pos);
    return image;
}

QByteArray EncodeTarga(const QImage& image, int bytesPerPixel, bool compressed,
                       const QByteArray& identification)
{
    QByteArray out;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return out;
    const int width = image.width();
    const int height = image.height();
    const QByteArray id = identification.left(255);
    const bool mapped = bytesPerPixel == 1;

    uint8_t h[18] = {};
    h[0] = uint8_t(id.size());
    h[1] = mapped ? 1 : 0;
    h[2] = uint8_t(compressed ? (mapped ? 9 : 10) : (mapped ? 1 : 2));
    if (mapped) {
        // Without a colour map the map fields stay zero.
        WriteLE16(h + 5, 256);
        h[7] = 24;
    }
    WriteLE16(h + 12, uint16_t(width));
    WriteLE16(h + 14, uint16_t(height));
    h[16] = uint8_t(bytesPerPixel * 8);
    h[17] = 0x20;   // rows are written from the top
    out.append(reinterpret_cast<const char*>(h), 18);
    out.append(id);

    if (mapped) {
        const QList<QRgb> colors = image.colorTable();
        char map[768] = {};
        for (int i = 0; i < 256 && i < colors.size(); ++i) {
            map[3 * i] = char(qBlue(colors[i]));
            map[3 * i + 1] = char(qGreen(colors[i]));
            map[3 * i + 2] = char(qRed(colors[i]));
        }
        out.append(map, 768);
    }

    const size_t lineSize = size_t(bytesPerPixel) * size_t(width);
    std::vector<uint8_t> buffer(2 * lineSize + 2);
    for (int y = 0; y < height; ++y) {
        const uint8_t* scan = image.constScanLine(y);
        if (compressed) {
            const int32_t n = EncodeRLE(scan, buffer.data(), width, bytesPerPixel);
            out.append(reinterpret_cast<const char*>(buffer.data()), n);
        } else {
            out.append(reinterpret_cast<const char*>(scan), qsizetype(lineSize));
        }
    }
    return out;
}

} // namespace imgread

void TTargaGraphic::LoadFromStream(QIODevice& stream)
{
    const qint64 start = stream.pos();
    imgread::TTargaFile file;
    QImage image = imgread::DecodeDevice(
        stream, [&](imgread::PictureSource& source) { return imgread::DecodeTarga(source, &file); });
    if (!image.isNull()) {
        SetImage(std::move(image));
    } else {
        // No pixels read: the bitmap keeps its size and takes the header's format and colours.
        switch (file.Format) {
        case QImage::Format_Indexed8: SetPixelFormat(pf8bit); break;
        case QImage::Format_RGB555: SetPixelFormat(pf15bit); break;
        case QImage::Format_BGR888: SetPixelFormat(pf24bit); break;
        case QImage::Format_ARGB32: SetPixelFormat(pf32bit); break;
        default: break;
        }
        if (!file.ColorTable.isEmpty())
            SetPalette(file.ColorTable);
    }
    Identification = file.Identification;
    // The stream stands just after the picture, as if it had been read packet by packet.
    if (!stream.isSequential())
        stream.seek(start + qint64(file.Consumed));
}

void TTargaGraphic::LoadFromResourceName(void*, const QString& name)
{
    QFile file(QStringLiteral(":/") + name);
    if (!file.open(QIODevice::ReadOnly))
        RaisePictureError(kInvalidTarga);
    LoadFromStream(file);
}

void TTargaGraphic::LoadFromResourceID(void* instance, int id)
{
    LoadFromResourceName(instance, QString::number(id));
}

void TTargaGraphic::SaveToStream(QIODevice& stream) const
{
    SaveToStream(stream, true);
}

void TTargaGraphic::SaveToStream(QIODevice& stream, bool compressed) const
{
    if (Empty())
        return;
    QImage picture;
    int bytesPerPixel;
    switch (PixelFormat()) {
    case pf1bit:
    case pf4bit: {
        if (MessageDlg(QString::fromLatin1(kConvertQuestion), mtWarning, mbOKCancel) != mrOk)
            return;
        // The question is about the bitmap itself: it becomes 8-bit, then is written.
        auto* self = const_cast<TTargaGraphic*>(this);
        self->SetPixelFormat(pf8bit);
        picture = self->image();
        bytesPerPixel = 1;
        break;
    }
    case pf8bit:
        picture = image();
        bytesPerPixel = 1;
        break;
    case pf15bit:
        picture = image().convertToFormat(QImage::Format_RGB555);
        bytesPerPixel = 2;
        break;
    case pf16bit:
        // Targa's 16-bit pixels are 5-5-5; 5-6-5 pixels are converted, not written as they are.
        picture = image().convertToFormat(QImage::Format_RGB555);
        bytesPerPixel = 2;
        break;
    case pf24bit:
        picture = image().convertToFormat(QImage::Format_BGR888);
        bytesPerPixel = 3;
        break;
    default:
        // The fourth byte (the alpha of a picture that has one) is written as it is.
        picture = image().convertToFormat(QImage::Format_RGB32);
        bytesPerPixel = 4;
        break;
    }
    const QByteArray data = imgread::EncodeTarga(picture, bytesPerPixel, compressed, Identification);
    if (stream.write(data) != data.size())
        RaisePictureError(kCannotWrite);
}
