/*
 * Checks, copies and text-fits paper records, and keeps the process-wide catalogue: an owning list
 * of records plus an ID index that points at the first record of each ID. Every change to the list
 * advances generation counters that readers compare with values they kept to notice changes. clear
 * also advances the filling count, which the translations store compares to drop texts kept for an
 * earlier filling.
 */
#include "document/paper_type.h"

#include <algorithm>

#include <exception>
#include <functional>

#include "platform/application.h"
#include "platform/codepage.h"
#include "platform/message_box.h"

bool PaperSizesPrintable(const PaperType& paper)
{
    // Each size and position must lie in [least, MaxSheetDimension]: sizes at least 1, the core
    // and label positions at least 0. A paper without labels passes on its sizes alone.
    auto within = [](int32_t v, int32_t least) { return v >= least && v <= MaxSheetDimension; };
    if (!within(paper.PaperWidth, 1) || !within(paper.PaperLength, 1) || !within(paper.ShapeWidth, 1) ||
        !within(paper.ShapeHeight, 1) || !within(paper.CoreWidth, 0))
        return false;
    return std::all_of(paper.Shapes.begin(), paper.Shapes.end(),
                       [&](const PaperShape& s) { return within(s.X, 0) && within(s.Y, 0); });
}

bool CopyPaperType(const PaperType* source, PaperType* destination)
{
    if (!source || !destination)
        return false;
    // Copying onto itself changes nothing, and returning here avoids moving a record into itself.
    if (source == destination)
        return true;
    try {
        // The record is built in a local copy so that a throw while copying leaves destination as
        // it was.
        PaperType copy;
        copy.ID = source->ID;
        copy.Name = source->Name;
        copy.Manufacturer = source->Manufacturer;
        copy.Classification = source->Classification;
        copy.Description = source->Description;
        copy.UserDefined = source->UserDefined;
        copy.HasPreview = source->HasPreview;
        copy.HasShapeMask = source->HasShapeMask;
        copy.PaperLength = source->PaperLength;
        copy.PaperWidth = source->PaperWidth;
        copy.ShapeStyle = source->ShapeStyle;
        copy.ShapeHeight = source->ShapeHeight;
        copy.ShapeWidth = source->ShapeWidth;
        copy.CoreWidth = source->CoreWidth;
        // The tables are the truth; counts follow them so a copy is never
        // inconsistent even when the source's counts were.
        copy.Shapes = source->Shapes;
        copy.ExtraLines = source->ExtraLines;
        copy.OtherShapes = source->OtherShapes;
        copy.AuxItems = source->AuxItems;
        copy.ShapeCount = int32_t(copy.Shapes.size());
        copy.ExtraLineCount = int32_t(copy.ExtraLines.size());
        copy.OtherShapeCount = int32_t(copy.OtherShapes.size());
        copy.AuxCount = int32_t(copy.AuxItems.size());
        // Pictures are shared with the source, and kept only while the flag that asks for them is
        // set.
        copy.ShapeMaskBitmap = copy.HasShapeMask ? source->ShapeMaskBitmap : nullptr;
        copy.PreviewBitmap = copy.HasPreview ? source->PreviewBitmap : nullptr;
        *destination = std::move(copy);  // cannot fail: moves only
        return true;
    } catch (const std::exception& e) {
        // Without an application object the failure shows only as the false return.
        if (Application)
            Application->ShowException(e);
        return false;
    }
}

QString FitPaperText(const QString& text, int byteWidth)
{
    // The text keeps one byte fewer than byteWidth: a width of 4 allows at most 3 bytes.
    const int limit = byteWidth - 1;
    if (limit <= 0)
        return QString();
    QString result = text;
    if (result.size() > limit) {  // no code page stores a character in less than a byte
        result.truncate(limit);
        // A pair of UTF-16 units is one character: never keep half of it.
        if (result.back().isHighSurrogate())
            result.chop(1);
    }
    // Characters then come off the end, a surrogate pair as one, until the code-page form fits;
    // each pass encodes the whole text again.
    while (!result.isEmpty() && ToAnsi(result).size() > limit) {
        int cut = result.size() - 1;
        if (cut > 0 && result.at(cut).isLowSurrogate())
            --cut;
        result.truncate(cut);
    }
    return result;
}

size_t TGUIDHash::operator()(const TGUID& id) const
{
    // Generated and name-derived GUIDs are well mixed in every field.
    uint64_t tail = 0;
    // The eight D4 bytes form one 64-bit word, which is XORed with D1, D2 and D3 packed into
    // another.
    for (int i = 0; i < 8; ++i)
        tail = tail << 8 | id.D4[i];
    return std::hash<uint64_t>()(tail ^ (uint64_t(id.D1) << 32 | uint64_t(id.D2) << 16 | id.D3));
}

void TPaperCatalogue::push_back(std::unique_ptr<PaperType> paper)
{
    if (!paper)
        return;
    // try_emplace leaves an existing entry in place, so a later duplicate is stored but Find does
    // not return it.
    m_index.try_emplace(paper->ID, paper.get());  // the first record of an ID wins
    m_papers.push_back(std::move(paper));
    ++m_generation;
    ++m_listGeneration;
}

TPaperCatalogue::const_iterator TPaperCatalogue::erase(const_iterator it)
{
    const PaperType* gone = *it;
    const auto entry = m_index.find(gone->ID);
    // The index is rebuilt for this ID only when the erased record was the one Find returned.
    const bool indexed = entry != m_index.end() && entry->second == gone;
    const TGUID id = gone->ID;
    const auto next = m_papers.erase(it.m_it);
    if (indexed) {
        // A later record of the same ID is found from now on.
        m_index.erase(id);
        // A scan in list order picks the earliest remaining duplicate, keeping the first-wins rule
        // of push_back.
        for (const auto& p : m_papers)
            if (p->ID == id) {
                m_index.emplace(id, p.get());
                break;
            }
    }
    ++m_generation;
    ++m_listGeneration;
    return const_iterator(next);
}

void TPaperCatalogue::clear()
{
    m_index.clear();
    m_papers.clear();
    ++m_generation;
    ++m_listGeneration;
    ++m_filling;
}

PaperType* TPaperCatalogue::Find(const TGUID& id) const
{
    const auto it = m_index.find(id);
    return it != m_index.end() ? it->second : nullptr;
}

TPaperCatalogue& PaperCatalogue()
{
    static TPaperCatalogue catalogue;
    return catalogue;
}

PaperType* FindPaperType(const TGUID& id)
{
    return PaperCatalogue().Find(id);
}

const PaperType* PaperOrFirst(const TGUID& id, bool* found)
{
    const PaperType* paper = FindPaperType(id);
    if (found)
        *found = paper != nullptr;
    // An unknown ID falls back to the first record, so the result is null only when the catalogue
    // is empty; found tells the two cases apart.
    if (!paper && !PaperCatalogue().empty())
        paper = PaperCatalogue().front();
    return paper;
}
