/*
 * Pins two text helpers: ReplaceAll on overlapping, empty, case-differing and self-containing
 * patterns, and IsNumberText in plain and hex modes, each table row naming its input when it
 * fails.
 */
#include "document/text_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(TextHelpers, ReplaceAll)
{
    const struct {
        const char *text, *pattern, *replacement, *expected;
    } cases[] = {
        {"aaaa", "aa", "a", "aa"},      {"a.b.c", ".", "", "abc"},     {"abc", "", "x", "abc"},
        {"abc", "d", "x", "abc"},       {"abab", "ab", "abab", "abababab"}, {"", "a", "b", ""},
        {"Aa", "a", "b", "Ab"},         {"x&y&&z", "&", "&&", "x&&y&&&&z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAll(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern), QString::fromUtf8(c.replacement)),
                  QString::fromUtf8(c.expected))
            << c.text << " / " << c.pattern;
}

TEST(TextHelpers, IsNumberText)
{
    const struct {
        const char* text;
        bool hex;
        bool expected;
    } cases[] = {
        {"", false, false},  {"0", false, true},   {"0123456789", false, true}, {"12a", false, false},
        {"-1", false, false}, {" 1", false, false}, {"0x", true, false},        {"0x1f", true, true},
        {"0X1F", true, true}, {"zz1F", true, true}, {"0x1g", true, false},      {"", true, false},
        {"0xF", true, true},  {"0x 1", true, false},
    };
    // Hex mode skips the first two characters unchecked, so "zz1F" passes, while "0x" alone, a
    // blank or a 'g' after them fails; plain mode wants a non-empty run of ASCII digits only.
    for (const auto& c : cases)
        EXPECT_EQ(IsNumberText(QString::fromUtf8(c.text), c.hex), c.expected) << '"' << c.text << "\" hex " << c.hex;
    EXPECT_FALSE(IsNumberText(QStringLiteral("٣"), false));  // other scripts' digits do not count
}

} // namespace
