#pragma once
// Test seams of the kept copies (kept_copies.h).
#include <QString>
#include <cstdint>

// The folder of the copies kept while files are written in place (made when missing).
QString KeptCopiesFolder();
// Moves the kept copies' clock by seconds: copies are kept and judged old as if it were that much
// later. 0 puts it back.
void SetKeptCopyClockShift(int64_t seconds);
// Writes into folder a record as the program writes one, saying that copy (any file, even path
// itself) holds the earlier contents of the file path, with the identities, sizes and digests
// both have now: the most a planted record can claim. Set aside when asked. Its path, or empty.
QString WriteKeptRecordForTesting(const QString& folder, const QString& path, const QString& copy,
                                  bool setAside = false);
