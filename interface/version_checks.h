#pragma once
// The system version tests: the record the program answers with and what it tells.
#include <cstdint>

constexpr uint32_t VER_PLATFORM_WIN32s = 0;
constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFO {
    uint32_t dwMajorVersion = 0;
    uint32_t dwMinorVersion = 0;
    uint32_t dwBuildNumber = 0;
    uint32_t dwPlatformId = 0;
};

bool IsWinNTVersion(const OSVERSIONINFO& v);
bool IsWin2000OrMeVersion(const OSVERSIONINFO& v);
// The record the program answers with (an NT 5 system, so the NT paths run).
OSVERSIONINFO GetVersionRecord();
bool IsWinNT();
bool IsWin2000OrMe();
