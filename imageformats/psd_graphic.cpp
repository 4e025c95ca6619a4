#include "imageformats/psd_graphic.h"

#include "imageformats/bounded_reader.h"
#include "imageformats/picture_compression.h"
#include "imageformats/picture_formats.h"
#include "platform/byte_order.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <vector>

namespace imgread {
namespace {

const char* const kNotPSD = "Not a valid psd file.";

enum PSDMode { Bitmap = 0, Grey = 1, Indexed = 2, RGB = 3, CMYK = 4, Multichannel = 7, Duotone = 8, Lab = 9 };

// What a PSD file says before its pixels, checked.
struct PsdHeader {
    uint32_t channels = 0, rows = 0, columns = 0, depth = 0, mode = 0;
    uint32_t planes = 1; // the planes the mode draws from
    bool packbits = false;
    uint64_t rowBytes = 0; // of one plane's row
    QList<QRgb> table;     // the colours of an indexed or grey picture
};

// Big-endian numbers at a running offset of the file.
class PsdCursor {
public:
    explicit PsdCursor(PictureSource& source) : m_source(source) {}
    uint64_t pos() const { return m_pos; }
    const uint8_t* take(uint64_t n)
    {
        const uint8_t* p = m_source.at(m_pos, size_t(n));
        m_pos += n;
        return p;
    }
    void skip(uint64_t n)
    {
        if (n > m_source.size() - std::min(m_pos, m_source.size()))
            m_source.fail();
        m_pos += n;
    }
    uint16_t u16be() { return ReadBE16(take(2)); }
    uint32_t u32be() { return ReadBE32(take(4)); }

private:
    PictureSource& m_source;
    uint64_t m_pos = 0;
};

// The header, the colour mode data (the palette of an indexed file) and the sections before the
// pixels, which are skipped.
PsdHeader ReadPsdHeader(PsdCursor& in)
{
    const uint8_t* sig = in.take(4);
    if (std::memcmp(sig, "8BPS", 4) != 0)
        RaisePictureError(kNotPSD);
    in.skip(2 + 6);
    PsdHeader hd;
    hd.channels = in.u16be();
    hd.rows = in.u32be();
    hd.columns = in.u32be();
    hd.depth = in.u16be();
    hd.mode = in.u16be();

    // Planes the mode needs, and the depths it may have.
    const uint32_t depth = hd.depth;
    bool depthOk = depth == 8 || depth == 16;
    switch (hd.mode) {
    case Bitmap: depthOk = depth == 1; break;
    case Indexed: depthOk = depth == 8; break;
    case RGB:
    case Lab: hd.planes = 3; break;
    case CMYK: hd.planes = 4; break;
    case Grey:
    case Duotone:
    case Multichannel: break;
    default: RaisePictureError(kNotPSD);
    }
    if (!depthOk || hd.channels < hd.planes || hd.channels > 56 || hd.rows == 0 || hd.columns == 0)
        RaisePictureError(kNotPSD);

    hd.table = hd.mode == Indexed ? PadTable({}) : GreyTable();
    const uint32_t colourLength = in.u32be();
    if (hd.mode == Indexed) {
        uint8_t pal[768] = {};
        const uint32_t used = std::min<uint32_t>(colourLength, 768);
        std::memcpy(pal, in.take(used), used);
        in.skip(colourLength - used);
        for (int i = 0; i < 256; ++i)
            hd.table[i] = qRgb(pal[i], pal[256 + i], pal[512 + i]);
    } else {
        in.skip(colourLength);
    }
    in.skip(in.u32be()); // image resources
    in.skip(in.u32be()); // layer and mask information
    const uint32_t compression = in.u16be();
    if (compression > 1)
        RaisePictureError(kNotPSD);
    hd.packbits = compression == 1;
    const uint32_t bytesPerSample = depth == 16 ? 2 : 1;
    hd.rowBytes = depth == 1 ? (uint64_t(hd.columns) + 7) / 8 : uint64_t(hd.columns) * bytesPerSample;
    return hd;
}

// Where each plane row's data starts in the file (the rows of one plane after another), and how
// long it is when packed; the sizes checked against the file first.
void LocatePlaneRows(PsdCursor& in, uint64_t size, const PsdHeader& hd, std::vector<uint64_t>& offsets,
                     std::vector<uint32_t>& counts)
{
    const uint64_t planeRows = uint64_t(hd.planes) * hd.rows;
    const uint64_t remaining = size - std::min(in.pos(), size);
    // The header's size must be one the file can hold before any table of it is made.
    CheckPixelLimitOf(hd.columns, hd.rows, static_cast<long double>(planeRows) * hd.rowBytes, remaining,
                      hd.packbits ? 128 : 1, kNotPSD);
    if (hd.packbits) {
        if (uint64_t(hd.channels) * hd.rows * 2 > remaining)
            RaisePictureError(kStreamReadError);
        CheckExpansion(planeRows * hd.rowBytes, size, 128, kNotPSD);
    } else if (planeRows * hd.rowBytes > remaining) {
        RaisePictureError(kStreamReadError);
    }
    offsets.resize(planeRows);
    counts.resize(planeRows);
    if (hd.packbits) {
        // The counts of every channel come first; only the planes drawn from are read.
        const uint64_t tableStart = in.pos();
        uint64_t at = tableStart + uint64_t(hd.channels) * hd.rows * 2;
        for (uint64_t i = 0; i < planeRows;) {
            const uint64_t n = std::min<uint64_t>(planeRows - i, kReadAhead / 2);
            const uint8_t* t = in.take(n * 2);
            for (uint64_t k = 0; k < n; ++k, ++i) {
                counts[i] = uint32_t((t[2 * k] << 8) | t[2 * k + 1]);
                offsets[i] = at;
                at += counts[i];
            }
        }
        if (at > size)
            RaisePictureError(kStreamReadError);
    } else {
        for (uint64_t i = 0; i < planeRows; ++i)
            offsets[i] = in.pos() + i * hd.rowBytes;
    }
}

// One row's planes, one after another in buffer (rowBytes each, big-endian samples), as a scan
// line of the picture.
void PsdScanLine(const PsdHeader& hd, uint8_t* buffer, uchar* line)
{
    const uint64_t rowBytes = hd.rowBytes;
    const int bits = int(hd.depth), columns = int(hd.columns);
    const uint8_t* plane[4] = {};
    for (uint32_t p = 0; p < hd.planes; ++p) {
        plane[p] = buffer + p * rowBytes;
        if (hd.depth == 16)
            SwapWordArray(buffer + p * rowBytes, columns);
    }
    const void* const* source = reinterpret_cast<const void* const*>(plane);
    switch (hd.mode) {
    case Bitmap: std::memcpy(line, plane[0], size_t(rowBytes)); break;
    case Grey:
    case Indexed:
    case Duotone:
        if (hd.depth == 16)
            ConvertGray16To8(plane[0], line, bits, columns);
        else
            std::memcpy(line, plane[0], size_t(columns));
        break;
    case RGB: ConvertRGBPlanarRow(source, line, bits, columns * 3); break;
    case CMYK:
        // Stored inverted: the full value means no ink.
        for (uint64_t i = 0; i < 4 * rowBytes; ++i)
            buffer[size_t(i)] = uint8_t(~buffer[size_t(i)]);
        ConvertCMYKPlanarRow(source, line, bits, columns * 4);
        break;
    case Lab:
        // a and b are stored with 128 added.
        for (uint64_t i = rowBytes; i < 3 * rowBytes; ++i)
            buffer[size_t(i)] = uint8_t(buffer[size_t(i)] + 128);
        ConvertLabPlanarRow(source, line, bits, columns * 3);
        break;
    }
}

} // namespace

QImage DecodePSD(const uint8_t* data, size_t size)
{
    PictureSource source(data, size, kStreamReadError);
    return DecodePSD(source);
}

QImage DecodePSD(PictureSource& source)
{
    PsdCursor in(source);
    const PsdHeader hd = ReadPsdHeader(in);
    QImage::Format format = QImage::Format_BGR888;
    if (hd.mode == Bitmap)
        format = QImage::Format_Mono;
    else if (hd.mode == Grey || hd.mode == Indexed || hd.mode == Duotone)
        format = QImage::Format_Indexed8;
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> counts;
    LocatePlaneRows(in, source.size(), hd, offsets, counts);

    QImage image = NewImage(hd.columns, hd.rows, format, kNotPSD);
    if (hd.mode == Multichannel)
        return image; // its channels have no colour meaning here: a blank picture of its size
    if (format == QImage::Format_Indexed8)
        image.setColorTable(hd.table);

    // The planes lie one after another in the file: rows are taken a block at a time from each
    // plane, each plane's part read in one piece, so that a file read as decoding goes is read
    // in order within a plane and never held whole. A block holds each row's planes side by
    // side, as a scan line is made from them.
    const uint64_t rowBytes = hd.rowBytes;
    const uint64_t rowPlanes = hd.planes * rowBytes;
    const uint32_t blockRows = uint32_t(std::clamp<uint64_t>(kReadAhead / rowBytes, 1, hd.rows));
    std::vector<uint8_t> block(size_t(blockRows * rowPlanes));
    std::vector<uint8_t*> places(blockRows);
    std::vector<uint8_t> packed;
    TPackbitsRLE decoder;
    for (uint32_t y0 = 0; y0 < hd.rows; y0 += blockRows) {
        const uint32_t rows = std::min(hd.rows - y0, blockRows);
        for (uint32_t p = 0; p < hd.planes; ++p) {
            const uint64_t first = uint64_t(p) * hd.rows + y0;
            for (uint32_t r = 0; r < rows; ++r)
                places[r] = block.data() + r * rowPlanes + p * rowBytes;
            if (!hd.packbits) {
                source.readScattered(offsets[first], places.data(), rows, size_t(rowBytes));
                continue;
            }
            const uint64_t last = first + rows - 1;
            packed.resize(size_t(offsets[last] + counts[last] - offsets[first]));
            source.read(offsets[first], packed.data(), packed.size());
            for (uint32_t r = 0; r < rows; ++r) {
                const uint64_t i = first + r;
                const uint8_t* src = packed.data() + (offsets[i] - offsets[first]);
                if (uint64_t(decoder.Decode(src, places[r], int32_t(counts[i]), int32_t(rowBytes))) <
                    rowBytes)
                    RaisePictureError(kNotPSD);
            }
        }
        for (uint32_t r = 0; r < rows; ++r)
            PsdScanLine(hd, block.data() + r * rowPlanes, image.scanLine(int(y0 + r)));
    }
    return image;
}

} // namespace imgread

void TPSDGraphic::LoadFromStream(QIODevice& stream)
{
    SetImage(imgread::DecodeDevice(
        stream, [](imgread::PictureSource& source) { return imgread::DecodePSD(source); }));
}
