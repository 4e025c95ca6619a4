/*
 * Checks the two platform-version predicates on a table of platform id, major and minor numbers.
 * Each case asks both a given record directly and the parameterless forms after SetVersionRecord
 * stores that record. Storing nullptr afterwards makes both parameterless forms report true.
 */
#include "interface/version_checks_testing.h"

#include <gtest/gtest.h>

namespace {

TEST(Version, Win2000OrMeAndNTRules)
{
    const struct {
        const char* system;
        uint32_t platform, major, minor;
        bool nt, win2000OrMe;
    } cases[] = {
        {"Windows 95", 1, 4, 0, false, false},  {"Windows 98", 1, 4, 10, false, false},
        {"Windows Me", 1, 4, 90, false, true},  {"9x major 5", 1, 5, 0, false, true},
        {"NT 4", 2, 4, 0, true, false},         {"Windows 2000", 2, 5, 0, true, true},
        {"Windows XP", 2, 5, 1, true, true},    {"Vista", 2, 6, 0, true, false},
        {"Win32s", 0, 5, 90, false, false},     {"NT 3.51", 2, 3, 51, true, false},
    };
    for (const auto& c : cases) {
        OSVERSIONINFO v;
        v.dwPlatformId = c.platform;
        v.dwMajorVersion = c.major;
        v.dwMinorVersion = c.minor;
        EXPECT_EQ(IsWinNTVersion(v), c.nt) << c.system;
        EXPECT_EQ(IsWin2000OrMeVersion(v), c.win2000OrMe) << c.system;
        // The parameterless checks read the stored record, not the local one, so each case stores
        // its own before asking them.
        SetVersionRecord(&v);
        EXPECT_EQ(IsWinNT(), c.nt) << c.system;
        EXPECT_EQ(IsWin2000OrMe(), c.win2000OrMe) << c.system;
    }
    SetVersionRecord(nullptr);
    EXPECT_TRUE(IsWinNT());
    EXPECT_TRUE(IsWin2000OrMe());
}

} // namespace
