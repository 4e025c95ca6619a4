#pragma once
// The open and save dialogs the program's windows share.
#include "controls/host_dialog.h"

#include <QString>
#include <QStringList>

class QWidget;

// The program's own open and save dialogs: the hosted file dialogs without a form of their own.

class TOpenDialogEx {
public:
    explicit TOpenDialogEx(QWidget* owner = nullptr) : Owner(owner) {}
    virtual ~TOpenDialogEx() = default;

    QWidget* Owner;
    QString Title;
    QString Filter;
    int FilterIndex = 1;   // one-based, as in the filter text
    QString FileName;
    QStringList Files;     // every chosen file with ofAllowMultiSelect
    QString InitialDir;
    QString DefaultExt;    // without the dot
    unsigned Options = ofHideReadOnly;

    // Runs the dialog modally; true when the user chose a file (FileName holds it).
    bool Execute();
    virtual bool IsSave() const { return false; }
};

class TSaveDialogEx : public TOpenDialogEx {
public:
    explicit TSaveDialogEx(QWidget* owner = nullptr) : TOpenDialogEx(owner) {}
    bool IsSave() const override { return true; }
};

// Where File, Open and the Save As of an untitled document start: the folder of the document last
// opened or saved under a new name ("LastDir"), else the user's documents (StartFolder).
QString LastDocumentFolder();
// Remembers the folder of the document at path as LastDocumentFolder().
void RememberDocumentFolder(const QString& path);
