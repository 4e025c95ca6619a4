#include "platform/file_icons.h"

#include <QMimeDatabase>

namespace {

QMimeType TypeByName(const QFileInfo& info)
{
    static const QMimeDatabase db;
    return db.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
}

bool Plain(const QFileInfo& info)
{
    // Folders and drives are told without reading anything; so are links to them.
    return info.isDir() || info.isRoot();
}

} // namespace

QIcon TFileIconProvider::icon(const QFileInfo& info) const
{
    if (Plain(info))
        return QFileIconProvider::icon(info);
    const QMimeType type = TypeByName(info);
    const QIcon fallback = QFileIconProvider::icon(QFileIconProvider::File);
    if (!type.isValid() || type.isDefault())
        return fallback;
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
}

QString TFileIconProvider::type(const QFileInfo& info) const
{
    if (Plain(info))
        return QFileIconProvider::type(info);
    const QMimeType type = TypeByName(info);
    return type.comment().isEmpty() ? type.name() : type.comment();
}

TFileIconProvider* TFileIconProvider::Instance()
{
    static TFileIconProvider provider;
    return &provider;
}
