#include "imageformats/pcx_graphic.h"

#include "imageformats/bounded_reader.h"
#include "imageformats/picture_compression.h"
#include "imageformats/picture_error.h"
#include "imageformats/picture_formats.h"
#include "platform/byte_order.h"

#include <QApplication>
#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char* const kNotPCX = "Not a PCX or SCR file.";
const char* const kWrongFormat = "PCX: wrong pixel format";

}   // namespace

namespace imgread {
namespace {

enum TPcxKind { PcxMono, PcxFour, PcxEight, PcxTrue };

// What a PCX file's 128-byte header says, checked.
struct PcxHeader {
    unsigned version = 0;
    bool runLength = false;
    unsigned bits = 0, planes = 0, bytesPerLine = 0, paletteInfo = 0;
    TPcxKind kind = PcxMono;
    int64_t width = 0, height = 0;
};

PcxHeader ReadPcxHeader(const uint8_t* h)
{
    if (h[0] != 10 && h[0] != 205)
        RaisePictureError(kNotPCX);
    PcxHeader hd;
    hd.version = h[1];
    hd.runLength = h[2] == 1;
    hd.bits = h[3];
    const int xMin = int(ReadLE16(h + 4)), yMin = int(ReadLE16(h + 6));
    const int xMax = int(ReadLE16(h + 8)), yMax = int(ReadLE16(h + 10));
    hd.planes = h[65];
    hd.bytesPerLine = ReadLE16(h + 66);
    hd.paletteInfo = ReadLE16(h + 68);
    if (hd.bits == 1 && hd.planes == 1)
        hd.kind = PcxMono;
    else if (hd.bits == 1 && hd.planes == 4)
        hd.kind = PcxFour;
    else if (hd.bits == 8 && hd.planes == 1)
        hd.kind = PcxEight;
    else if (hd.bits == 8 && hd.planes == 3)
        hd.kind = PcxTrue;
    else
        RaisePictureError(kWrongFormat);
    hd.width = int64_t(xMax) - xMin + 1;
    hd.height = int64_t(yMax) - yMin + 1;
    // Each plane's row must hold the picture's width.
    if (hd.width <= 0 || hd.height <= 0 || uint64_t(hd.bytesPerLine) * 8 < uint64_t(hd.width) * hd.bits)
        RaisePictureError(kNotPCX);
    return hd;
}

// The colours of an indexed picture: the header's 16, the 256 after the pixels of an 8-bit one
// (a grey ramp, or black with a beep, where they are missing), or the system's 16 for version 3.
QList<QRgb> PcxColourTable(PictureSource& source, const PcxHeader& hd, const uint8_t* h)
{
    QList<QRgb> table;
    if (hd.version == 3 && hd.kind != PcxMono) {
        table = SystemPalette16();
    } else if (hd.kind == PcxMono) {
        table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    } else if (hd.kind == PcxFour) {
        for (int i = 0; i < 16; ++i)
            table.append(hd.paletteInfo == 2 ? qRgb(i * 16, i * 16, i * 16)
                                             : qRgb(h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i]));
    } else {
        const uint64_t size = source.size();
        const uint8_t* p = size >= 128 + 769 ? source.at(size - 769, 769) : nullptr;
        if (p && p[0] == 12) {
            ++p;
            for (int i = 0; i < 256; ++i, p += 3)
                table.append(qRgb(p[0], p[1], p[2]));
        } else if (hd.paletteInfo == 2) {
            table = GreyTable();
        } else {
            if (qApp)
                QApplication::beep();
            table = PadTable({});
        }
    }
    if (hd.kind == PcxEight)
        table = PadTable(table);
    return table;
}

// One stored row (each plane's bytesPerLine bytes in turn) as a scan line of w pixels.
void PcxScanLine(const PcxHeader& hd, const uint8_t* row, int w, uint8_t* scan)
{
    const unsigned bytesPerLine = hd.bytesPerLine;
    switch (hd.kind) {
    case PcxMono: std::memcpy(scan, row, (size_t(w) + 7) / 8); break;
    case PcxFour:
        // Plane 0 gives the lowest bit of each colour index.
        for (int x = 0; x < w; ++x) {
            const int at = x >> 3, shift = 7 - (x & 7);
            scan[x] = uint8_t(((row[at] >> shift) & 1) | (((row[bytesPerLine + at] >> shift) & 1) << 1) |
                              (((row[2 * bytesPerLine + at] >> shift) & 1) << 2) |
                              (((row[3 * bytesPerLine + at] >> shift) & 1) << 3));
        }
        break;
    case PcxEight: std::memcpy(scan, row, size_t(w)); break;
    case PcxTrue: InterleavePlaneRows(row, bytesPerLine, size_t(w), 3, scan); break;
    }
}

// The run-length data from pos to dataEnd, read from the file as it goes: each call unpacks the
// bytes asked for, a run going on across the calls' ends.
class TPcxUnpacker {
public:
    TPcxUnpacker(PictureSource& source, uint64_t pos, uint64_t dataEnd)
        : m_source(source), m_pos(pos), m_end(dataEnd)
    {
        m_decoder.Carry = true;
    }
    void Unpack(uint8_t* to, uint64_t bytes)
    {
        for (uint64_t done = 0; done < bytes;) {
            size_t available = 0;
            const uint8_t* packed = m_source.ahead(m_pos, 2, &available);
            available = size_t(std::min<uint64_t>({available, m_end - m_pos, INT32_MAX}));
            const int32_t produced = m_decoder.Decode(packed, to + done, int32_t(available),
                                                      int32_t(std::min<uint64_t>(bytes - done, INT32_MAX)));
            // The file ends before the rows it announces.
            if (produced == 0 && m_decoder.Consumed == 0)
                RaisePictureError(kStreamReadError);
            done += uint64_t(produced);
            m_pos += m_decoder.Consumed;
        }
    }

private:
    PictureSource& m_source;
    uint64_t m_pos, m_end;
    TPCXRLE m_decoder;
};

} // namespace

QImage DecodePCX(const uint8_t* data, size_t size, bool* fourBit)
{
    PictureSource source(data, size, kStreamReadError);
    return DecodePCX(source, fourBit);
}

QImage DecodePCX(PictureSource& source, bool* fourBit)
{
    if (fourBit)
        *fourBit = false;
    const uint64_t size = source.size();
    uint8_t h[128];
    source.read(0, h, sizeof h);
    const PcxHeader hd = ReadPcxHeader(h);
    const QList<QRgb> table = hd.kind == PcxTrue ? QList<QRgb>() : PcxColourTable(source, hd, h);

    uint64_t dataSize = size - 128;
    if (hd.kind == PcxEight)
        dataSize = dataSize >= 769 ? dataSize - 769 : 0;
    const uint64_t lineSize = uint64_t(hd.planes) * hd.bytesPerLine;
    const uint64_t total = lineSize * uint64_t(hd.height);
    CheckPixelLimitOf(hd.width, hd.height, static_cast<long double>(total), dataSize, hd.runLength ? 32 : 1,
                      kNotPCX);
    // One count byte and one value give at most 63 bytes: a file too short for its rows ends
    // before them, however its runs go.
    CheckExpansion(total, dataSize, hd.runLength ? 32 : 1, kStreamReadError);
    if (!hd.runLength && dataSize < total)
        RaisePictureError(kStreamReadError);
    const QImage::Format format = hd.kind == PcxMono   ? QImage::Format_Mono
                                  : hd.kind == PcxTrue ? QImage::Format_BGR888
                                                       : QImage::Format_Indexed8;
    QImage image = NewImage(hd.width, hd.height, format, kNotPCX);
    if (hd.kind != PcxTrue)
        image.setColorTable(table);

    // Rows decode in blocks, read from the file as they go. Rows of one plane as long as the
    // picture's lines decode straight into the picture.
    TPcxUnpacker unpacker(source, 128, 128 + dataSize);
    if (hd.runLength && hd.kind == PcxEight && lineSize == uint64_t(image.bytesPerLine())) {
        unpacker.Unpack(image.bits(), total);
        return image;
    }
    const int height = int(hd.height), w = int(hd.width);
    const uint64_t blockRows = std::clamp<uint64_t>(kReadAhead / lineSize, 1, uint64_t(height));
    LargeBuffer block(size_t(blockRows * lineSize));
    uint64_t pos = 128;
    for (int y0 = 0; y0 < height; y0 += int(blockRows)) {
        const int rows = int(std::min<uint64_t>(blockRows, uint64_t(height - y0)));
        if (hd.runLength) {
            unpacker.Unpack(block.data(), uint64_t(rows) * lineSize);
        } else {
            source.read(pos, block.data(), size_t(rows * lineSize));
            pos += rows * lineSize;
        }
        for (int y = y0; y < y0 + rows; ++y)
            PcxScanLine(hd, block.data() + size_t(y - y0) * lineSize, w, image.scanLine(y));
    }
    if (fourBit)
        *fourBit = hd.kind == PcxFour;
    return image;
}

} // namespace imgread

void TPCXGraphic::LoadFromStream(QIODevice& stream)
{
    LoadEmptyOnFailure(*this, [&] {
        bool fourBit = false;
        QImage image = imgread::DecodeDevice(
            stream, [&](imgread::PictureSource& source) { return imgread::DecodePCX(source, &fourBit); });
        SetImage(std::move(image), fourBit);
    });
}

void TPCXGraphic::SaveToStream(QIODevice&) const
{
    RaiseNotWritten(*this);
}
