/*
 * Keeps bytes that are mostly UTF-8 in a QString and gets them back. Decoding hands runs of valid
 * UTF-8 to QString::fromUtf8 and turns each byte that starts no valid sequence into the lone low
 * surrogate 0xDC00 plus that byte. Encoding finds those lone surrogates, writes their bytes again,
 * and converts the text between them as UTF-8.
 */
#include "platform/lossless_text.h"

#include <algorithm>

int Utf8SequenceLength(const uint8_t* p, qsizetype n)
{
    const uint8_t c = p[0];
    if (c < 0x80)
        return 1;
    int len = 0;
    uint32_t min = 0, code = 0;
    if ((c & 0xE0) == 0xC0) {
        len = 2, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    // E2 82 AC gives 3 (code 0x20AC). C0 80 is overlong, since its code 0 is below 0x80, and ED A0
    // 80 is a surrogate, so both give 0, as does any sequence cut short by n.
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are no UTF-8.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return len;
}

QString DecodeLosslessUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    qsizetype from = 0; // start of the run of good UTF-8 not yet decoded
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int len = Utf8SequenceLength(p + i, n - i);
        if (len > 0) {
            i += len;
            continue;
        }
        out += QString::fromUtf8(bytes.sliced(from, i - from));
        out += QChar(char16_t(0xDC00 + p[i]));
        from = ++i;
    }
    out += QString::fromUtf8(bytes.sliced(from));
    return out;
}

namespace {

// The first unpaired U+DC80..U+DCFF at or after from, or text.size().
qsizetype nextByteStandIn(QStringView text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A low surrogate right after a high one is half of a real pair, not a byte.
        if (c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && text[i - 1].isHighSurrogate()))
            return i;
    }
    return text.size();
}

} // namespace

QByteArray EncodeLosslessUtf8(QStringView text)
{
    qsizetype at = nextByteStandIn(text, 0);
    if (at == text.size())
        return text.toUtf8();
    QByteArray out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (at < text.size()) {
        out += text.mid(from, at - from).toUtf8();
        out += char(text[at].unicode() - 0xDC00);
        from = at + 1;
        at = nextByteStandIn(text, from);
    }
    out += text.mid(from).toUtf8();
    return out;
}

bool LosslessUtf8RoundTrips(QStringView text)
{
    // Text without surrogates is plain UTF-8 both ways.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); }))
        return true;
    return DecodeLosslessUtf8(EncodeLosslessUtf8(text)) == text;
}
