#pragma once
#include <QFileIconProvider>
#include <QIdentityProxyModel>
#include <QMimeType>

// Icons and type names of files told by their names alone. Qt's own provider reads a file without
// a known extension to guess its type, on the window's thread: a FIFO, /proc/kmsg or a device
// named in a file dialog would hold the window forever, and a slow mount would stall it.
// A type the program names itself (its documents, the picture formats it reads) has the
// program's name in the interface language; any other has the system's, in the language of
// QLocale() (the interface's, once a language is loaded).
class TFileIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
    // The one the program's file views share.
    static TFileIconProvider* Instance();
};

// The system's type of a file (its name, or its path) told by its name alone, never by reading it.
// The system's database is asked once for all the names whose last extension decides their type.
// Safe on any thread.
QMimeType FileTypeByName(const QString& nameOrPath);

// The program's own name of the type of files with this extension (without the dot, any case),
// or an empty text where it has none. Asked from the file views' worker threads too.
using TFileTypeNamer = QString (*)(const QString& suffix);
// Gives back the namer it replaces.
TFileTypeNamer SetFileTypeNamer(TFileTypeNamer namer);

// A file system model's details as the file views show them: sizes and dates written as QLocale()
// writes them (Qt's model writes them in the system's language), and no size for what is neither
// a folder nor a plain file (a FIFO's size is unknown, not -1 bytes).
class TFileDetailsModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
    // Every text the size and the date column can show holds in width, at least as wide as the
    // widest size and date QLocale() writes.
    static int SizeColumnTextWidth(const QFontMetrics& metrics);
    static int DateColumnTextWidth(const QFontMetrics& metrics);
};
