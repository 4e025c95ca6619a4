#pragma once
#include <QFileIconProvider>

// Icons and type names of files told by their names alone. Qt's own provider reads a file without
// a known extension to guess its type, on the window's thread: a FIFO, /proc/kmsg or a device
// named in a file dialog would hold the window forever, and a slow mount would stall it.
class TFileIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
    // The one the program's file views share.
    static TFileIconProvider* Instance();
};
