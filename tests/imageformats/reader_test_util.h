#pragma once
// Shared by the reader tests: fixtures, reference pixels and pixel comparison, and files of the
// formats that have no fixtures.
#include "imageformats/bounded_reader.h"
#include "imageformats/picture_error.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace readertest {

inline QString FixturePath(const QString& name)
{
    return QStringLiteral(KORVANE_FIXTURES_DIR "/images/") + name;
}

inline QByteArray Fixture(const QString& name)
{
    QFile f(FixturePath(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// Pixels decoded by the reference tool (Pillow or netpbm), written beside the fixture.
inline QImage Reference(const QString& name)
{
    QImage ref(FixturePath(name + QStringLiteral(".ppm")), "PPM");
    EXPECT_FALSE(ref.isNull()) << name.toStdString();
    return ref;
}

// Compares colours pixel by pixel, within tolerance per channel.
inline ::testing::AssertionResult SamePixels(const QImage& got, const QImage& want, int tolerance = 0)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "size " << got.width() << "x" << got.height()
                                             << ", expected " << want.width() << "x" << want.height();
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > tolerance || std::abs(qGreen(a) - qGreen(b)) > tolerance
                || std::abs(qBlue(a) - qBlue(b)) > tolerance)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << (a & 0xffffff) << ", expected "
                       << (b & 0xffffff);
        }
    return ::testing::AssertionSuccess();
}

// A PAM file of RGB_ALPHA pixels as an ARGB32 picture; null when it is not one.
inline QImage ReadPAM(const QByteArray& b)
{
    const int end = int(b.indexOf("ENDHDR\n"));
    if (!b.startsWith("P7\n") || end < 0)
        return QImage();
    int w = 0, h = 0;
    for (const QByteArray& l : b.left(end).split('\n')) {
        if (l.startsWith("WIDTH "))
            w = l.mid(6).toInt();
        if (l.startsWith("HEIGHT "))
            h = l.mid(7).toInt();
    }
    if (w <= 0 || h <= 0 || b.size() != end + 7 + 4 * qsizetype(w) * h)
        return QImage();
    QImage img(w, h, QImage::Format_ARGB32);
    const uchar* p = reinterpret_cast<const uchar*>(b.constData()) + end + 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4)
            img.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
    return img;
}

// Pixels with alpha as the reference tool wrote them (PAM, RGB_ALPHA).
inline QImage ReferencePAM(const QString& name)
{
    const QImage img = ReadPAM(Fixture(name + QStringLiteral(".pam")));
    EXPECT_FALSE(img.isNull()) << name.toStdString();
    return img;
}

// Compares the alpha of ARGB32 pictures pixel by pixel.
inline ::testing::AssertionResult SameAlpha(const QImage& got, const QImage& want)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "size differs";
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if (qAlpha(got.pixel(x, y)) != qAlpha(want.pixel(x, y)))
                return ::testing::AssertionFailure()
                       << "alpha at (" << x << ", " << y << ") is " << qAlpha(got.pixel(x, y))
                       << ", expected " << qAlpha(want.pixel(x, y));
    return ::testing::AssertionSuccess();
}

// A picture read from a file cut short: every sample (the index of an indexed picture, else
// each channel, alpha too) is the whole file's, or 0 where the file ended; some are the whole
// file's and some are 0 where the whole file has another value.
inline ::testing::AssertionResult ShowsWhatWasRead(const QImage& got, const QImage& whole)
{
    if (got.size() != whole.size())
        return ::testing::AssertionFailure() << "size " << got.width() << "x" << got.height();
    const bool indexed = got.format() == QImage::Format_Indexed8;
    int same = 0, blank = 0;
    const auto sample = [&](int a, int b) {
        if (a == b)
            ++same;
        else if (a == 0)
            ++blank;
        else
            return false;
        return true;
    };
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            bool ok = true;
            if (indexed) {
                ok = sample(got.pixelIndex(x, y), whole.pixelIndex(x, y));
            } else {
                const QRgb a = got.pixel(x, y), b = whole.pixel(x, y);
                for (const int shift : {0, 8, 16, 24})
                    if (shift < 24 || got.hasAlphaChannel())
                        ok = ok && sample(int(a >> shift) & 0xFF, int(b >> shift) & 0xFF);
            }
            if (!ok)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << got.pixel(x, y)
                       << ", neither " << whole.pixel(x, y) << " nor 0 where it differs";
        }
    if (same == 0 || blank == 0)
        return ::testing::AssertionFailure() << same << " samples read, " << blank << " 0";
    return ::testing::AssertionSuccess();
}

using Decoder = std::function<QImage(const uint8_t*, size_t)>;

inline QImage Decode(const Decoder& decode, const QByteArray& bytes)
{
    return decode(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

// The message a decode raises, or "" when it succeeds.
inline std::string DecodeError(const Decoder& decode, const QByteArray& bytes)
{
    try {
        Decode(decode, bytes);
    } catch (const EPictureError& e) {
        return e.what();
    }
    return {};
}

using SourceDecoder = std::function<QImage(imgread::PictureSource&)>;

// The decode of bytes read from a device as decoding goes, through a window of a few bytes so
// that every read beyond the first crosses its end; message is the reader's.
inline QImage DecodeFromDevice(const SourceDecoder& decode, const QByteArray& bytes, const char* message,
                               size_t window = 7)
{
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    imgread::PictureSource source(device, message, window);
    return decode(source);
}

// Read from a device, the file gives what it gives from memory: the same picture, or the same
// message.
inline ::testing::AssertionResult SameFromDevice(const Decoder& whole, const SourceDecoder& decode,
                                                 const QByteArray& bytes, const char* message)
{
    std::string wholeError, deviceError;
    QImage fromMemory, fromDevice;
    try {
        fromMemory = Decode(whole, bytes);
    } catch (const EPictureError& e) {
        wholeError = e.what();
    }
    for (const size_t window : {size_t(7), size_t(1) << 20}) {
        fromDevice = QImage();
        try {
            fromDevice = DecodeFromDevice(decode, bytes, message, window);
            deviceError.clear();
        } catch (const EPictureError& e) {
            deviceError = e.what();
        }
        if (deviceError != wholeError)
            return ::testing::AssertionFailure()
                   << "window " << window << ": \"" << deviceError << "\" from the device, \"" << wholeError
                   << "\" from memory";
        if (fromDevice != fromMemory)
            return ::testing::AssertionFailure() << "window " << window << ": other pixels from the device";
    }
    return ::testing::AssertionSuccess();
}

struct DamagedCase {
    const char* what;
    QByteArray bytes;
    const char* message;
};

// Big-endian and little-endian writers for hand-built files.
inline void PutBE16(QByteArray& b, int at, uint16_t v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}
inline void PutBE32(QByteArray& b, int at, uint32_t v)
{
    PutBE16(b, at, uint16_t(v >> 16));
    PutBE16(b, at + 2, uint16_t(v));
}
inline void PutLE16(QByteArray& b, int at, uint16_t v)
{
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}
inline void AppendBE16(QByteArray& b, uint16_t v)
{
    b.append(char(v >> 8)).append(char(v));
}
inline void AppendBE32(QByteArray& b, uint32_t v)
{
    AppendBE16(b, uint16_t(v >> 16));
    AppendBE16(b, uint16_t(v));
}
inline void AppendLE16(QByteArray& b, uint16_t v)
{
    b.append(char(v)).append(char(v >> 8));
}

// Files of the formats without fixtures, made here.

// A Dr. Halo picture: one literal packet per row.
inline QByteArray CUTFile(int w, const std::vector<std::vector<uint8_t>>& rows)
{
    QByteArray b;
    AppendLE16(b, uint16_t(w));
    AppendLE16(b, uint16_t(rows.size()));
    AppendLE16(b, 0);
    for (const auto& row : rows) {
        QByteArray r;
        // One literal packet per row, then the row's end.
        r.append(char(row.size()));
        for (uint8_t v : row)
            r.append(char(v));
        r.append('\0');
        AppendLE16(b, uint16_t(r.size()));
        b += r;
    }
    return b;
}

// An old-style Autodesk picture whose pixels count up from 0.
inline QByteArray AutodeskFile(int w, int h)
{
    QByteArray b;
    AppendLE16(b, 0x9119);
    QByteArray header(30, '\0');
    PutLE16(header, 0, uint16_t(w));
    PutLE16(header, 2, uint16_t(h));
    b += header;
    for (int i = 0; i < 256; ++i)
        b.append(char(i % 64)).append(char(63)).append(char(0));
    for (int i = 0; i < w * h; ++i)
        b.append(char(i));
    return b;
}

// A Photo-CD image pack whose luma at stored row r, column i is (r + i) % 100 with neutral
// chroma, so each pixel is grey round(luma * 1.3584).
inline QByteArray PCDFile(int rotation)
{
    QByteArray b(196608 + 256 * 3 * 768, '\0');
    std::memcpy(b.data() + 2048, "PCD_IPI", 7);
    b[194635] = char(rotation);
    const int offsets[3] = {8192, 47104, 196608};
    for (int res = 0; res < 3; ++res) {
        const int W = 192 << res, H = 128 << res;
        for (int r = 0; r < H; r += 2) {
            char* g = b.data() + offsets[res] + (r / 2) * 3 * W;
            for (int i = 0; i < W; ++i) {
                g[i] = char((r + i) % 100);
                g[W + i] = char((r + 1 + i) % 100);
            }
            std::memset(g + 2 * W, 156, W / 2);
            std::memset(g + 2 * W + W / 2, 137, W / 2);
        }
    }
    return b;
}

} // namespace readertest
