#pragma once
// The browse-for-folder dialog hosted in a form (host_dialog.h): the folder tree under a special
// folder, the selection followed live (OnChange) and the folder chosen read back on OK.
#include "controls/host_dialog.h"

#include <QString>
#include <cstdint>

enum TBrowseInfoFlag : unsigned {
    bfFileSysDirsOnly = 0x1,
    bfDontGoBelowDomain = 0x2,
    bfStatusText = 0x4,
    bfFileSysAncestors = 0x8,
    bfBrowseForComputer = 0x10,
    bfBrowseForPrinter = 0x20,
    bfShowPathInStatusArea = 0x40,
};
enum TSpecialFolder {
    sfoDesktopExpanded,
    sfoDesktop,
    sfoPrograms,
    sfoControlPanel,
    sfoPrinters,
    sfoPersonal,
    sfoFavorites,
    sfoStartup,
    sfoRecent,
    sfoSendTo,
    sfoRecycleBin,
    sfoStartMenu,
    sfoDesktopDirectory,
    sfoMyComputer,
    sfoNetwork,
    sfoNetworkNeighborhood,
    sfoFonts,
    sfoTemplates,
    sfoCommonStartMenu,
    sfoCommonPrograms,
    sfoCommonStartup,
    sfoCommonDesktopDirectory,
    sfoAppData,
    sfoPrintHood,
};
// The folder a special folder stands for here: the file system's root for the whole machine
// and for those without a folder of their own.
QString SpecialFolderPath(TSpecialFolder folder);
// The options as SetOptions keeps them when changing from old to value.
unsigned FolderDialogOptions(unsigned old, unsigned value);

// Item identifier lists name folders of the shell's namespace, which the shell controls keep and
// this library may not use: the program hands over, as it starts, how a list turns into the path
// of its folder ("" for one that is no folder of the file system). Returns the one before.
using TFolderIdListPath = QString (*)(const uint8_t* idList);
TFolderIdListPath SetFolderIdListPath(TFolderIdListPath toPath);

class TFormFolderDialog : public TFormCommonDialog {
    Q_OBJECT
public:
    explicit TFormFolderDialog(QWidget* parent = nullptr);

    // ---- published (and Title, the text above the folders) ----
    void SetTitle(const QString& title);
    TSpecialFolder RootFolder() const { return m_root; }
    void SetRootFolder(TSpecialFolder root);
    unsigned Options() const { return m_options; }
    void SetOptions(unsigned options);
    TNotifyEvent OnChange;

    // While running, the selected folder; else the one chosen last (or set).
    QString GetDirectory() const;
    // While running, selects the folder; else it is selected when the dialog opens.
    void SetDirectory(const QString& path);
    // The chosen folder's name as shown.
    QString DisplayName() const { return m_displayName; }
    // While running: the status line, selecting a folder, enabling OK.
    void SetStatusText(const QString& text);
    void SetSelectionPath(const QString& path);
    // Selects the folder an item identifier list names, when it has a path (see
    // SetFolderIdListPath).
    void SetSelectionPIDL(const uint8_t* idList);
    void EnableOK(bool enable);

    QSize FixedSize() const override;
    bool Execute() override;

protected:
    QString DefaultTitle() const override;
    std::span<const THostedItem> ItemMap() const override;
    bool Sizeable() const override { return true; }
    void DoShow() override;
    // The selection moved to path ("" for none with a folder of the file system).
    void BFFMSelChanged(const QString& path);

private:
    // Title while the dialog runs (the frame would take Title as its caption).
    QString m_runTitle;
    TSpecialFolder m_root = sfoDesktopExpanded;
    unsigned m_options = bfFileSysDirsOnly | bfStatusText | bfShowPathInStatusArea;
    QString m_directory;
    QString m_selection;
    QString m_displayName;
};
