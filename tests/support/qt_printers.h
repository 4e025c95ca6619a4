#pragma once
// How a failed comparison prints the Qt values tests compare: as text, not as byte dumps.
// Every test file sees these (through the tests' precompiled header, or a forced include).
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    // Printable bytes as they are, the rest as escapes: names that are no UTF-8 stay readable.
    *os << '"';
    for (const char c : b) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\\' || u == '"')
            *os << '\\' << c;
        else if (u >= 0x20 && u < 0x7f)
            *os << c;
        else {
            static const char digits[] = "0123456789abcdef";
            *os << "\\x" << digits[u >> 4] << digits[u & 15];
        }
    }
    *os << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(list[i], os);
    }
    *os << '}';
}
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }
inline void PrintTo(const QPointF& p, std::ostream* os) { *os << '(' << p.x() << ", " << p.y() << ')'; }
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << 'x' << s.height(); }
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << '(' << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}
inline void PrintTo(const QRectF& r, std::ostream* os)
{
    *os << '(' << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}
inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << c.name(QColor::HexArgb).toStdString();
}
inline void PrintTo(const QMargins& m, std::ostream* os)
{
    *os << '(' << m.left() << ", " << m.top() << ", " << m.right() << ", " << m.bottom() << ')';
}
inline void PrintTo(const QUrl& u, std::ostream* os)
{
    PrintTo(u.toString(), os);
}
inline void PrintTo(const QKeySequence& k, std::ostream* os)
{
    PrintTo(k.toString(QKeySequence::PortableText), os);
}
inline void PrintTo(const QFont& f, std::ostream* os)
{
    PrintTo(f.toString(), os);
}
// A picture as its size, format and a checksum of its pixels: two pictures that differ show it
// without a dump of the object.
inline void PrintTo(const QImage& image, std::ostream* os)
{
    if (image.isNull()) {
        *os << "null image";
        return;
    }
    uint32_t sum = 2166136261u; // FNV-1a over each row's pixel bytes, without the padding
    const qsizetype rowBytes = (qsizetype(image.width()) * image.depth() + 7) / 8;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (qsizetype i = 0; i < rowBytes; ++i)
            sum = (sum ^ row[i]) * 16777619u;
    }
    static const char digits[] = "0123456789abcdef";
    *os << image.width() << 'x' << image.height() << " image, format " << int(image.format()) << ", pixels #";
    for (int shift = 28; shift >= 0; shift -= 4)
        *os << digits[(sum >> shift) & 15];
}
