#pragma once
// Test seams of the safe writes (safe_write.h).
#include <QString>
#include <functional>

// Called with the name of each step a write reaches, so that a test can stop the writer there:
// "temporary-half-written", "temporary-synced", "temporary-named" (an unnamed temporary file got
// its name beside the file), "replaced" (renamed over the file, its journal entry not yet gone);
// in place: "copy-half-written", "record-written" (the copy's record is on disk, the copy not yet
// named), "copy-kept" (the earlier contents are kept, whole and on disk), "in-place-marked" (the
// file's start is cleared and on disk), "in-place-half-written" (half of the rest),
// "in-place-tail-synced" (all but the start is on disk), "in-place-synced" (the new contents
// are on disk, the copy not yet removed); putting a kept copy back (the same steps of the write
// in place): "restore-half-written". nullptr stops calling.
void SetFileWriteStepHook(std::function<void(const char* step)> hook);
// Temporary files are named from the start, as on a file system without unnamed files.
void SetNamedTemporaryFiles(bool named);
