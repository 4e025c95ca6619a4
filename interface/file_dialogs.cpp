/*
 * Runs the program's open and save dialogs. Execute either hands the object to a handler set for
 * tests or builds a hosted open or save form, copies its settings in, runs it and copies the
 * user's choices back. The last document folder is stored as "LastDir" under the product's
 * registry key.
 */
#include "interface/file_dialogs.h"
#include "interface/file_dialogs_testing.h"
#include "interface/settings_key.h"
#include "platform/registry.h"

#include <QFileInfo>
#include <memory>

namespace {

FileDialogHandler g_fileDialogHandler;

} // namespace

void SetFileDialogHandler(FileDialogHandler handler)
{
    g_fileDialogHandler = std::move(handler);
}

bool TOpenDialogEx::Execute()
{
    // A handler, once set, answers in place of any form.
    if (g_fileDialogHandler)
        return g_fileDialogHandler(*this);

    std::unique_ptr<TFormOpenDialog> dialog;
    if (IsSave())
        dialog = std::make_unique<TFormSaveDialog>();
    else
        dialog = std::make_unique<TFormOpenDialog>();
    dialog->OwnerWindow = Owner;
    dialog->UseStandardCaptions();
    dialog->Title = Title;
    dialog->Filter = Filter;
    dialog->FilterIndex = FilterIndex;
    dialog->FileName = FileName;
    dialog->SetInitialDir(InitialDir);
    dialog->SetDefaultExt(DefaultExt);
    dialog->Options = Options;
    // Help and read-only appear only when the options ask for them.
    unsigned visible = AllVisibleControls;
    if (!(Options & ofShowHelp))
        visible &= ~unsigned(ccHelpButton);
    if (Options & ofHideReadOnly)
        visible &= ~unsigned(ccReadOnlyCheckBox);
    dialog->SetVisibleControls(visible);
    // When cancelled, FileName, Files, FilterIndex and Options keep the values they had before the
    // call.
    if (!dialog->Execute())
        return false;
    FileName = dialog->FileName;
    Files = dialog->Files;
    FilterIndex = dialog->FilterIndex;
    Options = dialog->Options;
    return true;
}

QString LastDocumentFolder()
{
    return StartFolder(
        TRegIniFile(ProductKey()).ReadString(BasicInfo(), QStringLiteral("LastDir"), QString()));
}

void RememberDocumentFolder(const QString& path)
{
    // Stores the folder that holds path, not path itself.
    TRegIniFile(ProductKey())
        .WriteString(BasicInfo(), QStringLiteral("LastDir"), QFileInfo(path).absolutePath());
}
