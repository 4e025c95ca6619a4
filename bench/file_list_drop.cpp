// File-list drop: the time from dropping COUNT selected names on the file-list dialog's memo to
// the memo holding them all, and the peak memory. Counts come as arguments (1,000, 10,000 and
// 100,000 by default).
#include "bench/document_bench.h"
#include "discdata/select_file_list_dlg.h"
#include "interface/settings_key.h"
#include "platform/registry.h"
#include "shellcontrols/shell_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString MakeFolder(const QString& root, int count)
{
    const QString dir = root + QStringLiteral("/names-%1").arg(count);
    QDir().mkpath(dir);
    const QByteArray base = QFile::encodeName(dir);
    for (int i = 0; i < count; ++i) {
        // Names of mixed length, as a music folder holds.
        const QByteArray name = base + "/Track " + QByteArray::number(i) + (i % 3 ? " - Live.mp3" : ".wav");
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    return dir;
}

} // namespace

int main(int argc, char** argv)
{
    const benchdoc::BenchScratch scratch;
    QApplication app(argc, argv);
    AnswerMessagesOnStderr();
    for (const int count : CountArguments(argc, argv, {1000, 10000, 100000})) {
        const QString dir = MakeFolder(scratch.scratch.path(), count);
        TRegIniFile(ProductKey()).WriteString(BasicInfo(), QStringLiteral("FileListLastDir"), dir);
        TSelectFileListDlg dlg;
        dlg.show();
        QElapsedTimer fill;
        fill.start();
        while ((dlg.NSShellList->Filling() || dlg.NSShellList->count() < count) && fill.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (dlg.NSShellList->count() != count)
            std::fprintf(stderr, "listed %d of %d files\n", dlg.NSShellList->count(), count);
        dlg.NSShellList->selectAll();
        const int runs = count >= 100000 ? 3 : 5;
        double best = 1e300;
        for (int r = 0; r < runs; ++r) {
            dlg.Memo->clear();
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            dlg.MemoDragDrop(dlg.NSShellList);
            // Laid out and painted: what the user waits for.
            dlg.Memo->repaint();
            best = std::min(best, double(t.nsecsElapsed()) / 1e6);
            if (dlg.Memo->blockCount() != count)
                std::fprintf(stderr, "memo holds %d of %d names\n", dlg.Memo->blockCount(), count);
        }
        std::printf("file_list_drop %d names: best %.0f ms of %d runs, peak %.0f MB\n", count, best, runs,
                    PeakResidentMB());
        std::fflush(stdout);
    }
    return 0;
}
