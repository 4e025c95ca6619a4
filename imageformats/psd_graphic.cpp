#include "imageformats/psd_graphic.h"

#include "imageformats/bounded_reader.h"
#include "imageformats/picture_compression.h"
#include "imageformats/picture_formats.h"

#include <QIODevice>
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

// The header, the colour mode data (the palette of an indexed file) and the sections before the
// pixels, which are skipped.
PsdHeader ReadPsdHeader(BoundedReader& in)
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
    const uint8_t* colours = in.take(colourLength);
    if (hd.mode == Indexed) {
        uint8_t pal[768] = {};
        std::memcpy(pal, colours, colourLength < 768 ? colourLength : 768);
        for (int i = 0; i < 256; ++i)
            hd.table[i] = qRgb(pal[i], pal[256 + i], pal[512 + i]);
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

// Where each plane row's data starts in the file of size bytes (the rows of one plane after
// another), and how long it is when packed; the sizes checked against the file first.
void LocatePlaneRows(BoundedReader& in, size_t size, const PsdHeader& hd, std::vector<uint64_t>& offsets,
                     std::vector<uint32_t>& counts)
{
    const uint64_t planeRows = uint64_t(hd.planes) * hd.rows;
    // The header's size must be one the file can hold before any table of it is made.
    CheckPixelLimitOf(hd.columns, hd.rows, static_cast<long double>(planeRows) * hd.rowBytes, in.remaining(),
                      hd.packbits ? 128 : 1, kNotPSD);
    if (hd.packbits) {
        if (uint64_t(hd.channels) * hd.rows * 2 > in.remaining())
            RaisePictureError(kStreamReadError);
        CheckExpansion(planeRows * hd.rowBytes, size, 128, kNotPSD);
    } else if (planeRows * hd.rowBytes > in.remaining()) {
        RaisePictureError(kStreamReadError);
    }
    offsets.resize(planeRows);
    counts.resize(planeRows);
    if (hd.packbits) {
        const uint8_t* t = in.take(uint64_t(hd.channels) * hd.rows * 2);
        uint64_t at = in.pos();
        for (uint64_t i = 0; i < planeRows; ++i) {
            counts[i] = uint32_t((t[2 * i] << 8) | t[2 * i + 1]);
            offsets[i] = at;
            at += counts[i];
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
    BoundedReader in(data, size, kStreamReadError);
    const PsdHeader hd = ReadPsdHeader(in);
    QImage::Format format = QImage::Format_BGR888;
    if (hd.mode == Bitmap)
        format = QImage::Format_Mono;
    else if (hd.mode == Grey || hd.mode == Indexed || hd.mode == Duotone)
        format = QImage::Format_Indexed8;
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> counts;
    LocatePlaneRows(in, size, hd, offsets, counts);

    QImage image = NewImage(hd.columns, hd.rows, format, kNotPSD);
    if (hd.mode == Multichannel)
        return image; // its channels have no colour meaning here: a blank picture of its size
    if (format == QImage::Format_Indexed8)
        image.setColorTable(hd.table);

    const uint64_t rowBytes = hd.rowBytes;
    std::vector<uint8_t> buffer(size_t(hd.planes * rowBytes));
    TPackbitsRLE decoder;
    for (uint32_t y = 0; y < hd.rows; ++y) {
        for (uint32_t p = 0; p < hd.planes; ++p) {
            const uint64_t i = uint64_t(p) * hd.rows + y;
            uint8_t* dst = buffer.data() + p * rowBytes;
            const uint8_t* src = data + offsets[i];
            if (!hd.packbits)
                std::memcpy(dst, src, size_t(rowBytes));
            else if (uint64_t(decoder.Decode(src, dst, int32_t(counts[i]), int32_t(rowBytes))) < rowBytes)
                RaisePictureError(kNotPSD);
        }
        PsdScanLine(hd, buffer.data(), image.scanLine(int(y)));
    }
    return image;
}

} // namespace imgread

void TPSDGraphic::LoadFromStream(QIODevice& stream)
{
    const imgread::StreamBytes bytes = imgread::ReadRest(stream);
    QImage image = imgread::DecodePSD(bytes.data(), bytes.length());
    SetImage(std::move(image));
}
