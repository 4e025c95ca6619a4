#include "test_process.h"

#include "app/new_dlg.h"
#include "app/paper_tree.h"
#include "app/startup.h"
#include "app/twain.h"
#include "controls/color_palette_testing.h"
#include "controls/font_combo_box_testing.h"
#include "controls/control_strings.h"
#include "controls/host_dialog_testing.h"
#include "controls/folder_dialog.h"
#include "controls/value_edit.h"
#include "discdata/asocket/winsock_testing.h"
#include "discdata/cddb_list_dlg.h"
#include "document/main_window_link.h"
#include "document/paper_catalogue_testing.h"
#include "document/print_job_testing.h"
#include "interface/context_help_testing.h"
#include "interface/file_dialogs_testing.h"
#include "interface/interface_language.h"
#include "interface/version_checks_testing.h"
#include "platform/bitmap.h"
#include "platform/bitmap_testing.h"
#include "platform/clipboard_keeper_testing.h"
#include "platform/codepage_testing.h"
#include "platform/cursors.h"
#include "platform/file_icons.h"
#include "platform/help_context.h"
#include "platform/language_library_testing.h"
#include "platform/message_box_testing.h"
#include "platform/nested_loop_testing.h"
#include "platform/printer.h"
#include "platform/kept_copies.h"
#include "platform/safe_write.h"
#include "platform/kept_copies_testing.h"
#include "platform/safe_write_testing.h"
#include "platform/shell_execute_testing.h"
#include "platform/translated_text.h"
#include "shellcontrols/shell_list_testing.h"
#include "shellcontrols/shell_namespace_testing.h"
#include "shellcontrols/shell_utils.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <cups/cups.h>
#include <sys/stat.h>

extern char** environ;

namespace testsupport {

namespace {

// The folders each test gets afresh, by the variable that names them. A home of its own keeps
// what the tools a test starts write (a window manager, font caches) out of the user's.
const std::pair<const char*, const char*> kTestFolders[] = {
    {"HOME", "home"},
    {"TMPDIR", "tmp"},
    {"KORVANE_REGISTRY_DIR", "registry"},
    {"XDG_CONFIG_HOME", "config"}, // Qt's own settings (the file dialog's columns and places)
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_DATA_HOME", "data"},
    {"XDG_STATE_HOME", "state"},   // copies kept while files are written in place
    {"XDG_RUNTIME_DIR", "runtime"},
};

constexpr const char* kFolderVariable = "KORVANE_TESTS_FOLDER";

// How often the modal window or nested loop waiting is looked at.
constexpr int kModalWatchMs = 1000;

using Environment = std::map<std::string, std::string>;

Environment CurrentEnvironment()
{
    Environment env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const size_t eq = text.find('=');
        if (eq != std::string::npos)
            env.emplace(text.substr(0, eq), text.substr(eq + 1));
    }
    return env;
}

void RemoveTree(const QString& path)
{
    // By the names' bytes: tests make names that are no UTF-8.
    std::error_code error;
    std::filesystem::remove_all(QFile::encodeName(path).constData(), error);
}

struct ProcessState {
    QString folder;
    QString testFolder;
    int tests = 0;
    Environment environment;
    QString workingFolder;
    unsigned language = 0;
    int64_t pixelLimit = 0;
    bool insertKey = false;
    QString scanner;
    // Installs the hooks as the program installed them as it started.
    std::function<void()> programHooks;
    QPointer<QTimer> modalWatch; // goes with the application
    QPointer<QWidget> waiting;
    uint64_t waitingLoop = 0; // a nested loop without a window of its own
    QElapsedTimer waitingSince;
    int waitLimit = ModalWaitLimitMs;
    std::optional<QPoint> pointer; // where the pointer was as the first test began
};

ProcessState* g_state = nullptr;

// A modal window that has waited for an answer past the limit fails its test and is closed; so
// does a nested loop of the program's (a drag, a wait) that has run that long: it is ended as
// the user's Escape would.
void WatchModalWait(ProcessState& state)
{
    const char* loopName = "";
    const uint64_t loop = RunningNestedLoop(&loopName);
    QWidget* modal = nullptr;
    if (!loop) {
        modal = QApplication::activePopupWidget();
        if (!modal)
            modal = QApplication::activeModalWidget();
    }
    if (modal != state.waiting || loop != state.waitingLoop) {
        state.waiting = modal;
        state.waitingLoop = loop;
        state.waitingSince.start();
        return;
    }
    if ((!modal && !loop) || state.waitingSince.elapsed() < state.waitLimit)
        return;
    state.waiting = nullptr;
    state.waitingLoop = 0;
    if (loop) {
        ADD_FAILURE() << "a nested event loop (" << loopName << ") was left running for "
                      << state.waitLimit / 1000.0 << " s; it is ended";
        EndNestedLoop(loop);
        return;
    }
    ADD_FAILURE() << "a modal window (" << modal->metaObject()->className() << " \""
                  << modal->windowTitle().toStdString() << "\") was left waiting for an answer for "
                  << state.waitLimit / 1000.0 << " s; it is closed";
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

// The pointer as the first test found it: no button held (a double click of QTest's leaves its
// button held, and every later move carries it: a view takes it for a drag), and where it was (a
// move onto the point the pointer is already at moves nothing).
void PutPointerBack(ProcessState& state)
{
    if (!state.pointer)
        state.pointer = QCursor::pos();
    const Qt::MouseButtons held = QGuiApplication::mouseButtons() | QTestPrivate::qtestMouseButtons;
    if (held != Qt::NoButton) {
        QWidget releasedOn;
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton,
                                             Qt::ForwardButton})
            if (held & button)
                QTest::mouseRelease(&releasedOn, button);
    }
    // The move the window system queues for it is taken now, while no test's window is there:
    // taken later, it would reach the next test's window as a move of the user's.
    if (QCursor::pos() != *state.pointer) {
        QCursor::setPos(*state.pointer);
        QCoreApplication::processEvents();
    }
}

// The folders of kTestFolders under root, made, by their variables.
Environment MakeFolders(const QString& root)
{
    Environment folders;
    for (const auto& [variable, name] : kTestFolders) {
        const QString path = root + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        folders[variable] = QFile::encodeName(path).toStdString();
    }
    return folders;
}

void RestoreEnvironment(const Environment& wanted)
{
    const Environment now = CurrentEnvironment();
    for (const auto& [name, value] : now)
        if (!wanted.count(name))
            qunsetenv(name.c_str());
    for (const auto& [name, value] : wanted) {
        const auto it = now.find(name);
        if (it == now.end() || it->second != value)
            qputenv(name.c_str(), QByteArray::fromStdString(value));
    }
}

} // namespace

TestProcess::TestProcess()
{
    g_state = new ProcessState;
    // Not under TMPDIR, which names a folder of each test. A process a test starts from this
    // executable (a death test's child, which ends without cleaning up) makes its folder inside
    // its parent's, which the parent removes.
    QByteArray base = qgetenv(kFolderVariable);
    if (base.isEmpty() || !QFileInfo(QFile::decodeName(base)).isDir())
        base = qgetenv("TMPDIR");
    const QString parent = base.isEmpty() ? QStringLiteral("/tmp") : QFile::decodeName(base);
    const std::string pattern = QFile::encodeName(parent + QStringLiteral("/korvane-tests-XXXXXX")).toStdString();
    std::string made = pattern;
    if (!::mkdtemp(made.data())) {
        std::fprintf(stderr, "cannot make the tests' folder %s\n", pattern.c_str());
        std::exit(1);
    }
    g_state->folder = QFile::decodeName(QByteArray::fromStdString(made));
    qputenv(kFolderVariable, QByteArray::fromStdString(made));
    for (const auto& [variable, path] : MakeFolders(g_state->folder + QStringLiteral("/start")))
        qputenv(variable.c_str(), QByteArray::fromStdString(path));
    g_state->environment = CurrentEnvironment();
    g_state->workingFolder = QDir::currentPath();
    g_state->language = CurrentLanguage;
    g_state->pixelLimit = GraphicPixelLimit();
    g_state->insertKey = TValueEdit::GetInsertKeyState();
    g_state->scanner = CTWAIN::Source();
    // What the program installs as it starts: while its static objects are made, and at start.
    InstallProgramHooks();
    g_state->programHooks = [helpContext = SetHelpContextHandler(nullptr),
                             controlStrings = SetControlStringLoader(nullptr),
                             textTranslator = SetTextTranslator(nullptr), fileTypeNamer = SetFileTypeNamer(nullptr),
                             keptCopyNamer = SetKeptCopyNamer(nullptr), shellStrings = SetNSStringLoader(nullptr),
                             folderIdListPath = SetFolderIdListPath(nullptr)] {
        SetHelpContextHandler(helpContext);
        SetControlStringLoader(controlStrings);
        SetTextTranslator(textTranslator);
        SetFileTypeNamer(fileTypeNamer);
        SetKeptCopyNamer(keptCopyNamer);
        SetNSStringLoader(shellStrings);
        SetFolderIdListPath(folderIdListPath);
    };
    g_state->programHooks();
}

TestProcess::~TestProcess()
{
    RemoveTree(g_state->folder);
    delete g_state;
    g_state = nullptr;
}

void TestProcess::StartTest()
{
    ProcessState& state = *g_state;

    // Fresh folders. The last test's stay until the process ends: the folder watchers of the
    // process would see them go, and tell the next test's windows.
    state.testFolder = state.folder + QStringLiteral("/test-%1").arg(++state.tests);
    Environment environment = state.environment;
    for (const auto& [variable, path] : MakeFolders(state.testFolder))
        environment[variable] = path;
    RestoreEnvironment(environment);
    QDir::setCurrent(state.workingFolder);

    // Hooks and seams: what the program installs itself, or none.
    state.programHooks();
    SetMessageBoxHandler(nullptr);
    SetMessageCaptionLoader(nullptr);
    SetHelpPopupHandler(nullptr);
    SetFileDialogHandler(nullptr);
    SetVersionRecord(nullptr);
    SetColorDialogHandler(nullptr);
    SetFontEnumerator(nullptr);
    SetDialogBaseUnits(0);
    SetShellOpenHandler(nullptr);
    SetFileWriteStepHook(nullptr);
    SetNamedTemporaryFiles(false);
    SetKeptCopyClockShift(0);
    // Files put back from kept copies that no one was told of yet are forgotten.
    SetPutBackNotice([](const QString&, const QString&) {});
    SetPutBackNotice(nullptr);
    SetClipboardKeeperForTesting({}, {});
    SetLocaleLanguageTable(nullptr);
    SetAnsiCodePage(0);
    SetGraphicPixelLimit(state.pixelLimit);
    TPictureMemoryBudget::SetDefaultPictureMemoryBudget(0);
    SetPrintJobStartHook(nullptr);
    SetMountTableFile(QString());
    SetWinsockLoadFailure(0);
    SetASocketResolver(nullptr);
    SetASocketAddressResolver(nullptr);
    SetMainWindowLink(nullptr);
    SetPaperEditor(nullptr);
    TCDDBListDlg::SetTemplateQuery(nullptr);

    // The interface language.
    FreeLanguageDll();
    CurrentLanguage = state.language;

    // Registries and choices: the screen's cursor put back (and any other a test left forced),
    // the pointer, the numbered cursors, the printer's choices, the scanner, the numeric edits' insert key,
    // the paper catalogue and the paper trees kept from it.
    Screen->SetScreenCursor(crDefault);
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    PutPointerBack(state);
    *Screen = TScreen();
    *Printer() = TPrinter();
    CTWAIN::SetSource(state.scanner);
    TValueEdit::SetInsertKeyState(state.insertKey);
    TPaperTrees::Instance()->ForgetTrees();
    ForgetPaperCatalogue();

    // Caches: libcups's server of this thread (read again from CUPS_SERVER), the column widths
    // every shell list shares.
    cupsSetServer(nullptr);
    ForgetShellListColumnWidths();

    // Every modal wait has a deadline.
    if (!state.modalWatch) {
        state.modalWatch = new QTimer(qApp);
        QObject::connect(state.modalWatch, &QTimer::timeout, [] { WatchModalWait(*g_state); });
        state.modalWatch->start();
    }
    state.waiting = nullptr;
    state.waitingLoop = 0;
    state.waitLimit = ModalWaitLimitMs;
    state.modalWatch->setInterval(kModalWatchMs);
}

void SetModalWaitLimit(int ms)
{
    g_state->waitLimit = ms;
    if (g_state->modalWatch)
        g_state->modalWatch->setInterval(std::min(kModalWatchMs, std::max(ms / 4, 10)));
}

QString ProcessFolder()
{
    return g_state ? g_state->folder : QDir::tempPath();
}

} // namespace testsupport
