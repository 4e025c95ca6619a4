#include "platform/file_icons.h"

#include "platform/picture.h"
#include "platform/translated_text.h"

#include <QDateTime>
#include <QFile>
#include <QStandardPaths>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QLocale>
#include <QHash>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

std::atomic<TFileTypeNamer> g_typeNamer{nullptr};

// What the system's types say of the files with one key, which is their last extension.
struct TNamedType {
    QMimeType Type;
    QIcon Icon;
    QString Comment; // in the language of QLocale()
};

// A folder of many thousand files asks for each one's type; the system's database is asked once
// per extension. Names its patterns tell by more than their last extension ("*.tar.gz",
// "README*", "Makefile") are asked one by one, as they are few.
class TTypesByExtension {
public:
    static TTypesByExtension& Instance()
    {
        static TTypesByExtension types;
        return types;
    }

    TNamedType Of(const QString& nameOrPath)
    {
        const QString name = nameOrPath.mid(nameOrPath.lastIndexOf(QLatin1Char('/')) + 1);
        if (m_byMoreThanExtension.match(name).hasMatch())
            return Named(Database().mimeTypeForFile(name, QMimeDatabase::MatchExtension));
        const QString language = QLocale().name();
        std::lock_guard lock(m_lock);
        if (language != m_language) {
            m_byExtension.clear();
            m_language = language;
        }
        // After the last dot, empty without one: every name without an extension has one type.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString key = dot < 0 ? QString() : name.mid(dot + 1);
        auto it = m_byExtension.constFind(key);
        if (it == m_byExtension.constEnd())
            it = m_byExtension.insert(key,
                                      Named(Database().mimeTypeForFile(name, QMimeDatabase::MatchExtension)));
        return *it;
    }

private:
    TTypesByExtension() : m_byMoreThanExtension(MoreThanExtension()) {}

    static const QMimeDatabase& Database()
    {
        static const QMimeDatabase db;
        return db;
    }

    static TNamedType Named(const QMimeType& type)
    {
        const QIcon fallback = QFileIconProvider().icon(QFileIconProvider::File);
        TNamedType named{type, fallback, type.comment().isEmpty() ? type.name() : type.comment()};
        if (type.isValid() && !type.isDefault())
            named.Icon =
                QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
        return named;
    }

    // Every pattern of the database that is not "*." and an extension without dots: from the
    // system's glob lists, a few hundred lines; where there are none, from the database, which
    // reads every type's description for it.
    static QRegularExpression MoreThanExtension()
    {
        static const QRegularExpression plain(QStringLiteral("^\\*\\.[^.*]+$"));
        QStringList patterns;
        const QStringList globs =
            QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime/globs2"));
        for (const QString& path : globs) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // "weight:type:pattern", and flags after another colon.
            for (QByteArray line; !(line = file.readLine()).isEmpty();) {
                const QList<QByteArray> fields = line.trimmed().split(':');
                if (fields.size() >= 3 && !fields[0].startsWith('#'))
                    patterns << QString::fromUtf8(fields[2]);
            }
        }
        if (globs.isEmpty())
            for (const QMimeType& type : Database().allMimeTypes())
                patterns << type.globPatterns();
        QStringList alternatives;
        for (const QString& pattern : patterns)
            if (!pattern.isEmpty() && !plain.match(pattern).hasMatch())
                alternatives << QStringLiteral("(?:%1)").arg(
                    QRegularExpression::wildcardToRegularExpression(pattern));
        alternatives.removeDuplicates();
        // Without any, a pattern that matches nothing.
        QRegularExpression all(alternatives.isEmpty() ? QStringLiteral("(?!)")
                                                      : alternatives.join(QLatin1Char('|')),
                               QRegularExpression::CaseInsensitiveOption);
        all.optimize();
        return all;
    }

    const QRegularExpression m_byMoreThanExtension;
    std::mutex m_lock;
    QString m_language;
    QHash<QString, TNamedType> m_byExtension;
};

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
    return TTypesByExtension::Instance().Of(info.fileName()).Icon;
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
    return TTypesByExtension::Instance().Of(info.fileName()).Comment;
}

QMimeType FileTypeByName(const QString& nameOrPath)
{
    return TTypesByExtension::Instance().Of(nameOrPath).Type;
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
