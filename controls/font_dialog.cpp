#include "controls/font_dialog.h"

#include "controls/control_strings.h"
#include "controls/font_combo_box.h"
#include "lang/string_ids.h"
#include "platform/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QRawFont>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Design size of the standard controls, in dialog units at 8 x 16.
constexpr QSize FontDialogDesign(395, 319);

constexpr THostedItem FontDialogItems[] = {
    {1, "buttonBox", QDialogButtonBox::Ok},
    {2, "buttonBox", QDialogButtonBox::Cancel},
    {1026, "buttonBox", QDialogButtonBox::Apply},
    {1038, "buttonBox", QDialogButtonBox::Help},
    {1040, "strikeoutCheck"},
    {1041, "underlineCheck"},
    {1092, "qt_fontDialog_sampleEdit"},
    {1136, "familyList"},
    {1137, "styleList"},
    {1138, "sizeList"},
    {1139, "colorCombo"},
};

// Qt's font dialog names none of its lists and their edits; they come in the order face, style,
// size, each edit before its list.
void NameFontItems(QFontDialog* dialog)
{
    NameHostedButtonBox(dialog);
    const char* const lists[] = {"familyList", "styleList", "sizeList"};
    const char* const edits[] = {"familyEdit", "styleEdit", "sizeEdit"};
    const QList<QListView*> views = dialog->findChildren<QListView*>(QString(), Qt::FindDirectChildrenOnly);
    QList<QLineEdit*> lines = dialog->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    lines.removeIf([](const QLineEdit* e) { return !e->objectName().isEmpty(); });
    for (int i = 0; i < 3 && i < views.size(); ++i)
        views.at(i)->setObjectName(QString::fromLatin1(lists[i]));
    for (int i = 0; i < 3 && i < lines.size(); ++i)
        lines.at(i)->setObjectName(QString::fromLatin1(edits[i]));
}

// How far a face of a family is from font: a slant that differs first, then the weight, then
// the plainer name.
int FaceDistance(const QString& family, const QString& style, const QFont& font)
{
    const QFont face = QFontDatabase::font(family, style, 12);
    const bool slanted = font.style() != QFont::StyleNormal;
    return ((face.style() != QFont::StyleNormal) != slanted ? 100000 : 0) +
           std::abs(face.weight() - font.weight()) * 100 + int(style.size());
}

// The family's own face nearest to font. Qt's dialog, told no style, falls on whatever face its
// name matching meets first (an oblique one for "DejaVu Sans"), so a regular font came back
// italic.
QString FaceStyleFor(const QFont& font)
{
    QString best;
    int bestScore = std::numeric_limits<int>::max();
    for (const QString& style : QFontDatabase::styles(font.family()))
        if (const int score = FaceDistance(font.family(), style, font); score < bestScore) {
            bestScore = score;
            best = style;
        }
    return best;
}

// The family as the font database lists it. A family several foundries make is listed only as
// "Family [Foundry]" (Qt's dialog then finds no "Family" and shows another one): the foundry
// whose faces come nearest to font is taken. A name the database does not know stays as it is.
QString ListedFamily(const QFont& font)
{
    const QString name = font.family();
    const QStringList families = QFontDatabase::families();
    // The name itself first, also as the font box tidies a foundry's; then regardless of case.
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
        for (const QString& family : families)
            if (family.compare(name, cs) == 0 || TidyFaceName(family).compare(name, cs) == 0)
                return family;
    QString best = name;
    int bestScore = std::numeric_limits<int>::max();
    for (const QString& family : families) {
        if (!family.startsWith(name + QStringLiteral(" ["), Qt::CaseInsensitive) ||
            !family.endsWith(QLatin1Char(']')))
            continue;
        for (const QString& style : QFontDatabase::styles(family))
            if (const int score = FaceDistance(family, style, font); score < bestScore) {
                bestScore = score;
                best = family;
            }
    }
    return best;
}

// The font families a predicate refuses stay out of the face list, also when Qt fills it anew.
void HideFamilies(QListView* list, std::function<bool(const QString& family)> keep)
{
    const auto hide = [list, keep] {
        QAbstractItemModel* m = list->model();
        for (int r = 0; r < m->rowCount(); ++r)
            list->setRowHidden(r, !keep(m->index(r, 0).data().toString()));
    };
    hide();
    QObject::connect(list->model(), &QAbstractItemModel::modelReset, list, hide);
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, hide);
}

// TrueType outlines: the family's font carries a "glyf" table (OpenType fonts with PostScript
// outlines and Type 1 fonts have none).
bool IsTrueTypeFamily(const QString& family)
{
    return !QRawFont::fromFont(QFont(family)).fontTable("glyf").isEmpty();
}

// A font of symbols rather than of a script's letters.
bool IsSymbolFamily(const QString& family)
{
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol);
}

// Leaves a list and its edit without a selection: the part is "not chosen" until the user picks.
void ClearChoice(QFontDialog* fd, const char* list, const char* edit)
{
    if (auto* view = fd->findChild<QListView*>(QString::fromLatin1(list))) {
        view->selectionModel()->clear();
        view->setCurrentIndex(QModelIndex());
    }
    if (auto* line = fd->findChild<QLineEdit*>(QString::fromLatin1(edit)))
        line->clear();
}

// True when the list holds a choice of the user's (or the one it started with).
bool HasChoice(const QFontDialog* fd, const char* list)
{
    const auto* view = fd->findChild<QListView*>(QString::fromLatin1(list));
    return view && view->currentIndex().isValid();
}

// The parts (fdNoFaceSel, fdNoStyleSel, fdNoSizeSel) with nothing chosen in their lists.
unsigned UnchosenParts(const QFontDialog* fd)
{
    return (HasChoice(fd, "familyList") ? 0u : unsigned(fdNoFaceSel)) |
           (HasChoice(fd, "styleList") ? 0u : unsigned(fdNoStyleSel)) |
           (HasChoice(fd, "sizeList") ? 0u : unsigned(fdNoSizeSel));
}

// Qt's font dialog, asking its component before it accepts.
class THostedFontDialog : public QFontDialog {
public:
    std::function<bool()> MayAccept;
    void accept() override
    {
        if (!MayAccept || MayAccept())
            QFontDialog::accept();
    }
};

// The colours the font dialog's colour box offers, as the system's font dialog does.
constexpr struct {
    TColor Color;
    int Name;
} FontColors[] = {
    {clBlack, FontColorBlackString}, {clMaroon, FontColorMaroonString},   {clGreen, FontColorGreenString},
    {clOlive, FontColorOliveString}, {clNavy, FontColorNavyString},       {clPurple, FontColorPurpleString},
    {clTeal, FontColorTealString},   {clGray, FontColorGrayString},       {clSilver, FontColorSilverString},
    {clRed, FontColorRedString},     {clLime, FontColorLimeString},       {clYellow, FontColorYellowString},
    {clBlue, FontColorBlueString},   {clFuchsia, FontColorFuchsiaString}, {clAqua, FontColorAquaString},
    {clWhite, FontColorWhiteString}};

// Adds the colour box under the effects, on color; a colour of no entry gets one of its own.
QComboBox* AddColorCombo(QWidget* effects, TColor color)
{
    auto* row = new QWidget(effects);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* combo = new QComboBox(row);
    combo->setObjectName(QStringLiteral("colorCombo"));
    auto* label = new QLabel(ControlString(FontColorCaptionString), row);
    label->setBuddy(combo);
    layout->addWidget(label);
    layout->addWidget(combo, 1);
    const auto swatch = [](TColor c) {
        QPixmap p(12, 12);
        p.fill(ColorToQColor(c));
        return QIcon(p);
    };
    for (const auto& c : FontColors)
        combo->addItem(swatch(c.Color), ControlString(c.Name), QVariant::fromValue(uint(c.Color)));
    int index = combo->findData(QVariant::fromValue(uint(color)));
    if (index < 0) {
        combo->addItem(swatch(color), ControlString(FontColorCustomString), QVariant::fromValue(uint(color)));
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
    if (effects->layout())
        effects->layout()->addWidget(row);
    return combo;
}

// Offers and accepts only sizes from low to high points: the size list shows only those (Qt
// fills it anew with every family and style) and the size box takes no other.
void LimitFontSizes(QFontDialog* fd, int low, int high)
{
    if (auto* list = fd->findChild<QListView*>(QStringLiteral("sizeList"))) {
        QAbstractItemModel* model = list->model();
        const auto hide = [list, low, high] {
            QAbstractItemModel* m = list->model();
            for (int r = 0; r < m->rowCount(); ++r) {
                const int size = m->index(r, 0).data().toString().toInt();
                list->setRowHidden(r, size < low || size > high);
            }
        };
        hide();
        QObject::connect(model, &QAbstractItemModel::modelReset, list, hide);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, list, hide);
    }
    for (QLineEdit* edit : fd->findChildren<QLineEdit*>())
        if (qobject_cast<const QIntValidator*>(edit->validator()))
            edit->setValidator(new QIntValidator(low, high, edit));
}

QFont ToQFont(const TFont& font)
{
    QFont f(font.Name);
    f.setPointSize(std::max(1, font.Size()));
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    f.setFamily(ListedFamily(f));
    f.setStyleName(FaceStyleFor(f));
    return f;
}

// A face is bold from demibold on: the regular faces of some families ("Roman") are medium.
bool IsBoldWeight(int weight)
{
    return weight >= QFont::DemiBold;
}

void TakeQFont(const QFont& f, TFont& font)
{
    font.Name = TidyFaceName(f.family());
    font.SetSize(f.pointSize() > 0 ? f.pointSize() : int(std::lround(f.pointSizeF())));
    TFontStyles style = 0;
    if (IsBoldWeight(f.weight()))
        style |= fsBold;
    if (f.italic())
        style |= fsItalic;
    if (f.underline())
        style |= fsUnderline;
    if (f.strikeOut())
        style |= fsStrikeOut;
    font.Style = style;
}

// Whether a face is one a font's name, bold and italic show again: taken as the dialog takes a
// choice and given back as it shows a font, it is the same face. A condensed face is not ("DejaVu
// Sans / Condensed" would come back as "Book"; it is offered under its own family, "DejaVu Sans
// Condensed"), nor is a light one.
bool ExpressibleFace(const QString& family, const QString& style)
{
    TFont font;
    TakeQFont(QFontDatabase::font(family, style, 12), font);
    const QFont shown = ToQFont(font);
    return shown.family() == family && shown.styleName() == style;
}

// The style list offers only the faces the font can keep, also when Qt fills it anew for another
// family; where Qt itself would show a face left out (a family's first face), the face the font
// would show instead is chosen.
void OfferExpressibleFaces(QFontDialog* fd)
{
    auto* families = fd->findChild<QListView*>(QStringLiteral("familyList"));
    auto* styles = fd->findChild<QListView*>(QStringLiteral("styleList"));
    if (!families || !styles)
        return;
    const auto family = [families] {
        return families->currentIndex().isValid() ? families->currentIndex().data().toString() : QString();
    };
    const auto hide = [styles, family] {
        QAbstractItemModel* m = styles->model();
        const QString f = family();
        for (int r = 0; r < m->rowCount(); ++r)
            styles->setRowHidden(r, !f.isEmpty() && !ExpressibleFace(f, m->index(r, 0).data().toString()));
    };
    hide();
    QObject::connect(styles->model(), &QAbstractItemModel::modelReset, styles, hide);
    QObject::connect(styles->model(), &QAbstractItemModel::rowsInserted, styles, hide);
    QObject::connect(styles->selectionModel(), &QItemSelectionModel::currentRowChanged, styles,
                     [styles, family](const QModelIndex& current) {
                         if (!current.isValid() || !styles->isRowHidden(current.row()))
                             return;
                         TFont font;
                         TakeQFont(QFontDatabase::font(family(), current.data().toString(), 12), font);
                         const QString instead = ToQFont(font).styleName();
                         QAbstractItemModel* m = styles->model();
                         for (int r = 0; r < m->rowCount(); ++r)
                             if (!styles->isRowHidden(r) && m->index(r, 0).data().toString() == instead) {
                                 styles->setCurrentIndex(m->index(r, 0));
                                 return;
                             }
                     });
}

} // namespace

TFormFontDialog::TFormFontDialog(QWidget* parent) : TFormCommonDialog(parent)
{
    resize(FixedSize());
}

QSize TFormFontDialog::FixedSize() const
{
    return HostedDialogSize(FontDialogDesign);
}

std::span<const THostedItem> TFormFontDialog::ItemMap() const
{
    return FontDialogItems;
}

void TFormFontDialog::SetFont(const TFont& font)
{
    m_font = font;
    if (OnFontChange)
        OnFontChange(this);
}

void TFormFontDialog::SetSampleCaption(const QString& caption)
{
    m_sampleCaption = caption;
    if (auto* sample = qobject_cast<QLineEdit*>(DialogItem(1092)))
        sample->setText(caption);
}

void TFormFontDialog::DoShow()
{
    SetSampleCaption(m_sampleCaption);
    TFormCommonDialog::DoShow();
}

bool TFormFontDialog::LimitsSizes() const
{
    return (Options & fdLimitSize) && MinFontSize <= MaxFontSize;
}

void TFormFontDialog::TakeChoice(const QFont& font, const QComboBox* colors)
{
    TakeQFont(font, m_font);
    // What the user left as it was shown keeps the font's own: the dialog shows only the faces
    // the machine has, and the nearest of them is no choice of the user's.
    if (font.family() == m_shown.family()) {
        m_font.Name = m_before.Name;
        if (font.styleName() == m_shown.styleName() && font.italic() == m_shown.italic() &&
            font.weight() == m_shown.weight())
            m_font.Style = (m_font.Style & ~(fsBold | fsItalic)) | (m_before.Style & (fsBold | fsItalic));
    }
    if (font.pointSize() == m_shown.pointSize())
        m_font.SetSize(m_before.Size());
    if (LimitsSizes())
        m_font.SetSize(std::clamp(m_font.Size(), MinFontSize, MaxFontSize));
    if (colors && colors->currentIndex() >= 0)
        m_font.Color = TColor(colors->currentData().toUInt());
}

void TFormFontDialog::UpdateFromDialog()
{
    if (auto* fd = qobject_cast<QFontDialog*>(DialogHandle())) {
        TakeChoice(fd->currentFont(), qobject_cast<QComboBox*>(DialogItem(1139)));
        keepUnchosen(UnchosenParts(fd));
    }
}

void TFormFontDialog::keepUnchosen(unsigned parts)
{
    if (parts & fdNoFaceSel)
        m_font.Name = m_before.Name;
    if (parts & fdNoStyleSel)
        m_font.Style = (m_font.Style & ~(fsBold | fsItalic)) | (m_before.Style & (fsBold | fsItalic));
    if (parts & fdNoSizeSel)
        m_font.SetSize(m_before.Size());
}

void TFormFontDialog::FontChanged()
{
    if (!DialogHandle())
        return;
    UpdateFromDialog();
    if (OnFontChange)
        OnFontChange(this);
}

void TFormFontDialog::DoApply(QWidget* window)
{
    UpdateFromDialog();
    Apply(window);
}

void TFormFontDialog::Apply(QWidget* window)
{
    if (OnApply)
        OnApply(this, window);
}

bool TFormFontDialog::Execute()
{
    auto* fd = new THostedFontDialog;
    // The printer's fonts are the outline ones: a bitmap font does not scale to its resolution.
    // Fonts for both screen and printer alike (WYSIWYG) are those too.
    QFontDialog::FontDialogOptions qtOptions = QFontDialog::DontUseNativeDialog;
    if ((Options & (fdScalableOnly | fdWysiwyg)) || Device == fdPrinter)
        qtOptions |= QFontDialog::ScalableFonts;
    if (Options & fdFixedPitchOnly)
        qtOptions |= QFontDialog::MonospacedFonts;
    fd->setOptions(qtOptions);
    fd->setSizeGripEnabled(false);
    NameFontItems(fd);
    OfferExpressibleFaces(fd);
    const QList<QCheckBox*> effects = fd->findChildren<QCheckBox*>();
    QComboBox* colors = nullptr;
    if (effects.size() >= 2) {
        effects.at(0)->setObjectName(QStringLiteral("strikeoutCheck"));
        effects.at(1)->setObjectName(QStringLiteral("underlineCheck"));
        if (auto* group = qobject_cast<QWidget*>(effects.at(0)->parent())) {
            group->setVisible(Options & fdEffects);
            if (Options & fdEffects)
                colors = AddColorCombo(group, m_font.Color);
        }
    }
    QFont start = ToQFont(m_font);
    if (LimitsSizes()) {
        LimitFontSizes(fd, MinFontSize, MaxFontSize);
        start.setPointSize(std::clamp(start.pointSize(), MinFontSize, MaxFontSize));
    }
    fd->setCurrentFont(start);
    m_shown = fd->currentFont();
    if (Options & (fdTrueTypeOnly | fdAnsiOnly))
        if (auto* families = fd->findChild<QListView*>(QStringLiteral("familyList")))
            HideFamilies(families, [options = Options](const QString& family) {
                return (!(options & fdTrueTypeOnly) || IsTrueTypeFamily(family)) &&
                       (!(options & fdAnsiOnly) || !IsSymbolFamily(family));
            });
    // For a text of several faces, styles or sizes: that part starts unchosen and keeps the
    // font's own unless the user picks one.
    if (Options & fdNoFaceSel)
        ClearChoice(fd, "familyList", "familyEdit");
    if (Options & fdNoStyleSel)
        ClearChoice(fd, "styleList", "styleEdit");
    if (Options & fdNoSizeSel)
        ClearChoice(fd, "sizeList", "sizeEdit");
    m_before = m_font;
    if (colors)
        connect(colors, &QComboBox::currentIndexChanged, this,
                [this] { PostOnce(this, m_changePosted, [this] { FontChanged(); }); });
    if (auto* box = fd->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        QPushButton* apply = box->addButton(QDialogButtonBox::Apply);
        connect(apply, &QPushButton::clicked, this, [this] { DoApply(FrameHandle()); });
        if (Options & fdShowHelp) {
            QPushButton* help = box->addButton(QDialogButtonBox::Help);
            connect(help, &QPushButton::clicked, this, [this] { DoHelp(); });
        }
    }
    fd->MayAccept = [this, fd] {
        if (!(Options & fdForceFontExist))
            return true;
        const QString family = HasChoice(fd, "familyList") ? fd->currentFont().family() : m_before.Name;
        if (QFontDatabase::hasFamily(family))
            return true;
        MessageDlg(ControlString(FontNotFoundString), mtWarning, mbOK);
        return false;
    };
    connect(fd, &QFontDialog::currentFontChanged, this,
            [this] { PostOnce(this, m_changePosted, [this] { FontChanged(); }); });
    QFont chosen;
    TColor color = m_font.Color;
    unsigned unchosen = 0;
    if (!RunHosted(fd, [fd, colors, &chosen, &color, &unchosen] {
            chosen = fd->selectedFont();
            if (colors)
                color = TColor(colors->currentData().toUInt());
            unchosen = UnchosenParts(fd);
            return true;
        }))
        return false;
    TakeChoice(chosen, nullptr);
    keepUnchosen(unchosen);
    m_font.Color = color;
    return true;
}
