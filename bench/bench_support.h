#pragma once
// What every document benchmark needs: a private scratch folder for settings and temporary files
// and message boxes answered on stderr.
#include "bench/peak_memory.h"
#include "platform/message_box_testing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// Call before the QApplication exists.
inline void PrepareBenchEnvironment(const QTemporaryDir& scratch)
{
    qputenv("TMPDIR", QFile::encodeName(scratch.path() + "/tmp"));
    qputenv("KORVANE_REGISTRY_DIR", QFile::encodeName(scratch.path() + "/registry"));
    // The user's papers and kept copies: never those of the user running the benchmark.
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path() + "/data"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(scratch.path() + "/state"));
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

// A benchmark's process: offscreen, a scratch folder of its own for settings and temporary files,
// the application object and messages written to stderr.
class BenchProcess {
public:
    BenchProcess(int& argc, char** argv) : m_ready(Prepare(scratch)), app(argc, argv) { AnswerMessagesOnStderr(); }
    QTemporaryDir scratch;

private:
    static bool Prepare(const QTemporaryDir& scratch)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        PrepareBenchEnvironment(scratch);
        return true;
    }
    bool m_ready;

public:
    QApplication app;
};

// "[COUNT] [--runs N]" and the flags given (each set when named): count and runs keep their
// defaults when not given; false, after the usage line, for a count below 1.
inline bool CountAndRunsArguments(int argc, char** argv, const char* usage, int& count, int& runs,
                                  std::vector<std::pair<const char*, bool*>> flags = {})
{
    for (int i = 1; i < argc; ++i) {
        const auto flag = std::find_if(flags.begin(), flags.end(),
                                       [&](const auto& f) { return std::strcmp(argv[i], f.first) == 0; });
        if (flag != flags.end()) {
            *flag->second = true;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if ((count = std::atoi(argv[i])) < 1) {
            std::fprintf(stderr, "usage: %s\n", usage);
            return false;
        }
    }
    return true;
}

// The counts given as arguments (each at least 1), or the defaults when none is given.
inline std::vector<int> CountArguments(int argc, char** argv, std::vector<int> defaults)
{
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1, atoi(argv[i])));
    return counts.empty() ? defaults : counts;
}
