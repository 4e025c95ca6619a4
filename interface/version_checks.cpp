/*
 * Answers the system version tests from one record: a fixed NT 5 record by default, or the one a
 * test pinned through SetVersionRecord, which IsWinNT and IsWin2000OrMe read afresh on each call.
 */
#include "interface/version_checks.h"
#include "interface/version_checks_testing.h"

namespace {

// Set only by SetVersionRecord; while it is false, g_pinnedVersion is not read.
bool g_versionPinned = false;
OSVERSIONINFO g_pinnedVersion;

} // namespace

bool IsWinNTVersion(const OSVERSIONINFO& v)
{
    return v.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool IsWin2000OrMeVersion(const OSVERSIONINFO& v)
{
    switch (v.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
        return v.dwMajorVersion == 5 || (v.dwMinorVersion == 90 && v.dwMajorVersion >= 4);
    case VER_PLATFORM_WIN32_NT:
        return v.dwMajorVersion == 5;
    default:
        return false;
    }
}

OSVERSIONINFO GetVersionRecord()
{
    if (g_versionPinned)
        return g_pinnedVersion;
    OSVERSIONINFO v;
    v.dwMajorVersion = 5;
    v.dwMinorVersion = 1;
    v.dwBuildNumber = 2600;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    return v;
}

void SetVersionRecord(const OSVERSIONINFO* v)
{
    // nullptr clears the flag but leaves the old record in place, where it is no longer read.
    g_versionPinned = v != nullptr;
    if (v)
        g_pinnedVersion = *v;
}

bool IsWinNT()
{
    return IsWinNTVersion(GetVersionRecord());
}

bool IsWin2000OrMe()
{
    return IsWin2000OrMeVersion(GetVersionRecord());
}
