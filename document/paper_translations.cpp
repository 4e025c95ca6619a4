#include "document/paper_translations.h"

#include <exception>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "document/paper_catalogue.h"
#include "document/paper_type.h"
#include "interface/interface_language.h"
#include "platform/bitmap.h"
#include "platform/file_utils.h"
#include "platform/guid.h"
#include "platform/ini_file.h"

namespace {

QString ProgramFolder()
{
    QString dir = ProgramDir();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// Text before the next comma, the rest after it; without a comma the field
// is empty and the whole text goes on.
QString TakeField(QString& rest)
{
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    if (comma < 0)
        return QString();
    QString field = rest.left(comma);
    rest = rest.mid(comma + 1);
    return field;
}

std::shared_ptr<TBitmap> LoadPicture(const QString& path)
{
    try {
        auto bitmap = std::make_shared<TBitmap>();
        bitmap->LoadFromFile(path);
        return bitmap;
    } catch (const std::exception&) {
        return nullptr;  // a damaged picture is treated like a missing one
    }
}

void LoadBitmapSection(TIniFile& table, const QString& section, bool preview)
{
    if (!table.SectionExists(section))
        return;
    for (const QString& key : table.ReadSection(section)) {
        TGUID id;
        if (!StringToGUID(key, id))
            continue;
        const QString file = PaperMaskPictureFileName(table.ReadString(section, key, QString()));
        if (!QFileInfo(file).isFile())
            continue;
        PaperType* paper = FindPaperType(id);
        if (!paper || !(preview ? paper->HasPreview : paper->HasShapeMask))
            continue;
        std::shared_ptr<TBitmap> bitmap = LoadPicture(file);
        if (!bitmap)
            continue;
        (preview ? paper->PreviewBitmap : paper->ShapeMaskBitmap) = std::move(bitmap);
    }
}

// What LoadPaperTranslations works from, kept for one filling of the catalogue: the texts of the
// shipped papers as their files hold them, and every translation file's sections, read once.
// Equal texts share one string, so a catalogue whose papers repeat their makers and descriptions
// keeps each of them once.
struct TPaperTextStore {
    struct TEntry {
        TGUID ID;
        PaperTexts Texts;
    };
    uint64_t Filling = 0;
    std::vector<TEntry> Shipped;
    bool TranslationsRead = false;
    QHash<QString, std::vector<TEntry>> Sections; // by case-folded section name
    QHash<QString, QString> Shared;

    // Every catalogue record that has texts here, with the texts it takes: those of its file
    // (-1: none) and, for each section, its translation there (-1: none); the last of an ID wins.
    // Made for one list of records (ResolvedFor), so that a switch of language puts each record's
    // texts once, without looking the records up.
    struct TSlot {
        PaperType* Paper;
        int32_t Shipped;
    };
    std::vector<TSlot> Slots;
    QHash<QString, std::vector<int32_t>> SlotTranslations;
    uint64_t ResolvedFor = 0;

    // The language whose texts are in place, and the catalogue's generation after they were put.
    QString Applied;
    uint64_t AppliedGeneration = 0;

    QString share(const QString& text)
    {
        const auto it = Shared.constFind(text);
        if (it != Shared.constEnd())
            return *it;
        Shared.insert(text, text);
        return text;
    }

    void resolve(const TPaperCatalogue& catalogue)
    {
        Slots.clear();
        SlotTranslations.clear();
        std::unordered_map<const PaperType*, size_t> slotOf;
        auto slot = [&](const TGUID& id) -> TSlot* {
            PaperType* paper = catalogue.Find(id);
            if (!paper)
                return nullptr;
            const auto [it, added] = slotOf.try_emplace(paper, Slots.size());
            if (added)
                Slots.push_back({paper, -1});
            return &Slots[it->second];
        };
        for (size_t i = 0; i < Shipped.size(); ++i)
            if (TSlot* s = slot(Shipped[i].ID))
                s->Shipped = int32_t(i);
        QHash<QString, std::vector<std::pair<size_t, int32_t>>> found;
        for (auto it = Sections.constBegin(); it != Sections.constEnd(); ++it) {
            auto& pairs = found[it.key()];
            for (size_t i = 0; i < it.value().size(); ++i)
                if (TSlot* s = slot(it.value()[i].ID))
                    pairs.emplace_back(size_t(s - Slots.data()), int32_t(i));
        }
        for (auto it = found.constBegin(); it != found.constEnd(); ++it) {
            std::vector<int32_t>& of = SlotTranslations[it.key()];
            of.assign(Slots.size(), -1);
            for (const auto& [s, i] : it.value())
                of[s] = i;
        }
        ResolvedFor = catalogue.ListGeneration();
    }
};

TPaperTextStore& Store()
{
    static TPaperTextStore store;
    // A catalogue filled anew brings its own files' texts.
    if (store.Filling != PaperCatalogue().Filling()) {
        store = TPaperTextStore();
        store.Filling = PaperCatalogue().Filling();
    }
    return store;
}

void ReadTranslationFiles(TPaperTextStore& store)
{
    store.TranslationsRead = true;
    for (const QString& path : FindFiles(PaperFolder(), QStringLiteral("*.lng"))) {
        if (!QFileInfo(path).isFile())
            continue;
        const TIniFile file(path);
        QSet<QString> seen;
        for (const QString& section : file.ReadSections()) {
            // Of two sections of one name the first is the one read, as for every ini file.
            const QString folded = section.trimmed().toCaseFolded();
            if (seen.contains(folded))
                continue;
            seen.insert(folded);
            std::vector<TPaperTextStore::TEntry>& into = store.Sections[folded];
            for (const QString& key : file.ReadSection(section)) {
                TGUID id;
                if (!StringToGUID(key, id))
                    continue;  // one bad key does not stop the others
                PaperTexts texts = SplitPaperTranslation(file.ReadString(section, key, QString()));
                texts.Manufacturer = store.share(texts.Manufacturer);
                texts.Classification = store.share(texts.Classification);
                texts.Description = store.share(texts.Description);
                into.push_back({id, std::move(texts)});
            }
        }
    }
    store.Shared.clear();
}

void PutTexts(PaperType& paper, const PaperTexts& texts)
{
    paper.Name = texts.Name;
    paper.Manufacturer = texts.Manufacturer;
    paper.Classification = texts.Classification;
    paper.Description = texts.Description;
}

}  // namespace

QString PaperLanguageSection(uint32_t languageCode)
{
    const uint32_t primary = languageCode & 0xFFFF;
    const uint32_t sub = languageCode >> 16;
    switch (primary) {
    case 9: return QStringLiteral("ENGLISH");
    case 4:
        if (sub == 1)
            return QStringLiteral("CHINESE_TRADITIONAL");
        if (sub == 2)
            return QStringLiteral("CHINESE_SIMPLIFIED");
        return QString();
    case 17: return QStringLiteral("JAPANESE");
    case 7: return QStringLiteral("GERMAN");
    case 12: return QStringLiteral("FRENCH");
    case 10: return QStringLiteral("SPANISH");
    case 5: return QStringLiteral("CZECH");
    case 29: return QStringLiteral("SWEDISH");
    default: return QString();
    }
}

PaperTexts SplitPaperTranslation(const QString& value)
{
    QString rest = value;
    PaperTexts texts;
    texts.Name = FitPaperText(TakeField(rest), PaperNameSize);
    texts.Manufacturer = FitPaperText(TakeField(rest), PaperManufacturerSize);
    texts.Classification = FitPaperText(TakeField(rest), PaperClassificationSize);
    rest.replace(QStringLiteral("^^"), QStringLiteral("\r\n"));
    texts.Description = FitPaperText(rest, PaperDescriptionSize);
    return texts;
}

void KeepShippedPaperTexts(const std::vector<std::unique_ptr<PaperType>>& papers)
{
    TPaperTextStore& store = Store();
    store.Shipped.reserve(store.Shipped.size() + papers.size());
    store.ResolvedFor = 0;
    for (const auto& p : papers) {
        p->Manufacturer = store.share(p->Manufacturer);
        p->Classification = store.share(p->Classification);
        p->Description = store.share(p->Description);
        store.Shipped.push_back({p->ID, PaperTexts{p->Name, p->Manufacturer, p->Classification, p->Description}});
    }
}

void LoadPaperTranslations()
{
    TPaperTextStore& store = Store();
    TPaperCatalogue& catalogue = PaperCatalogue();
    const QString section = PaperLanguageSection(uint32_t(CurrentLanguage));
    if (store.AppliedGeneration == catalogue.Generation() && store.Applied == section)
        return;
    if (!section.isEmpty() && !store.TranslationsRead) {
        ReadTranslationFiles(store);
        store.ResolvedFor = 0;
    }
    if (store.ResolvedFor != catalogue.ListGeneration())
        store.resolve(catalogue);
    // Each record takes its translation when the language has one, else its file's texts; the
    // user's own papers without a translation keep theirs.
    const auto it = section.isEmpty() ? store.SlotTranslations.constEnd()
                                      : store.SlotTranslations.constFind(section.toCaseFolded());
    const std::vector<TPaperTextStore::TEntry>* translations =
        it != store.SlotTranslations.constEnd() ? &*store.Sections.constFind(it.key()) : nullptr;
    for (size_t i = 0; i < store.Slots.size(); ++i) {
        const TPaperTextStore::TSlot& slot = store.Slots[i];
        const int32_t t = translations ? (*it)[i] : -1;
        if (t >= 0)
            PutTexts(*slot.Paper, (*translations)[size_t(t)].Texts);
        else if (slot.Shipped >= 0)
            PutTexts(*slot.Paper, store.Shipped[size_t(slot.Shipped)].Texts);
    }
    catalogue.NoteChanged();
    store.Applied = section;
    store.AppliedGeneration = catalogue.Generation();
}

QString PaperMaskTableFileName()
{
    return FindPathNoCase(ProgramFolder() + QStringLiteral("paper/maskfile.ini"));
}

QString PaperMaskPictureFileName(const QString& name)
{
    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    // A picture name never leads out of the mask folder.
    if (relative.isEmpty() || relative.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QString();
    return FindPathNoCase(ProgramFolder() + QStringLiteral("paper/mask/") + relative);
}

void LoadPaperBitmaps()
{
    const QString path = PaperMaskTableFileName();
    if (!QFileInfo(path).isFile())
        return;
    TIniFile table(path);
    LoadBitmapSection(table, QStringLiteral("paper_preview"), true);
    LoadBitmapSection(table, QStringLiteral("shape_mask"), false);
}
