#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

// Widgets run offscreen; settings, state and temporary files go to folders of this run only,
// so tests never touch the user's own.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir scratch;
    const QString reg = scratch.path() + QStringLiteral("/registry");
    const QString tmp = scratch.path() + QStringLiteral("/tmp");
    const QString state = scratch.path() + QStringLiteral("/state");
    QDir().mkpath(reg);
    QDir().mkpath(tmp);
    setenv("KORVANE_REGISTRY_DIR", reg.toLocal8Bit().constData(), 1);
    setenv("TMPDIR", tmp.toLocal8Bit().constData(), 1);
    // Copies kept while files are written in place.
    setenv("XDG_STATE_HOME", state.toLocal8Bit().constData(), 1);
    // Qt's own settings (the file dialog's column widths and places) would outlive the run.
    const QString config = scratch.path() + QStringLiteral("/config");
    QDir().mkpath(config);
    setenv("XDG_CONFIG_HOME", config.toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // By the names' bytes: QTemporaryDir leaves names that are no UTF-8, which tests make.
    std::error_code error;
    std::filesystem::remove_all(QFile::encodeName(scratch.path()).constData(), error);
    return result;
}
