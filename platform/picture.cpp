/*
 * TPicture owns at most one TGraphic and copies it with Clone on copy, on assignment and in
 * SetGraphic from a pointer. SetGraphic, Bitmap and LoadFromFile call OnChange through changed()
 * whenever they replace the graphic. A process-wide format registry, built lazily with four
 * entries and guarded by one mutex, maps extensions to class names and factories. LoadFromFile and
 * CreateGraphic read it, RegisterFileFormat and UnregisterGraphicClass change it, and the filter
 * helpers work on the copy that FileFormats returns.
 */
#include "platform/picture.h"
#include "platform/translated_text.h"

#include <QFileInfo>
#include <mutex>

namespace {

// Every direct use of the registry vector below holds this lock.
std::mutex g_mutex;

std::vector<TFileFormat>& Formats()
{
    // Built once, on first use; "jpg" precedes "jpeg", so GraphicExtension of TJPEGImage gives
    // "jpg".
    static std::vector<TFileFormat> formats = [] {
        std::vector<TFileFormat> f;
        f.push_back({QStringLiteral("bmp"), QStringLiteral("Bitmaps"), QStringLiteral("TBitmap"),
                     [] { return std::unique_ptr<TGraphic>(new TBitmap); }});
        f.push_back({QStringLiteral("ico"), QStringLiteral("Icons"), QStringLiteral("TIcon"),
                     [] { return std::unique_ptr<TGraphic>(new TIcon); }});
        f.push_back({QStringLiteral("jpg"), QStringLiteral("JPEG Image File"), QStringLiteral("TJPEGImage"),
                     [] { return std::unique_ptr<TGraphic>(new TJPEGImage); }});
        f.push_back({QStringLiteral("jpeg"), QStringLiteral("JPEG Image File"), QStringLiteral("TJPEGImage"),
                     [] { return std::unique_ptr<TGraphic>(new TJPEGImage); }});
        return f;
    }();
    return formats;
}

QString CleanExtension(const QString& ext)
{
    // " .jpg " gives "jpg", "..jpg" gives "jpg" and "." gives "", which registration refuses.
    QString e = ext.trimmed();
    while (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    return e;
}

// Whether a format's graphics are of className (by inheritance for the two base classes).
bool OfClass(const TFileFormat& f, const QString& className)
{
    if (className.isEmpty() || className == QLatin1String("TGraphic"))
        return true;
    if (f.ClassName == className)
        return true;
    // A registered subclass of TBitmap counts as a bitmap format; its factory makes one object to
    // test.
    if (className == QLatin1String("TBitmap")) {
        const std::unique_ptr<TGraphic> g = f.Factory();
        return dynamic_cast<TBitmap*>(g.get()) != nullptr;
    }
    return false;
}

} // namespace

TPicture::TPicture() = default;

TPicture::TPicture(const TPicture& other)
{
    if (other.m_graphic)
        m_graphic = other.m_graphic->Clone();
}

TPicture& TPicture::operator=(const TPicture& other)
{
    if (this != &other)
        Assign(&other);
    return *this;
}

TPicture::~TPicture() = default;

void TPicture::SetGraphic(const TGraphic* graphic)
{
    // nullptr empties the picture and still calls OnChange.
    m_graphic = graphic ? graphic->Clone() : nullptr;
    changed();
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic)
{
    m_graphic = std::move(graphic);
    changed();
}

TBitmap* TPicture::Bitmap()
{
    // An existing bitmap is returned without OnChange; anything else is discarded for an empty
    // bitmap.
    if (auto* b = dynamic_cast<TBitmap*>(m_graphic.get()))
        return b;
    m_graphic = std::make_unique<TBitmap>();
    changed();
    return static_cast<TBitmap*>(m_graphic.get());
}

void TPicture::Assign(const TPicture* src)
{
    if (src == this)
        return;
    SetGraphic(src ? src->m_graphic.get() : nullptr);
}

void TPicture::Assign(const TGraphic* src)
{
    SetGraphic(src);
}

void TPicture::LoadFromFile(const QString& fileName)
{
    // suffix is the text after the last dot: "scan.tar.JPG" gives "JPG", matched to "jpg"; a name
    // without a dot gives "", which matches nothing.
    const QString ext = QFileInfo(fileName).suffix();
    TGraphicClassFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Only the factory is copied under the lock; the file is read with the mutex free.
        for (const TFileFormat& f : Formats())
            if (!ext.isEmpty() && f.Extension.compare(ext, Qt::CaseInsensitive) == 0)
                factory = f.Factory;
    }
    if (!factory)
        throw EInvalidGraphic(QString::fromLatin1(SUnknownExtension).arg(ext));
    std::unique_ptr<TGraphic> g = factory();
    if (!g)
        throw EInvalidGraphic(QString::fromLatin1(SUnknownExtension).arg(ext));
    // A reader that throws leaves m_graphic as it was, since it is replaced only after this
    // returns.
    g->LoadFromFile(fileName);
    m_graphic = std::move(g);
    changed();
}

void TPicture::SaveToFile(const QString& fileName) const
{
    if (m_graphic)
        m_graphic->SaveToFile(fileName);
}

std::unique_ptr<TGraphic> TPicture::CreateGraphic(const QString& className)
{
    TGraphicClassFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const TFileFormat& f : Formats())
            if (f.ClassName == className)
                factory = f.Factory;
    }
    // A registered class wins; the three built-in names still work after UnregisterGraphicClass
    // has removed their formats.
    if (factory)
        return factory();
    if (className == QLatin1String("TBitmap"))
        return std::make_unique<TBitmap>();
    if (className == QLatin1String("TIcon"))
        return std::make_unique<TIcon>();
    if (className == QLatin1String("TJPEGImage"))
        return std::make_unique<TJPEGImage>();
    return nullptr;
}

void TPicture::RegisterFileFormat(const QString& extension, const QString& description,
                                  TGraphicClassFactory factory)
{
    const QString ext = CleanExtension(extension);
    if (ext.isEmpty() || !factory)
        return;
    // The factory is run once to learn the class name; a factory giving nullptr is refused like an
    // empty extension.
    const std::unique_ptr<TGraphic> probe = factory();
    if (!probe)
        return;
    TFileFormat entry{ext, description, probe->ClassName(), std::move(factory)};
    std::lock_guard<std::mutex> lock(g_mutex);
    // A case-insensitive match replaces the entry in place, keeping its position in FileFormats'
    // order.
    for (TFileFormat& f : Formats()) {
        if (f.Extension.compare(ext, Qt::CaseInsensitive) == 0) {
            f = std::move(entry);
            return;
        }
    }
    Formats().push_back(std::move(entry));
}

void TPicture::UnregisterGraphicClass(const QString& className)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& f = Formats();
    // Removes every format of the class, e.g. both "jpg" and "jpeg" for TJPEGImage.
    f.erase(std::remove_if(f.begin(), f.end(), [&](const TFileFormat& x) { return x.ClassName == className; }),
            f.end());
}

std::vector<TFileFormat> TPicture::FileFormats()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // A copy, so callers loop over it without holding the lock.
    return Formats();
}

const TFileFormat* TPicture::FindFormat(const QString& extension)
{
    const QString ext = CleanExtension(extension);
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const TFileFormat& f : Formats())
        if (!ext.isEmpty() && f.Extension.compare(ext, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

void TPicture::changed()
{
    if (OnChange)
        OnChange(this);
}

QString GraphicFilter(const QString& className)
{
    QStringList masks, parts;
    for (const TFileFormat& f : TPicture::FileFormats()) {
        if (!OfClass(f, className))
            continue;
        const QString mask = QStringLiteral("*.") + f.Extension.toLower();
        masks << mask;
        // Each description is translated before its mask is added; the "All" text is translated
        // with the mask list already in it.
        parts << QStringLiteral("%1 (%2)|%2").arg(TranslatedText(f.Description), mask);
    }
    // No matching format gives an empty filter, with no "All" entry.
    if (masks.isEmpty())
        return QString();
    const QString all = masks.join(QLatin1Char(';'));
    return TranslatedText(QStringLiteral("All (%1)").arg(all)) + QLatin1Char('|') + all + QLatin1Char('|') +
           parts.join(QLatin1Char('|'));
}

QString GraphicExtension(const QString& className)
{
    // Exact class name only, with no inheritance: a TBitmap subclass's extension is not found
    // under "TBitmap".
    for (const TFileFormat& f : TPicture::FileFormats())
        if (f.ClassName == className)
            return f.Extension.toLower();
    return QString();
}

QString GraphicFileMask(const QString& className)
{
    QStringList masks;
    for (const TFileFormat& f : TPicture::FileFormats())
        if (OfClass(f, className))
            masks << QStringLiteral("*.") + f.Extension.toLower();
    return masks.join(QLatin1Char(';'));
}
