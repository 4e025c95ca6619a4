#pragma once
// The paper catalogue files: shipped definition files ("*.def"), the user's
// own papers ("user.def"), extension files ("*.ext") that keep changes to
// shipped papers, and the index "MvexFile.ini" in the private temporary
// folder that names the file holding each shipped paper's factory record.
// The program's paper folder is only read: "user.def" and the ".EXT" files
// are written into the user's own paper folder, read after the shipped one. A
// "user.def" or ".ext" of an earlier installation in the program's folder is
// read until the user's own file of that name takes it over, at its first write.

#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "document/paper_type.h"
#include "lang/string_ids.h"

class QWidget;

// Sizes of the stored layouts.
constexpr int PaperFileHeaderSize = 104;
constexpr int PaperRecordSize = 408;
constexpr int PaperShapeSize = 12;
constexpr int PaperExtraLineSize = 16;
constexpr int PaperOtherShapeSize = 24;
constexpr int PaperAuxItemSize = 20;
constexpr int PaperExtHeaderSize = 16;
constexpr int PaperExtRecordSize = 20;
constexpr int PaperExtVersion = 2;

// Larger files are taken as damaged rather than read into memory.
constexpr qint64 PaperFileMaxSize = 64 * 1024 * 1024;

enum class PaperFileResult {
    Ok,
    NotPaperFile, // wrong magic text or version: skipped without a word
    Damaged,      // not read whole: cut short, a bad count, a record left out or data after the last
};

// What a definition file held that could not be taken, for the message that names it.
struct TPaperFileDamage {
    QStringList LeftOut;             // names of records that read but cannot be used
    bool DataAfterLastPaper = false; // bytes after the records the header counts
};

// One entry of an extension file: replaces the first Shapes.size() label
// positions of the paper with this ID.
struct PaperExtEntry {
    TGUID ID{};
    std::vector<PaperShape> Shapes;
};

// Readers over bytes in memory. Every count is checked against the bytes that
// remain, so damaged input costs no more than its own size.
// A definition file that is Damaged still gives the records that read before the damage, less
// those whose sizes no printer takes (named in damage); NotPaperFile gives none.
// withTexts false leaves the four texts empty, for readers that need only the numbers.
PaperFileResult ReadPaperDefinitionData(const QByteArray& data,
                                        std::vector<std::unique_ptr<PaperType>>& papers,
                                        bool withTexts = true, TPaperFileDamage* damage = nullptr);
// An extension file gives nothing unless it is Ok.
PaperFileResult ReadPaperExtensionData(const QByteArray& data, std::vector<PaperExtEntry>& entries);

QByteArray WritePaperDefinitionData(const std::vector<const PaperType*>& papers);
QByteArray WritePaperExtensionData(const std::vector<PaperExtEntry>& entries);

// The same over a file; a missing, unreadable or oversized file is Damaged.
PaperFileResult ReadPaperDefinitionFile(const QString& path, std::vector<std::unique_ptr<PaperType>>& papers,
                                        bool withTexts = true, TPaperFileDamage* damage = nullptr);

// True when the shape table current holds something that differs from the
// factory table (the first factory.size() positions, or a shorter table).
bool PaperShapesDiffer(const std::vector<PaperShape>& factory, const std::vector<PaperShape>& current);

// The paper folder inside the program's folder, found without regard to case,
// with a trailing '/'.
QString PaperFolder();
// The user's own paper folder, $XDG_DATA_HOME/korvane/Paper/ (else under ~/.local/share), with
// a trailing '/'; made at the first write.
QString UserPaperFolder();
// Full path of "MvexFile.ini" in the private temporary folder.
QString PaperIndexFileName();

// Fills PaperCatalogue from every "*.def" in the paper folder, then the user's
// papers, writes the index, attaches the bitmaps and applies the extension files. A file that does
// not read whole is reported, naming the papers left out, and what of it read is
// offered. Returns false, after showing string 25, when there is no paper
// definition at all: the caller must end the program with a non-zero exit code.
bool LoadPaperCatalogue();
// Applies every "*.ext" file of the paper folder, then those of the user's paper folder (each
// overruling the program folder's file of its name), to the catalogue.
void LoadPaperExtensions();
// Writes the ".EXT" files of shipped papers and "user.def" where this run changed them. A file
// another run changed since this one read it is read again and both runs' changes kept. A
// "user.def" that did not read whole is first kept beside it, under the name its message gave.
// Extension and definition files that failed to load are left alone.
void SaveUserPapers();
// SaveUserPapers, then frees every record and deletes the index.
void FreePaperCatalogue();

// Stores what this run changed of the user's papers in "user.def" (as SaveUserPapers does for
// that file). True when the file holds them, or there was nothing to store; otherwise error
// names the file and the reason. notice receives a message to show when "user.def" was found
// damaged by another program since this run read it, and kept beside it before being written.
bool SaveUserPaperFile(QString* error = nullptr, QString* notice = nullptr);
// Stores the paper of this ID where it belongs: "user.def" for a user paper or one no longer in
// the catalogue, the ".EXT" file of its definition file for a shipped one.
bool SavePaperChange(const TGUID& id, QString* error = nullptr, QString* notice = nullptr);

// SavePaperChange with the user told, in a message box over owner, what could not be stored and,
// for a paper just added (added true), that it is not added: the caller takes it out again.
bool StorePaperChange(QWidget* owner, const TGUID& id, bool added = false);

// True when this file (a ".def" or ".ext") failed to load in this run and is never written over
// or deleted.
bool PaperFileFailedToLoad(const QString& path);
