/*
 * Runs Qt's colour dialog inside a hosted form and converts the 16 custom colours between
 * "ColorA=..." lines and Qt's program-wide custom colour slots. Execute names the dialog's edits
 * and buttons so the ids of ColorDialogItems reach them, swaps the form's custom colours into Qt
 * for the run and puts Qt's own back afterwards. While it runs, colour changes go through
 * ColorChanged. CustomColors changes only on OK, while Color also follows the red, green and blue
 * edits during the run.
 */
#include "controls/color_dialog.h"

#include "lang/string_ids.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <array>

namespace {

// Design size of the standard controls, in dialog units at 8 x 16.
constexpr QSize ColorDialogDesign(447, 299);

// Each id reaches its control by the object name NameColorItems gives it; the three buttonBox
// entries are told apart by their standard button. ColorChanged reads ids 706 to 708.
constexpr THostedItem ColorDialogItems[] = {
    {1, "buttonBox", QDialogButtonBox::Ok},
    {2, "buttonBox", QDialogButtonBox::Cancel},
    {1038, "buttonBox", QDialogButtonBox::Help},
    {703, "hueEdit"},
    {704, "satEdit"},
    {705, "lumEdit"},
    {706, "redEdit"},
    {707, "greenEdit"},
    {708, "blueEdit"},
    {712, "addCustomButton"},
};

QString CustomColorName(int index)
{
    return QStringLiteral("Color") + QChar(char16_t(u'A' + index));
}

// Qt lays its custom colours out column by column in two rows; the lines go row by row.
int QtCustomIndex(int index)
{
    // Example: line index 9 (ColorJ, second row, second column) gives 1 + 1 * 2 = 3, and index 1
    // (ColorB) gives 2.
    return (index / 8) + (index % 8) * 2;
}

// Qt's colour dialog names none of its edits; they come in the order hue, saturation, value,
// red, green, blue (alpha last), and its one button that adds a custom colour.
void NameColorItems(QColorDialog* dialog)
{
    NameHostedButtonBox(dialog);
    // The six names follow findChildren order, taken to be Qt's hue-to-blue order; a seventh box
    // such as alpha stays unnamed.
    const QList<QSpinBox*> edits = dialog->findChildren<QSpinBox*>();
    const char* const names[] = {"hueEdit", "satEdit", "lumEdit", "redEdit", "greenEdit", "blueEdit"};
    for (int i = 0; i < 6 && i < edits.size(); ++i)
        edits.at(i)->setObjectName(QString::fromLatin1(names[i]));
    // Qt names the button by its caption alone, which is in the interface language.
    const QString add = QCoreApplication::translate("QColorDialog", "&Add to Custom Colors");
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == add)
            b->setObjectName(QStringLiteral("addCustomButton"));
}

} // namespace

std::array<TColor, 16> ReadCustomColorValues(const QStringList& lines)
{
    // Every colour starts white, so a name with no line, or with an unreadable value, stays white.
    std::array<TColor, 16> colors;
    colors.fill(clWhite);
    for (int i = 0; i < 16; ++i) {
        const QString name = CustomColorName(i);
        for (const QString& line : lines) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0 || line.left(eq).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // The first line of the name counts, readable or not.
            const QString value = line.mid(eq + 1).trimmed();
            bool ok = false;
            // Over eight characters is refused before converting, and the leading '+' that toUInt
            // accepts is refused next. Example: " 00ff00 " gives 0x00ff00, and "1000000" is over
            // 0xffffff and gives white.
            const uint n = value.size() <= 8 ? value.toUInt(&ok, 16) : 0;
            if (ok && !value.startsWith(QLatin1Char('+')) && n <= 0xFFFFFF)
                colors[size_t(i)] = TColor(n);
            break;
        }
    }
    return colors;
}

void WriteCustomColorValues(QStringList& lines, const std::array<TColor, 16>& colors)
{
    for (int i = 0; i < 16; ++i) {
        const QString name = CustomColorName(i);
        const QString line = name + QLatin1Char('=') +
                             QStringLiteral("%1").arg(colors[size_t(i)] & 0xFFFFFF, 6, 16, QLatin1Char('0'));
        bool replaced = false;
        for (QString& existing : lines) {
            const qsizetype eq = existing.indexOf(QLatin1Char('='));
            // Only the first line of a name is replaced, the one ReadCustomColorValues reads;
            // later duplicates stay.
            if (eq >= 0 && existing.left(eq).compare(name, Qt::CaseInsensitive) == 0) {
                existing = line;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            lines << line;
    }
}

bool ColorFromEditTexts(const QString& red, const QString& green, const QString& blue, TColor& color)
{
    int parts[3];
    const QString* texts[3] = {&red, &green, &blue};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Only the first ten characters count, then trimmed; base 10 refuses hexadecimal and empty
        // text.
        parts[i] = texts[i]->left(10).trimmed().toInt(&ok, 10);
        if (!ok || parts[i] < 0 || parts[i] > 255)
            return false;
    }
    // Red goes in the low byte: 255, 0, 128 gives 255 + 128 * 65536 = 0x8000ff.
    color = TColor(parts[0] + parts[1] * 256 + parts[2] * 65536);
    return true;
}

TFormColorDialog::TFormColorDialog(QWidget* parent) : TFormCommonDialog(parent)
{
    resize(FixedSize());
}

QSize TFormColorDialog::FixedSize() const
{
    return HostedDialogSize(ColorDialogDesign);
}

std::span<const THostedItem> TFormColorDialog::ItemMap() const
{
    return ColorDialogItems;
}

void TFormColorDialog::SetColor(TColor color)
{
    m_color = color;
    if (auto* cd = qobject_cast<QColorDialog*>(DialogHandle()))
        cd->setCurrentColor(ColorToQColor(color));
}

void TFormColorDialog::ColorChanged()
{
    auto text = [this](int id) {
        auto* edit = qobject_cast<QSpinBox*>(DialogItem(id));
        return edit ? edit->text() : QString();
    };
    TColor color;
    // A half-typed or out-of-range edit leaves Color as it was and fires no event.
    if (!ColorFromEditTexts(text(706), text(707), text(708), color))
        return;
    m_color = color;
    if (OnColorChange)
        OnColorChange(this);
}

bool TFormColorDialog::Execute()
{
    auto* cd = new QColorDialog;
    cd->setOption(QColorDialog::DontUseNativeDialog);
    NameColorItems(cd);
    // Qt keeps custom colours for the whole program: ours go in for the run, then theirs return.
    std::array<QColor, 16> saved;
    std::array<TColor, 16> custom = ReadCustomColorValues(CustomColors);
    // Qt's slots are addressed through QtCustomIndex, so ColorA..ColorH fill its first row and
    // ColorI..ColorP its second.
    for (int i = 0; i < 16; ++i) {
        saved[size_t(i)] = QColorDialog::customColor(QtCustomIndex(i));
        QColorDialog::setCustomColor(QtCustomIndex(i), ColorToQColor(custom[size_t(i)]));
    }
    cd->setCurrentColor(ColorToQColor(m_color));
    connect(cd, &QColorDialog::currentColorChanged, this,
            [this] { PostOnce(this, m_changePosted, [this] { ColorChanged(); }); });
    if (Options & cdShowHelp)
        if (auto* box = cd->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            connect(box->addButton(QDialogButtonBox::Help), &QPushButton::clicked, this,
                    [this] { DoHelp(); });
    TColor chosen = m_color;
    const bool accepted = RunHosted(cd, [cd, &chosen] {
        chosen = QColorToColor(cd->selectedColor());
        return true;
    });
    // Custom colours are read back before Qt's return, on OK and Cancel alike; only OK stores
    // them.
    for (int i = 0; i < 16; ++i) {
        custom[size_t(i)] = QColorToColor(QColorDialog::customColor(QtCustomIndex(i)));
        QColorDialog::setCustomColor(QtCustomIndex(i), saved[size_t(i)]);
    }
    if (!accepted)
        return false;
    m_color = chosen;
    WriteCustomColorValues(CustomColors, custom);
    return true;
}
