#pragma once
// What every document benchmark needs: a private scratch folder for settings and temporary files
// and message boxes answered on stderr.
#include "bench/peak_memory.h"
#include "platform/message_box_testing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Call before the QApplication exists.
inline void PrepareBenchEnvironment(const QTemporaryDir& scratch)
{
    qputenv("TMPDIR", QFile::encodeName(scratch.path() + "/tmp"));
    qputenv("KORVANE_REGISTRY_DIR", QFile::encodeName(scratch.path() + "/registry"));
    QDir().mkpath(scratch.path() + "/tmp");
    QDir().mkpath(scratch.path() + "/registry");
}

inline void AnswerMessagesOnStderr()
{
    SetMessageBoxHandler([](const MessageBoxCall& call) {
        std::fprintf(stderr, "message: %s\n", qPrintable(call.text));
        return IDOK;
    });
}

// The counts given as arguments (each at least 1), or the defaults when none is given.
inline std::vector<int> CountArguments(int argc, char** argv, std::vector<int> defaults)
{
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1, atoi(argv[i])));
    return counts.empty() ? defaults : counts;
}
