#pragma once
// What the paper benchmarks share: a generated catalogue written as shipped definition files (of
// 500 papers each unless told), with a translation file beside them.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

#include "document/paper_catalogue.h"
#include "document/paper_type.h"
#include "platform/guid.h"
#include "tests/support/test_papers.h"

namespace benchpaper {

constexpr int kPerFile = 500;

// Papers 0 .. count - 1 made by paper(n, file), perFile to a file, in "maker<file>.def" files of
// paperDir, and "papers.lng" holding translation(n, paper) for each (an empty line adds nothing)
// after its section line.
inline void WriteCatalogueFiles(const QString& paperDir, int count,
                                const std::function<PaperType(int n, int file)>& paper,
                                const QByteArray& section,
                                const std::function<QByteArray(int n, const PaperType& paper)>& translation,
                                int perFile = kPerFile)
{
    QByteArray translations = "[" + section + "]\r\n";
    for (int first = 0, file = 0; first < count; first += perFile, ++file) {
        std::vector<PaperType> papers;
        for (int n = first; n < std::min(count, first + perFile); ++n) {
            papers.push_back(paper(n, file));
            translations += translation(n, papers.back());
        }
        std::vector<const PaperType*> view;
        for (const PaperType& p : papers)
            view.push_back(&p);
        QFile out(paperDir + QStringLiteral("/maker%1.def").arg(file));
        out.open(QIODevice::WriteOnly);
        out.write(WritePaperDefinitionData(view));
    }
    QFile lng(paperDir + QStringLiteral("/papers.lng"));
    lng.open(QIODevice::WriteOnly);
    lng.write(translations);
}

// Paper n of a catalogue as a user's may be: 20 papers to a maker (with ownMakers, every paper a
// maker of its own) in eight classifications.
inline PaperType GeneratedPaper(int n, bool ownMakers)
{
    PaperType p = testpaper::TwoDiscsA4(NameGUID(QByteArray::number(n)), QStringLiteral("Paper %1").arg(n));
    p.Manufacturer = QStringLiteral("Maker %1").arg(ownMakers ? n : n / 20);
    p.Classification = QStringLiteral("Class %1").arg(n % 8);
    p.Description = QStringLiteral("Generated sheet for timing.\r\nA4, two discs.");
    return p;
}

// count of those papers, perFile to a file, each with a German translation.
inline void WriteTranslatedCatalogue(const QString& paperDir, int count, bool ownMakers,
                                     int perFile = kPerFile)
{
    WriteCatalogueFiles(
        paperDir, count, [ownMakers](int n, int) { return GeneratedPaper(n, ownMakers); }, "GERMAN",
        [ownMakers](int n, const PaperType& p) {
            return GUIDToString(p.ID).toLatin1() + "=Papier " + QByteArray::number(n) + ",Hersteller " +
                   QByteArray::number(ownMakers ? n : n / 20) + ",Klasse " + QByteArray::number(n % 8) +
                   ",Erzeugt^^zweite Zeile\r\n";
        },
        perFile);
}

} // namespace benchpaper
