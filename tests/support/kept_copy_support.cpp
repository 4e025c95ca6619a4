/*
 * Builds contents for tests, reads saved files back and kills saves partway. KilledWrite forks a
 * child that installs a step hook, then saves through WriteFileAtomic; the hook sends SIGKILL to
 * the child when the write reports the named step. The parent reports whether that kill happened.
 */
#include "support/kept_copy_support.h"

#include "platform/safe_write.h"
#include "platform/safe_write_testing.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

QByteArray Pattern(qsizetype size, int step, int modulo)
{
    QByteArray run(modulo, Qt::Uninitialized);
    for (int i = 0; i < modulo; ++i)
        run[i] = char(i * step % modulo);
    // One run of modulo bytes, repeated enough times to reach at least size bytes, then cut to
    // size: size 10 with modulo 4 gives 3 runs, 12 bytes, cut to 10.
    return run.repeated(size / modulo + 1).left(size);
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

ino_t Inode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

bool KilledWrite(const QString& path, const QByteArray& data, const char* step, bool named)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The naming switch and the hook are set only in the forked child, so the test process's
        // writer settings stay as they were.
        SetNamedTemporaryFiles(named);
        SetFileWriteStepHook([step](const char* reached) {
            if (std::strcmp(reached, step) == 0)
                ::kill(::getpid(), SIGKILL);
        });
        WriteFileAtomic(path, data);
        ::_exit(0);
    }
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that finished the write and reached _exit(0) never hit the step, so this gives
    // false; a failed fork gives false too.
    return pid > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace testsupport
