// Paper definition (".def", "user.def") and extension (".ext") files from bytes.
#include "fuzz_target.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "document/paper_catalogue.h"

KORVANE_FUZZ_TARGET(paper_file)
{
    // fromRawData wraps the fuzzer's buffer without copying it, so bytes is good only for this
    // call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    std::vector<std::unique_ptr<PaperType>> papers;
    TPaperFileDamage damage;
    // damage records what the reader passed over; a result of Ok must leave it empty, as the check
    // below requires.
    const PaperFileResult result = ReadPaperDefinitionData(bytes, papers, true, &damage);
    // A file judged to be no paper file must hand back no papers, even if some of its bytes
    // parsed.
    if (result == PaperFileResult::NotPaperFile && !papers.empty())
        std::abort();
    if (result == PaperFileResult::Ok && (damage.DataAfterLastPaper || !damage.LeftOut.isEmpty()))
        std::abort();
    // What was read, whole or not, writes out and reads back alike and whole.
    std::vector<const PaperType*> view;
    for (const auto& p : papers)
        view.push_back(p.get());
    std::vector<std::unique_ptr<PaperType>> again;
    if (!papers.empty()) {
        // Whatever was read, even from a damaged file, must write out as data that reads back Ok
        // with the same number of papers.
        if (ReadPaperDefinitionData(WritePaperDefinitionData(view), again) != PaperFileResult::Ok
            || again.size() != papers.size())
            std::abort();
        // Papers are matched by position; only the shape lists and aux items are compared.
        for (size_t i = 0; i < papers.size(); ++i)
            if (again[i]->Shapes != papers[i]->Shapes || again[i]->OtherShapes != papers[i]->OtherShapes
                || again[i]->AuxItems != papers[i]->AuxItems)
                std::abort();
    }

    std::vector<PaperExtEntry> entries;
    // The same bytes are also tried as an extension file, and only a clean read is round-tripped.
    if (ReadPaperExtensionData(bytes, entries) == PaperFileResult::Ok) {
        std::vector<PaperExtEntry> again;
        if (ReadPaperExtensionData(WritePaperExtensionData(entries), again) != PaperFileResult::Ok
            || again.size() != entries.size())
            std::abort();
    }
    return 0;
}
