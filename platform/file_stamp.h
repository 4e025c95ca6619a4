#pragma once
// What tells a run that a file changed on disk since it read or wrote it, and the lock writers
// of the files of one folder take, so that a read, a merge and a write are one step for every
// program that writes there.
#include <QString>
#include <cstdint>
#include <sys/types.h>

struct TFileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;

    // The file's stamp now; a missing file has exists false.
    static TFileStamp Of(const QString& path);
    bool operator==(const TFileStamp&) const = default;
};

// An exclusive advisory lock on a folder, held from construction to destruction; it waits for
// another holder. A folder that cannot be opened gives no lock (Held() false), and the writer
// goes on alone, as it would on a file system without locks.
class TFolderWriteLock {
public:
    explicit TFolderWriteLock(const QString& folder);
    ~TFolderWriteLock();
    TFolderWriteLock(const TFolderWriteLock&) = delete;
    TFolderWriteLock& operator=(const TFolderWriteLock&) = delete;
    bool Held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};
