#pragma once
#include "platform/message_box_testing.h"

#include <QString>
#include <linux/types.h>
#include <chrono>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <optional>
#include <thread>
#include <QStringList>

struct PaperType;
class TRegIniFile;

namespace testsupport {
// The program's settings, under its product key.
TRegIniFile Settings();
// A fresh empty folder under the test's own temporary root; removed at exit.
QString freshDir(const QString& name);
// What work returns, run on a thread of its own; empty when it has not ended within a minute.
// The thread is then left behind, so that a test of something that would hang fails instead.
template <class F>
auto ResultUnlessHung(F work) -> std::optional<decltype(work())>
{
    auto done = std::make_shared<std::promise<decltype(work())>>();
    std::thread([done, work = std::move(work)]() mutable { done->set_value(work()); }).detach();
    auto result = done->get_future();
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}
// A FIFO without a writer and a link to /dev/zero in dir, named "pipe" and "zero" with suffix:
// things a reader that opens whatever it is given would wait on, or read without end.
QStringList NoPlainFiles(const QString& dir, const QString& suffix);
// Path of a file under tests/fixtures.
QString fixture(const QString& relative);
// Writes data as the file name in dir and returns its path.
QString writeFile(const QString& dir, const QString& name, const QByteArray& data);
// Writes data as the file at path, over what it held (the same file, as cp does), and returns the
// path. A file that cannot be written whole fails the test.
QString writeFile(const QString& path, const QByteArray& data);
// A fresh program folder (as freshDir) whose "Paper" folder holds these papers in one file.
QString programWithPapers(const QString& name, std::initializer_list<const PaperType*> papers);
// The paper files the build lays beside the program (KORVANE_BIN_DIR's "Paper": the definition
// and translation files, the mask table and pictures), relative to that folder, sorted; what a run
// of an earlier build may have written there ("user.def", ".EXT" files) is not among them.
QStringList ShippedPaperFiles();
// Copies those of ShippedPaperFiles() that match one of patterns (all when none) into paperDir.
void CopyShippedPapers(const QString& paperDir, const QStringList& patterns = {});

// Answers every message box with answer (OK unless told) and keeps its text while it lives.
class MessageRecorder {
public:
    explicit MessageRecorder(int answer = IDOK) : answer(answer)
    {
        SetMessageBoxHandler([this](const MessageBoxCall& call) {
            texts << call.text;
            captions << call.caption;
            return this->answer;
        });
    }
    ~MessageRecorder() { SetMessageBoxHandler(nullptr); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    int answer;
    QStringList texts;
    QStringList captions;
};

// Makes a folder refuse new entries while it lives: its write bits go, and where they stop no
// one (root) the immutable flag is set. Ok() is false when neither works here.
class FolderLock {
public:
    explicit FolderLock(const QString& dir);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Ok() const { return m_ok; }

private:
    QString m_dir;
    bool m_immutable = false;
    bool m_ok = false;
};

// Runs body as a user whom file permissions stop, also when the tests run as root: on a thread of
// its own whose capabilities are all dropped (the thread keeps the user's id, so the user's own
// folders stay open to it; a mode without the owner's bit stops it). Returns when body is done.
void WithoutPrivileges(const std::function<void()>& body);
// While it lives, this thread acts without its capabilities (as a plain user, also when the tests
// run as root) and gets them back after: for code that must stay on the window's thread.
class PrivilegesSetAside {
public:
    PrivilegesSetAside();
    ~PrivilegesSetAside();
    PrivilegesSetAside(const PrivilegesSetAside&) = delete;
    PrivilegesSetAside& operator=(const PrivilegesSetAside&) = delete;

private:
    __u32 m_effective[2] = {};
};
}
