#pragma once
// What the paper benchmarks share: a generated catalogue written as shipped definition files of
// 500 papers each, with a translation file beside them.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

#include "document/paper_catalogue.h"
#include "document/paper_type.h"

namespace benchpaper {

constexpr int kPerFile = 500;

// Papers 0 .. count - 1 made by paper(n, file), in "maker<file>.def" files of paperDir, and
// "papers.lng" holding translation(n, paper) for each (an empty line adds nothing) after its
// section line.
inline void WriteCatalogueFiles(const QString& paperDir, int count, const std::function<PaperType(int n, int file)>& paper,
                                const QByteArray& section,
                                const std::function<QByteArray(int n, const PaperType& paper)>& translation)
{
    QByteArray translations = "[" + section + "]\r\n";
    for (int first = 0, file = 0; first < count; first += kPerFile, ++file) {
        std::vector<PaperType> papers;
        for (int n = first; n < std::min(count, first + kPerFile); ++n) {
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

} // namespace benchpaper
