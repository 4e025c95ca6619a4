#pragma once
// Test seams of the kept copies (kept_copies.h).
#include <QString>
#include <cstdint>

// The folder of the copies kept while files are written in place (made when missing).
QString KeptCopiesFolder();
// Moves the kept copies' clock by seconds: copies are kept and judged old as if it were that much
// later. 0 puts it back.
void SetKeptCopyClockShift(int64_t seconds);
