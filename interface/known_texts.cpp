#include "interface/known_texts.h"

#include "interface/interface_language.h"
#include "lang/builtin_strings.h"
#include "lang/string_ids.h"

#include <QRegularExpression>
#include <QStringList>
#include <vector>

namespace {

// The picture formats' names, what the picture readers and classes raise, why a file could not
// be opened, read or written, the system's own reasons too, and what the component stream and
// document readers raise: every numbered string from first to last of each range.
constexpr struct {
    int First, Last;
} KnownTextRanges[] = {{AllPicturesFilterString, SGIBlackWhiteFormatString},
                       {InvalidTIFFString, ErrorReadingPropertyString},
                       {CannotOpenFileString, NoSuchFileString},
                       {PermissionDeniedString, NoPlainFileReasonString},
                       {FolderTakesNoNewFileString, FolderTakesNoNewFileReasonString},
                       {StreamNoSignatureString, DocumentObjectLimitString},
                       {PictureTooLargeString, PictureTooLargeString},
                       {int(SErrInvalidPropValue), int(SErrInvalidPropValue)}};

// One known text: its number, and its English as a pattern whose groups are the places %1, %2,
// ... in the order they appear; Places holds each group's number. Only a place that ends the
// text holds a reason of its own to translate: the others are names and numbers.
struct TKnownText {
    int Id;
    QRegularExpression Pattern;
    std::vector<int> Places;
    bool EndsInPlace = false;
};

const std::vector<TKnownText>& KnownTexts()
{
    static const std::vector<TKnownText> texts = [] {
        std::vector<TKnownText> list;
        static const QRegularExpression place(QStringLiteral("%([1-9])"));
        for (const auto& range : KnownTextRanges)
            for (int id = range.First; id <= range.Last; ++id) {
                const QString english = BuiltinString(unsigned(id));
                if (english.isEmpty())
                    continue;
                QString pattern = QStringLiteral("^");
                std::vector<int> places;
                qsizetype at = 0;
                for (const QRegularExpressionMatch& m : place.globalMatch(english)) {
                    pattern += QRegularExpression::escape(english.mid(at, m.capturedStart() - at));
                    pattern += QStringLiteral("(.*?)");
                    places.push_back(m.captured(1).toInt());
                    at = m.capturedEnd();
                }
                const bool endsInPlace = !places.empty() && at == english.size();
                pattern += QRegularExpression::escape(english.mid(at)) + QLatin1Char('$');
                list.push_back({id,
                                QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption),
                                std::move(places), endsInPlace});
            }
        return list;
    }();
    return texts;
}

// The translation of id with each %N replaced by args[N], in one pass, so that a piece put in
// is never searched again.
QString FillPlaces(const QString& text, const std::vector<QString>& args)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1).isDigit()) {
            const size_t n = size_t(text.at(i + 1).digitValue());
            if (n >= 1 && n < args.size()) {
                out += args[n];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool TranslateWhole(const QString& text, QString& translated)
{
    for (const TKnownText& known : KnownTexts()) {
        const QRegularExpressionMatch m = known.Pattern.match(text);
        if (!m.hasMatch())
            continue;
        std::vector<QString> args(10);
        const size_t count = known.Places.size();
        for (size_t i = 0; i < count; ++i) {
            const QString piece = m.captured(int(i) + 1);
            args[size_t(known.Places[i])] =
                known.EndsInPlace && i + 1 == count ? TranslateKnownText(piece) : piece;
        }
        translated = FillPlaces(LoadLangStr(known.Id), args);
        return true;
    }
    return false;
}

} // namespace

QString TranslateKnownText(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString translated;
    if (TranslateWhole(text, translated))
        return translated;
    if (!text.contains(QLatin1Char('\n')))
        return text;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (TranslateWhole(line, translated))
            line = translated;
    return lines.join(QLatin1Char('\n'));
}
