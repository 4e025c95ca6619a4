// Bytes that are mostly UTF-8 in a QString and back, byte for byte.
#include <gtest/gtest.h>

#include "platform/lossless_text.h"

namespace {

template <size_t N>
QByteArray bytesOf(const char (&s)[N])
{
    return QByteArray(s, qsizetype(N - 1));
}

TEST(LosslessText, EveryByteStringComesBack)
{
    const QByteArray cases[] = {
        bytesOf(""),
        bytesOf("plain ascii"),
        bytesOf("caf\xC3\xA9 \xF0\x9F\x8E\xB5"), // good UTF-8
        bytesOf("/home/j\xF6rg/B\xFC"
                "cher"),             // Latin-1
        bytesOf("\xE2\x82"),         // a sequence cut short
        bytesOf("\xC0\xAF"),         // an overlong slash
        bytesOf("\xED\xA0\x80"),     // an encoded surrogate
        bytesOf("\xF4\x90\x80\x80"), // past Unicode
        bytesOf("\x80\xBF\xFE\xFF"), // stray continuation bytes and bytes never used
        bytesOf("a\0b"),
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toHex(' ').toStdString());
        const QString text = DecodeLosslessUtf8(bytes);
        EXPECT_EQ(EncodeLosslessUtf8(text), bytes);
        EXPECT_TRUE(LosslessUtf8RoundTrips(text));
        EXPECT_EQ(text.isValidUtf16(), bytes.isValidUtf8() || bytes.isEmpty());
    }
    // Each stray byte stands for itself as U+DC00 plus the byte.
    EXPECT_EQ(DecodeLosslessUtf8(bytesOf("B\xFCz")), QString::fromUtf16(u"B\xDCFCz"));
}

// Texts that did not come from bytes: stand-ins that together spell UTF-8, and other unpaired
// surrogates, would come back as something else.
TEST(LosslessText, TextsThatWouldComeBackOtherwiseAreTold)
{
    struct Case {
        QString text;
        bool roundTrips;
    };
    const Case cases[] = {
        {QStringLiteral("Stra\u00DFe \u65E5\u672C"), true},
        {QString::fromUtf16(u"\xD83C\xDFB5"), true},  // a pair
        {QString::fromUtf16(u"x\xDCF6y"), true},      // one byte that is no UTF-8
        {QString::fromUtf16(u"\xDCC3\xDCA9"), false}, // two that spell "é"
        {QString::fromUtf16(u"\xD800"), false},       // an unpaired high surrogate
        {QString::fromUtf16(u"\xDC10"), false},       // a low surrogate that stands for no byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toUtf8().toHex(' ').toStdString());
        EXPECT_EQ(LosslessUtf8RoundTrips(c.text), c.roundTrips);
    }
}

} // namespace
