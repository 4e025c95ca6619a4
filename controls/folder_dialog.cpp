/*
 * Runs a browse-for-folder dialog: a panel with a title line, an optional status line and a
 * folder-only tree over the file system, hosted by the common-dialog frame. Outside a run, the
 * setters of TFormFolderDialog only store the title, root, options and starting folder; during a
 * run DialogHandle is the panel and the same setters act on its widgets. Each change of the tree's
 * current item goes through BFFMSelChanged into the live selection, the status line, the OK button
 * and OnChange. Execute builds the panel and runs it; on acceptance it keeps the chosen folder and
 * its display name.
 */
#include "controls/folder_dialog.h"

#include "controls/control_strings.h"
#include "lang/string_ids.h"
#include "platform/file_icons.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>
#include <utility>

namespace {

// Design size of the standard controls, in dialog units at 8 x 16.
constexpr QSize FolderDialogDesign(318, 306);

// The numbers DialogItem is called with below (1 for OK, 14146 for the title, 14147 for the
// status) are paired here with the object names the panel gives its widgets; OK and Cancel share
// the button box and differ by standard button.
constexpr THostedItem FolderDialogItems[] = {
    {1, "buttonBox", QDialogButtonBox::Ok},
    {2, "buttonBox", QDialogButtonBox::Cancel},
    {14145, "folderTree"},
    {14146, "titleLabel"},
    {14147, "statusLabel"},
};

// The browse-for-folder dialog's standard controls: title, status line, folder tree, OK, Cancel.
class TFolderPanel : public QDialog {
public:
    explicit TFolderPanel(const QString& root)
    {
        auto* layout = new QVBoxLayout(this);
        Title = new QLabel(this);
        Title->setObjectName(QStringLiteral("titleLabel"));
        Title->setWordWrap(true);
        layout->addWidget(Title);
        Status = new QLabel(this);
        Status->setObjectName(QStringLiteral("statusLabel"));
        Status->setTextFormat(Qt::PlainText);
        layout->addWidget(Status);
        Model = new QFileSystemModel(this);
        Model->setIconProvider(TFileIconProvider::Instance());
        // Only directories and drives are listed, without "." and "..", so files never appear as
        // rows.
        Model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
        Model->setRootPath(root);
        Tree = new QTreeView(this);
        Tree->setObjectName(QStringLiteral("folderTree"));
        Tree->setModel(Model);
        Tree->setRootIndex(Model->index(root));
        // Keeps only the name column; every other column of the model is hidden.
        for (int column = 1; column < Model->columnCount(); ++column)
            Tree->hideColumn(column);
        Tree->header()->hide();
        layout->addWidget(Tree, 1);
        // Folders load in the background; the selection stays in sight as they come.
        connect(Model, &QFileSystemModel::directoryLoaded, this,
                [this] { Tree->scrollTo(Tree->currentIndex()); });
        AddHostedOkCancel(this, layout);
    }

    void Select(const QString& path)
    {
        // The tree holds folders only; the model would still hand out a file it knows.
        const QModelIndex index = Model->index(QDir::cleanPath(path));
        // A path the model does not know, or one naming a file, leaves the current selection as it
        // was.
        if (!index.isValid() || !Model->isDir(index))
            return;
        // Every ancestor is expanded, so the selected folder sits inside an open branch of the
        // tree.
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
            Tree->expand(parent);
        Tree->setCurrentIndex(index);
        Tree->scrollTo(index);
    }

    QString Selected() const
    {
        const QModelIndex index = Tree->currentIndex();
        // No current item gives an empty path, which Execute and BFFMSelChanged treat as nothing
        // chosen.
        return index.isValid() ? Model->filePath(index) : QString();
    }

    QLabel* Title;
    QLabel* Status;
    QFileSystemModel* Model;
    QTreeView* Tree;
};

} // namespace

QString SpecialFolderPath(TSpecialFolder folder)
{
    auto location = [](QStandardPaths::StandardLocation where) {
        const QString path = QStandardPaths::writableLocation(where);
        // A location the platform gives no path for falls back to the file-system root instead of
        // an empty path.
        return path.isEmpty() ? QDir::rootPath() : path;
    };
    switch (folder) {
    case sfoPersonal: return QDir::homePath();
    case sfoDesktop:
    case sfoDesktopDirectory:
    case sfoCommonDesktopDirectory: return location(QStandardPaths::DesktopLocation);
    case sfoFonts: return location(QStandardPaths::FontsLocation);
    case sfoTemplates: return QDir::homePath() + QStringLiteral("/Templates");
    case sfoAppData: return location(QStandardPaths::GenericConfigLocation);
    case sfoPrograms:
    case sfoCommonPrograms: return location(QStandardPaths::ApplicationsLocation);
    // Folders with no mapping here, sfoNetwork among them, open at the root.
    default: return QDir::rootPath();
    }
}

unsigned FolderDialogOptions(unsigned old, unsigned value)
{
    // Only options newly switched on decide the narrowing: with bfBrowseForComputer already set,
    // adding bfFileSysDirsOnly keeps both, but adding both at once drops bfFileSysDirsOnly. When
    // computer and printer are added together, computer decides.
    const unsigned added = value & ~old;
    if (added & bfBrowseForComputer)
        value &= bfDontGoBelowDomain | bfStatusText | bfBrowseForComputer | bfShowPathInStatusArea;
    else if (added & bfBrowseForPrinter)
        value &= bfStatusText | bfBrowseForPrinter | bfShowPathInStatusArea;
    if (value & bfShowPathInStatusArea)
        value |= bfStatusText;
    return value;
}

TFormFolderDialog::TFormFolderDialog(QWidget* parent) : TFormCommonDialog(parent)
{
    resize(FixedSize());
}

QSize TFormFolderDialog::FixedSize() const
{
    return HostedDialogSize(FolderDialogDesign);
}

QString TFormFolderDialog::DefaultTitle() const
{
    return ControlString(SBrowseForFolder);
}

std::span<const THostedItem> TFormFolderDialog::ItemMap() const
{
    return FolderDialogItems;
}

void TFormFolderDialog::SetTitle(const QString& title)
{
    // While running, the title goes to m_runTitle, which Execute copies back into Title when the
    // run ends; Title stays empty during the run, so the frame keeps the form's caption.
    if (DialogHandle())
        m_runTitle = title;
    else
        Title = title;
    if (auto* label = qobject_cast<QLabel*>(DialogItem(14146)))
        label->setText(title);
}

void TFormFolderDialog::SetRootFolder(TSpecialFolder root)
{
    m_root = root;
    // A selection made under the old root no longer applies.
    m_selection.clear();
}

void TFormFolderDialog::SetOptions(unsigned options)
{
    const unsigned kept = FolderDialogOptions(m_options, options);
    // Only switching browse-for-computer on, not keeping it on, moves the root to the network
    // folder, which SpecialFolderPath opens at the root.
    if ((kept & bfBrowseForComputer) && !(m_options & bfBrowseForComputer))
        SetRootFolder(sfoNetwork);
    m_options = kept;
}

QString TFormFolderDialog::GetDirectory() const
{
    // During a run this is the live tree selection; otherwise it is the folder last chosen or set.
    return DialogHandle() ? m_selection : m_directory;
}

void TFormFolderDialog::SetDirectory(const QString& path)
{
    // During a run the path is only selected in the tree and not stored; outside a run it becomes
    // the folder the next run opens at.
    if (auto* panel = dynamic_cast<TFolderPanel*>(DialogHandle()))
        panel->Select(path);
    else
        m_directory = path;
}

void TFormFolderDialog::SetStatusText(const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(DialogItem(14147)))
        label->setText(text);
}

void TFormFolderDialog::SetSelectionPath(const QString& path)
{
    if (auto* panel = dynamic_cast<TFolderPanel*>(DialogHandle()))
        panel->Select(path);
}

namespace {
// Converts a folder id list into a path; while it is unset, SetSelectionPIDL does nothing.
TFolderIdListPath g_folderIdListPath = nullptr;
} // namespace

TFolderIdListPath SetFolderIdListPath(TFolderIdListPath toPath)
{
    return std::exchange(g_folderIdListPath, toPath);
}

void TFormFolderDialog::SetSelectionPIDL(const uint8_t* idList)
{
    // Does nothing without a list, a converter or a running panel, and does nothing either when
    // the converter returns an empty path.
    if (!idList || !g_folderIdListPath || !DialogHandle())
        return;
    if (const QString path = g_folderIdListPath(idList); !path.isEmpty())
        SetSelectionPath(path);
}

void TFormFolderDialog::EnableOK(bool enable)
{
    if (QWidget* ok = DialogItem(1))
        ok->setEnabled(enable);
}

void TFormFolderDialog::BFFMSelChanged(const QString& path)
{
    m_selection = path;
    // OK follows the selection only under bfFileSysDirsOnly: it is enabled while a folder is
    // selected and disabled while none is.
    if (m_options & bfFileSysDirsOnly)
        EnableOK(!path.isEmpty());
    // An empty selection leaves the last status text standing.
    if (!path.isEmpty() && (m_options & bfShowPathInStatusArea))
        SetStatusText(path);
    if (OnChange)
        OnChange(this);
}

void TFormFolderDialog::DoShow()
{
    auto* panel = dynamic_cast<TFolderPanel*>(DialogHandle());
    if (panel) {
        panel->Title->setText(m_runTitle);
        panel->Status->setVisible(m_options & bfStatusText);
        // The folder set before the run is where the dialog opens.
        if (!m_directory.isEmpty())
            panel->Select(m_directory);
        // Reports the opening selection at once, so the OK button, the status line and OnChange
        // agree with the tree before the user moves.
        BFFMSelChanged(panel->Selected());
    }
    TFormCommonDialog::DoShow();
}

bool TFormFolderDialog::Execute()
{
    auto* panel = new TFolderPanel(SpecialFolderPath(m_root));
    // Every move of the tree's current item updates the live selection through BFFMSelChanged.
    connect(panel->Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, panel] { BFFMSelChanged(panel->Selected()); });
    QString chosen;
    // The frame's title is the form's; Title is the text above the folders.
    m_runTitle = Title;
    Title.clear();
    // The check stores the current folder in chosen and answers false while no folder is selected.
    const bool accepted = RunHosted(panel, [panel, &chosen] {
        chosen = panel->Selected();
        return !chosen.isEmpty();
    });
    Title = m_runTitle;
    // Once the run is over, GetDirectory answers from m_directory again.
    m_selection.clear();
    // Without acceptance, the directory and the display name keep their earlier values.
    if (!accepted)
        return false;
    m_directory = chosen;
    // The display name is the last part of the path, or the whole path when that part is empty:
    // "/home/user/Docs" gives "Docs", and "/" stays "/".
    m_displayName = QFileInfo(chosen).fileName().isEmpty() ? chosen : QFileInfo(chosen).fileName();
    return true;
}
