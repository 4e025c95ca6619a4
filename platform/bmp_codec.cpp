#include "platform/bmp_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "platform/large_memory.h"

namespace bmpcodec {
namespace {

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;

[[noreturn]] void Invalid()
{
    throw EInvalidGraphic(SInvalidBitmap);
}

void put16(QByteArray& a, uint16_t v)
{
    a.append(char(v & 255));
    a.append(char(v >> 8));
}
void put32(QByteArray& a, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        a.append(char((v >> (8 * i)) & 255));
}

struct Mask {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    explicit Mask(uint32_t m = 0) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    uint8_t get(uint32_t px) const
    {
        if (!max)
            return 0;
        const uint64_t v = (px & mask) >> shift;
        return uint8_t(std::min<uint64_t>(255, (v * 255 + max / 2) / max));
    }
};

// Pixels not cleared: every decoder below writes each byte of every row.
QImage NewImage(int w, int h, QImage::Format f)
{
    ChargePictureMemory(w, h, QImage::toPixelFormat(f).bitsPerPixel());
    QImage img = NewLargeImage(w, h, f);
    if (img.isNull())
        throw EInvalidGraphic(SOutOfResources);
    return img;
}

// Copies the stored rows into img; whatever a row lacks (the short last row of a file cut at
// the end of the pixels, padding) becomes 0.
template <class SrcRow, class RowLen>
void CopyRows(QImage& img, const SrcRow& srcRow, const RowLen& rowLen, uint64_t rowBytes)
{
    const size_t line = size_t(img.bytesPerLine());
    const size_t copy = size_t(std::min<uint64_t>(rowBytes, line));
    uchar* const bits = img.bits();
    for (int y = 0; y < img.height(); ++y) {
        uchar* d = bits + line * size_t(y);
        const size_t n = std::min(copy, rowLen(y));
        std::memcpy(d, srcRow(y), n);
        if (n < line)
            std::memset(d + n, 0, line - n);
    }
}

// Decodes BI_RLE8 / BI_RLE4 into an Indexed8 picture (bottom-up input). Pixels the data never
// reaches keep index 0; decoding stops at the end of the input.
void DecodeRLE(const uint8_t* p, size_t n, size_t pos, bool four, QImage& img)
{
    const int w = img.width(), h = img.height();
    img.fill(0u);
    int x = 0, y = 0;
    auto put = [&](uint8_t v) {
        if (x < w && y < h)
            img.scanLine(h - 1 - y)[x] = v;
        ++x;
    };
    while (pos + 1 < n && y < h) {
        const uint8_t c = p[pos], v = p[pos + 1];
        pos += 2;
        if (c > 0) {
            for (int i = 0; i < c; ++i)
                put(four ? ((i & 1) ? (v & 15) : (v >> 4)) : v);
            continue;
        }
        if (v == 0) {
            x = 0;
            ++y;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            if (pos + 1 >= n)
                break;
            x += p[pos];
            y += p[pos + 1];
            pos += 2;
        } else {
            const size_t bytes = four ? (size_t(v) + 1) / 2 : v;
            if (pos + bytes > n)
                break;
            for (int i = 0; i < v; ++i)
                put(four ? ((i & 1) ? (p[pos + i / 2] & 15) : (p[pos + i / 2] >> 4)) : p[pos + i]);
            pos += bytes + (bytes & 1);
        }
    }
}

// Reads the pixel rows from a file through readAt, a block at a time straight into the rows
// they belong to (the file's rows of a bottom-up picture into the lines from the last up), as
// CopyRows does from memory; available: the bytes the file holds from bitsPos on.
void ReadRows(QImage& img, const ReadAt& readAt, uint64_t bitsPos, uint64_t available, bool topDown)
{
    const int h = img.height();
    const size_t line = size_t(img.bytesPerLine()); // the file's row size too
    const size_t blockRows = std::clamp<size_t>((size_t(256) << 10) / line, 1, size_t(h));
    std::vector<uchar*> lines(blockRows);
    for (int fileRow = 0; fileRow < h;) {
        const int rows = int(std::min<size_t>(blockRows, size_t(h - fileRow)));
        for (int i = 0; i < rows; ++i)
            lines[size_t(i)] = img.scanLine(topDown ? fileRow + i : h - 1 - fileRow - i);
        // The file may end in the padding of its last row.
        const uint64_t from = line * uint64_t(fileRow);
        const size_t bytes = size_t(std::min<uint64_t>(line * uint64_t(rows), available - from));
        const size_t whole = bytes / line, part = bytes % line;
        readAt(bitsPos + from, lines.data(), whole, line);
        if (part > 0)
            readAt(bitsPos + from + whole * line, lines.data() + whole, 1, part);
        for (size_t i = whole; i < size_t(rows); ++i)
            std::memset(lines[i] + (i == whole ? part : 0), 0, line - (i == whole ? part : 0));
        fileRow += rows;
    }
}

// What a bitmap's headers say.
struct BmpHeader {
    size_t infoStart = 0;        // the info header's offset: 14 after a file header, else 0
    uint32_t infoSize = 0;       // 12 for the old core header, 40 and up for the others
    uint64_t fileBitsOffset = 0; // the file header's offset of the pixels
    bool fileHeader = false;
    int width = 0, height = 0; // height without its sign
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = BI_RGB, clrUsed = 0;
    int entrySize = 4; // bytes of a colour table entry
    uint32_t masks[4] = {0, 0, 0, 0};
    uint64_t masksBytes = 0; // bit fields stored after the info header
};

// The file header, if any, and the info header, checked: sizes within the data and the limits,
// a known compression for the depth. heightOverride (> 0) replaces the header's height.
BmpHeader ReadBmpHeader(const uint8_t* p, size_t n, int heightOverride)
{
    BmpHeader hd;
    size_t off = 0;
    if (n >= 2 && p[0] == 'B' && p[1] == 'M') {
        if (n < 14 + 12)
            Invalid();
        hd.fileBitsOffset = ReadLE32(p + 10);
        off = 14;
        hd.fileHeader = true;
    }
    if (off + 4 > n)
        Invalid();
    hd.infoStart = off;
    const uint32_t hdrSize = ReadLE32(p + off);
    hd.infoSize = hdrSize;
    int64_t w = 0, h = 0;
    if (hdrSize == 12) {
        if (off + 12 > n)
            Invalid();
        w = ReadLE16(p + off + 4);
        h = ReadLE16(p + off + 6);
        hd.bpp = ReadLE16(p + off + 10);
        hd.entrySize = 3;
    } else if (hdrSize >= 40 && hdrSize <= n - off) {
        w = int32_t(ReadLE32(p + off + 4));
        h = int32_t(ReadLE32(p + off + 8));
        hd.bpp = ReadLE16(p + off + 14);
        hd.compression = ReadLE32(p + off + 16);
        hd.clrUsed = ReadLE32(p + off + 32);
        if (hd.compression == BI_BITFIELDS || hd.compression == BI_ALPHABITFIELDS) {
            const int count = hd.compression == BI_ALPHABITFIELDS ? 4 : 3;
            if (hdrSize >= 52) {
                for (int i = 0; i < count && 40 + 4 * i + 4 <= int(hdrSize); ++i)
                    hd.masks[i] = ReadLE32(p + off + 40 + 4 * i);
            } else {
                if (off + hdrSize + 4 * count > n)
                    Invalid();
                for (int i = 0; i < count; ++i)
                    hd.masks[i] = ReadLE32(p + off + hdrSize + 4 * i);
                hd.masksBytes = 4 * count;
            }
        }
    } else {
        Invalid();
    }
    if (heightOverride > 0)
        h = heightOverride;
    hd.topDown = h < 0;
    const int64_t absH = hd.topDown ? -h : h;
    if (w <= 0 || absH <= 0 || w > 65535 || absH > 65535)
        Invalid();
    if (OverPixelLimit(w, absH))
        throw EInvalidGraphic(PictureTooLargeText(w, absH));
    hd.width = int(w);
    hd.height = int(absH);
    switch (hd.compression) {
    case BI_RGB: break;
    case BI_RLE8:
        if (hd.bpp != 8 || hd.topDown)
            Invalid();
        break;
    case BI_RLE4:
        if (hd.bpp != 4 || hd.topDown)
            Invalid();
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (hd.bpp != 16 && hd.bpp != 32)
            Invalid();
        break;
    default: Invalid();
    }
    if (hd.bpp != 1 && hd.bpp != 4 && hd.bpp != 8 && hd.bpp != 16 && hd.bpp != 24 && hd.bpp != 32)
        Invalid();
    return hd;
}

// The colour table of an indexed picture, filled with black to 2^bpp entries (empty for the
// others); bitsPos gets the offset of the pixels, checked against fileSize.
QList<QRgb> ReadColorTable(const uint8_t* p, size_t n, uint64_t fileSize, const BmpHeader& hd,
                           uint64_t& bitsPos)
{
    const uint64_t palStart = hd.infoStart + hd.infoSize + hd.masksBytes;
    uint64_t tableEntries = hd.clrUsed;
    if (hd.bpp <= 8 && (tableEntries == 0 || hd.infoSize == 12))
        tableEntries = uint64_t(1) << hd.bpp;
    QList<QRgb> colors;
    if (hd.bpp <= 8) {
        const uint64_t use = std::min<uint64_t>(tableEntries, uint64_t(1) << hd.bpp);
        if (palStart + use * hd.entrySize > n)
            Invalid();
        for (uint64_t i = 0; i < use; ++i) {
            const uint8_t* e = p + palStart + i * hd.entrySize;
            colors << qRgb(e[2], e[1], e[0]);
        }
        while (colors.size() < (qsizetype(1) << hd.bpp))
            colors << qRgb(0, 0, 0);
    }
    bitsPos = palStart + tableEntries * uint64_t(hd.entrySize);
    if (hd.fileHeader && hd.fileBitsOffset >= hd.infoStart + hd.infoSize && hd.fileBitsOffset < n)
        bitsPos = hd.fileBitsOffset;
    if (bitsPos >= fileSize)
        Invalid();
    return colors;
}

// The stored rows of an uncompressed picture from bitsPos: rowBytes apart (four-byte aligned),
// the last one in the file possibly without its padding; bottom-up unless topDown.
struct StoredRows {
    const uint8_t* p;
    uint64_t bitsPos, rowBytes, lastRow;
    int height;
    bool topDown;

    int FileRow(int y) const { return topDown ? y : height - 1 - y; }
    const uint8_t* Row(int y) const { return p + bitsPos + rowBytes * uint64_t(FileRow(y)); }
    size_t Length(int y) const { return size_t(FileRow(y) == height - 1 ? lastRow : rowBytes); }
};

// A 4-bit picture as 8-bit indices.
void Expand4Bit(const StoredRows& rows, QImage& img)
{
    const int w = img.width();
    for (int y = 0; y < img.height(); ++y) {
        const uint8_t* s = rows.Row(y);
        uchar* d = img.scanLine(y);
        for (int x = 0; x < w; ++x)
            d[x] = (x & 1) ? (s[x / 2] & 15) : (s[x / 2] >> 4);
        std::memset(d + w, 0, size_t(img.bytesPerLine() - w));
    }
}

// A 16- or 32-bit picture of bit fields: those of a Qt format copied as they are, any others
// spread to 8 bits a channel.
void DecodeBitFields(const BmpHeader& hd, const StoredRows& rows, Decoded& out)
{
    const uint32_t* masks = hd.masks;
    const int bpp = hd.bpp;
    if (bpp == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
        out.image = NewImage(hd.width, hd.height, QImage::Format_RGB16);
        out.format = pf16bit;
    } else if (bpp == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) {
        out.image = NewImage(hd.width, hd.height, QImage::Format_RGB555);
        out.format = pf15bit;
    } else if (bpp == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF) {
        out.image = NewImage(hd.width, hd.height, QImage::Format_RGB32);
        out.format = pf32bit;
    }
    if (!out.image.isNull()) {
        CopyRows(
            out.image, [&](int y) { return rows.Row(y); }, [&](int y) { return rows.Length(y); },
            rows.rowBytes);
        return;
    }
    const Mask r(masks[0]), g(masks[1]), b(masks[2]);
    out.image = NewImage(hd.width, hd.height, QImage::Format_RGB32);
    out.format = pf32bit;
    for (int y = 0; y < hd.height; ++y) {
        const uint8_t* s = rows.Row(y);
        QRgb* d = reinterpret_cast<QRgb*>(out.image.scanLine(y));
        for (int x = 0; x < hd.width; ++x) {
            const uint32_t px = bpp == 16 ? ReadLE16(s + 2 * x) : ReadLE32(s + 4 * x);
            d[x] = qRgb(r.get(px), g.get(px), b.get(px));
        }
    }
}

// Decode, with the pixel rows of plain pictures read through readAt when it is given: p then
// holds at least the headers and the colour table of a file of fileSize bytes. False when
// the picture needs the whole file in p.
bool DecodeFrom(const uint8_t* p, size_t n, uint64_t fileSize, int heightOverride, const ReadAt* readAt,
                Decoded& out)
{
    const BmpHeader hd = ReadBmpHeader(p, n, heightOverride);
    uint64_t bitsPos = 0;
    QList<QRgb> colors = ReadColorTable(p, n, fileSize, hd, bitsPos);
    const int paletteSize = int(colors.size());
    const int W = hd.width, H = hd.height, bpp = hd.bpp;
    // Indexed pictures keep 256 entries whatever their depth, but 1-bit ones keep their two.
    const auto fullTable = [&] {
        while (colors.size() < 256)
            colors << qRgb(0, 0, 0);
        return colors;
    };
    if (hd.compression == BI_RLE8 || hd.compression == BI_RLE4) {
        if (readAt)
            return false;
        out.image = NewImage(W, H, QImage::Format_Indexed8);
        DecodeRLE(p, n, size_t(bitsPos), hd.compression == BI_RLE4, out.image);
        out.image.setColorTable(fullTable());
        out.format = hd.compression == BI_RLE4 ? pf4bit : pf8bit;
        out.paletteSize = paletteSize;
        out.bitsEnd = n;
        return true;
    }

    const uint64_t rowBytes = (uint64_t(W) * bpp + 31) / 32 * 4;
    const uint64_t lastRow = (uint64_t(W) * bpp + 7) / 8;
    const uint64_t need = rowBytes * uint64_t(H - 1) + lastRow;
    if (bitsPos + need > fileSize)
        Invalid();
    out.bitsEnd = size_t(std::min<uint64_t>(fileSize, bitsPos + rowBytes * uint64_t(H)));
    const StoredRows rows{p, bitsPos, rowBytes, lastRow, H, hd.topDown};

    // Pictures stored in a Qt format are read as they are, through readAt where it is given.
    if (bpp == 1 || bpp == 8 || bpp == 24 || ((bpp == 16 || bpp == 32) && hd.compression == BI_RGB)) {
        QImage::Format f = QImage::Format_Mono;
        switch (bpp) {
        case 1: f = QImage::Format_Mono; out.format = pf1bit; break;
        case 8: f = QImage::Format_Indexed8; out.format = pf8bit; break;
        case 16: f = QImage::Format_RGB555; out.format = pf15bit; break;
        case 24: f = QImage::Format_BGR888; out.format = pf24bit; break;
        default: f = QImage::Format_RGB32; out.format = pf32bit; break;
        }
        out.image = NewImage(W, H, f);
        if (readAt)
            ReadRows(out.image, *readAt, bitsPos, fileSize - bitsPos, hd.topDown);
        else
            CopyRows(
                out.image, [&](int y) { return rows.Row(y); }, [&](int y) { return rows.Length(y); },
                rowBytes);
        if (bpp == 8)
            out.image.setColorTable(fullTable());
        else if (bpp == 1)
            out.image.setColorTable(colors);
        out.paletteSize = paletteSize;
        return true;
    }
    // The other kinds are converted from the whole file.
    if (readAt)
        return false;
    if (bpp == 4) {
        out.image = NewImage(W, H, QImage::Format_Indexed8);
        Expand4Bit(rows, out.image);
        out.image.setColorTable(fullTable());
        out.format = pf4bit;
        out.paletteSize = 16;
        return true;
    }
    DecodeBitFields(hd, rows, out);
    return true;
}

} // namespace

Decoded Decode(const uint8_t* p, size_t n, int heightOverride)
{
    Decoded out;
    DecodeFrom(p, n, n, heightOverride, nullptr, out);
    return out;
}

bool DecodeRows(const uint8_t* p, size_t n, uint64_t fileSize, const ReadAt& readAt, Decoded& out)
{
    return DecodeFrom(p, n, fileSize, 0, &readAt, out);
}


namespace {

struct TEncodeLayout {
    QImage image;   // in the layout the rows are copied from
    int bpp = 24;
    uint32_t compression = BI_RGB;
    int colors = 0;
    uint32_t rowBytes = 0;
    uint32_t offBits = 0;
    uint32_t imageSize = 0;
};

// withPixels false sizes the file without converting the picture.
TEncodeLayout LayoutOf(const QImage& src, TPixelFormat format, bool withPixels)
{
    TEncodeLayout l;
    QImage img = src;
    const auto to = [&](QImage::Format f) {
        if (withPixels && img.format() != f)
            img = img.convertToFormat(f);
    };
    switch (format) {
    case pf1bit: l.bpp = 1; to(QImage::Format_Mono); break;
    case pf4bit: l.bpp = 4; break;
    case pf8bit: l.bpp = 8; break;
    case pf15bit: l.bpp = 16; to(QImage::Format_RGB555); break;
    case pf16bit: l.bpp = 16; l.compression = BI_BITFIELDS; to(QImage::Format_RGB16); break;
    case pf32bit: l.bpp = 32; to(QImage::Format_RGB32); break;
    default: l.bpp = 24; to(QImage::Format_BGR888); break;
    }
    l.image = img;
    const int w = src.width(), h = src.height();
    l.colors = l.bpp <= 8 ? (1 << l.bpp) : 0;
    l.rowBytes = uint32_t((uint64_t(w) * l.bpp + 31) / 32 * 4);
    const uint32_t masksBytes = l.compression == BI_BITFIELDS ? 12 : 0;
    l.offBits = 14 + 40 + masksBytes + 4 * l.colors;
    l.imageSize = l.rowBytes * uint32_t(h);
    return l;
}

} // namespace

uint64_t EncodedSize(const QImage& image, TPixelFormat format)
{
    if (image.isNull())
        return 0;
    const TEncodeLayout l = LayoutOf(image, format, false);
    return uint64_t(l.offBits) + l.imageSize;
}

void Encode(const QImage& src, TPixelFormat format, const QList<QRgb>& palette, TByteSink& sink)
{
    if (src.isNull())
        return;
    const TEncodeLayout l = LayoutOf(src, format, true);
    const QImage& img = l.image;
    const int w = img.width(), h = img.height();
    const int bpp = l.bpp;
    const uint32_t rowBytes = l.rowBytes;
    QByteArray out;
    out.append("BM", 2);
    put32(out, l.offBits + l.imageSize);
    put32(out, 0);
    put32(out, l.offBits);
    put32(out, 40);
    put32(out, uint32_t(w));
    put32(out, uint32_t(h));
    put16(out, 1);
    put16(out, uint16_t(bpp));
    put32(out, l.compression);
    put32(out, l.imageSize);
    put32(out, 0);
    put32(out, 0);
    put32(out, uint32_t(l.colors));
    put32(out, 0);
    if (l.compression == BI_BITFIELDS) {
        put32(out, 0xF800);
        put32(out, 0x07E0);
        put32(out, 0x001F);
    }
    for (int i = 0; i < l.colors; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        out.append(char(0));
    }
    sink.Write(out);
    // The rows bottom up, one at a time.
    QByteArray row(int(rowBytes), '\0');
    for (int y = h - 1; y >= 0; --y) {
        row.fill('\0');
        const uchar* s = img.constScanLine(y);
        if (bpp == 4) {
            for (int x = 0; x < w; ++x) {
                const uint8_t v = s[x] & 15;
                row[x / 2] = char(uint8_t(row[x / 2]) | ((x & 1) ? v : (v << 4)));
            }
        } else {
            const size_t bytes = std::min<size_t>(rowBytes, size_t((uint64_t(w) * bpp + 7) / 8));
            std::memcpy(row.data(), s, bytes);
            if (bpp == 1 && (w & 7)) // clear the bits past the right edge
                row[int(bytes - 1)] = char(uint8_t(row[int(bytes - 1)]) & uint8_t(0xFF00 >> (w & 7)));
        }
        sink.Write(row);
    }
}

QByteArray Encode(const QImage& src, TPixelFormat format, const QList<QRgb>& palette)
{
    QByteArray out;
    out.reserve(qsizetype(EncodedSize(src, format)));
    TByteArraySink sink(out);
    Encode(src, format, palette, sink);
    return out;
}

} // namespace bmpcodec
