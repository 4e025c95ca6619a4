#include "platform/file_icons.h"

#include "platform/picture.h"
#include "platform/translated_text.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QLocale>
#include <QMimeDatabase>
#include <algorithm>
#include <atomic>

namespace {

std::atomic<TFileTypeNamer> g_typeNamer{nullptr};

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

// The model's columns: name, size, type, date modified.
constexpr int SizeColumn = 1;
constexpr int DateColumn = 3;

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
    const QString suffix = info.suffix();
    if (!suffix.isEmpty()) {
        if (const TFileTypeNamer namer = g_typeNamer.load()) {
            const QString name = namer(suffix);
            if (!name.isEmpty())
                return name;
        }
        if (const TFileFormat* format = TPicture::FindFormat(suffix))
            return TranslatedText(format->Description);
    }
    const QMimeType type = TypeByName(info);
    return type.comment().isEmpty() ? type.name() : type.comment();
}

TFileIconProvider* TFileIconProvider::Instance()
{
    static TFileIconProvider provider;
    return &provider;
}

TFileTypeNamer SetFileTypeNamer(TFileTypeNamer namer)
{
    return g_typeNamer.exchange(namer);
}

QVariant TFileDetailsModel::data(const QModelIndex& index, int role) const
{
    auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid() ||
        (index.column() != SizeColumn && index.column() != DateColumn))
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (index.column() == DateColumn) {
        const QDateTime modified = files->lastModified(source);
        return modified.isValid() ? QLocale().toString(modified, QLocale::ShortFormat) : QString();
    }
    const qint64 size = files->size(source);
    if (files->isDir(source) || size < 0)
        return QString();
    return QLocale().formattedDataSize(size);
}

int TFileDetailsModel::SizeColumnTextWidth(const QFontMetrics& metrics)
{
    // The most digits each unit shows, from bytes to tebibytes.
    const QLocale locale;
    int widest = 0;
    qint64 unit = 1;
    for (int power = 0; power <= 4; ++power, unit *= 1024)
        for (const qint64 bytes : {unit * 1024 - 1, unit * 1000 - 1, unit * 999})
            widest = std::max(widest, metrics.horizontalAdvance(locale.formattedDataSize(bytes)));
    return widest;
}

int TFileDetailsModel::DateColumnTextWidth(const QFontMetrics& metrics)
{
    // Every month's name, two-digit days and hours, in the morning and the evening.
    const QLocale locale;
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        for (const QTime time : {QTime(11, 58, 58), QTime(23, 58, 58)})
            widest = std::max(widest, metrics.horizontalAdvance(locale.toString(
                                          QDateTime(QDate(2028, month, 28), time), QLocale::ShortFormat)));
    return widest;
}
