/*
 * Reads a file's device, inode, size and nanosecond times through stat so stamps can be compared
 * for equality. It also holds an exclusive flock on a folder until its descriptor closes.
 */
#include "platform/file_stamp.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TFileStamp TFileStamp::Of(const QString& path)
{
    TFileStamp s;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
    s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

TFolderWriteLock::TFolderWriteLock(const QString& folder)
{
    // The folder itself carries the lock: no lock file is left beside the files it guards.
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;
    int rc;
    // A signal during the wait retries it; any other failure leaves Held() false.
    do
        rc = ::flock(m_fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    m_held = rc == 0;
}

TFolderWriteLock::~TFolderWriteLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
