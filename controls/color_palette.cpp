/*
 * A drop-down colour palette: a frameless tool window with a 4 by 5 grid of colour squares and an
 * Other button whose square shows OtherColor, together with the 1-based colour grid
 * TColorArrayClass and the conversion of custom colours to and from "ColorA=..." lines. Hover or
 * the arrow keys move the selection; a left click, Enter or an accepted Other dialog reports a
 * colour through OnSetColor and closes the palette. It also closes when it or the application
 * loses activation, except while the Other dialog (Qt's, or a handler set by
 * SetColorDialogHandler) runs.
 */
#include "controls/color_palette_testing.h"
#include "platform/access_keys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>

namespace {

ColorDialogHandler& colorDialogHandler()
{
    // A function-local static, empty until SetColorDialogHandler sets it, and shared by every
    // palette.
    static ColorDialogHandler handler;
    return handler;
}

// Indexed [x - 1][y - 1] by SetDefaultPaletteColors, so each line here is one column of the
// palette, top to bottom.
constexpr TColor kDefaultPalette[4][5] = {
    {RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(191, 215, 191)},
    {RGB(0, 0, 0), RGB(127, 0, 0), RGB(0, 127, 0), RGB(0, 0, 127), RGB(159, 191, 239)},
    {RGB(191, 191, 191), RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255), RGB(255, 247, 239)},
    {RGB(127, 127, 127), RGB(127, 127, 0), RGB(0, 127, 127), RGB(127, 0, 127), RGB(159, 159, 159)},
};

bool runColorDialog(QWidget* owner, TColor& color, QStringList& lines)
{
    // With a handler set, Qt's dialog is never shown and the handler's result is returned as is.
    if (colorDialogHandler())
        return colorDialogHandler()(owner, color, lines);
    TColorArrayClass custom(8, 2);
    ReadCustomColorLines(lines, custom);
    // Single index i counts row by row (ColorA..ColorH are 1..8) and goes to Qt slot i - 1
    // unchanged; Qt's slots are not put back afterwards, on OK or Cancel.
    for (int i = 1; i <= custom.Count(); ++i)
        QColorDialog::setCustomColor(i - 1, ColorToQColor(custom.SingleColor(i)));
    QColorDialog dialog(ColorToQColor(color), owner);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // Qt's translations give some of its captions one letter.
    GiveOwnAccessKeys(&dialog, &dialog);
    // On Cancel color and lines stay untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    color = QColorToColor(dialog.selectedColor());
    for (int i = 1; i <= custom.Count(); ++i)
        custom.SetSingleColor(i, QColorToColor(QColorDialog::customColor(i - 1)));
    // The list is rebuilt from the grid, so any line that is not one of the sixteen colours is
    // dropped.
    lines = CustomColorLines(custom);
    return true;
}

} // namespace

// --- TColorArrayClass ----------------------------------------------------------------

TColorArrayClass::TColorArrayClass(int xSize, int ySize)
    : m_x(std::max(xSize, 0)), m_y(std::max(ySize, 0)), m_colors(size_t(m_x) * size_t(m_y), clBlack)
{
}

void TColorArrayClass::SetXSize(int value)
{
    m_x = std::max(value, 0);
    // Resizing discards every colour: all cells become black, even when the size is unchanged.
    m_colors.assign(size_t(m_x) * size_t(m_y), clBlack);
}

void TColorArrayClass::SetYSize(int value)
{
    m_y = std::max(value, 0);
    m_colors.assign(size_t(m_x) * size_t(m_y), clBlack);
}

int TColorArrayClass::index(int x, int y) const
{
    // Coordinates are 1-based and stored row by row, and anything outside throws: in a 4 by 5
    // array, (2, 3) is (3 - 1) * 4 + (2 - 1) = 9.
    if (x < 1 || y < 1 || x > m_x || y > m_y)
        throw EColorArrayIndexError();
    return (y - 1) * m_x + (x - 1);
}

TColor TColorArrayClass::Color(int x, int y) const
{
    return m_colors[size_t(index(x, y))];
}
void TColorArrayClass::SetColor(int x, int y, TColor color)
{
    m_colors[size_t(index(x, y))] = color;
}

TColor TColorArrayClass::SingleColor(int i) const
{
    if (i < 1 || i > Count())
        throw EColorArrayIndexError();
    return m_colors[size_t(i - 1)];
}

void TColorArrayClass::SetSingleColor(int i, TColor color)
{
    if (i < 1 || i > Count())
        throw EColorArrayIndexError();
    m_colors[size_t(i - 1)] = color;
}

bool TColorArrayClass::IsEqualTo(const TColorArrayClass* other) const
{
    if (other == this)
        return true;
    // Null never equals; otherwise both sizes and every colour must match.
    return other && other->m_x == m_x && other->m_y == m_y && other->m_colors == m_colors;
}

void SetDefaultPaletteColors(TColorArrayClass& colors)
{
    // Each size change clears the array, so both come before the colours are filled in.
    colors.SetXSize(4);
    colors.SetYSize(5);
    for (int x = 1; x <= 4; ++x)
        for (int y = 1; y <= 5; ++y)
            colors.SetColor(x, y, kDefaultPalette[x - 1][y - 1]);
}

QStringList CustomColorLines(const TColorArrayClass& custom)
{
    QStringList lines;
    for (int row = 1; row <= 2; ++row)
        for (int col = 1; col <= 8; ++col) {
            // Always sixteen lines, ColorA..ColorH for row 1 and ColorI..ColorP for row 2; cells
            // the array lacks are written white.
            const TColor c =
                col <= custom.XSize() && row <= custom.YSize() ? custom.Color(col, row) : clWhite;
            // Row 2, column 3 gives 64 + 11 = 75, 'K'.
            const QChar letter(char16_t(64 + (row - 1) * 8 + col));
            // Written as eight uppercase hex digits.
            lines << QStringLiteral("Color") + letter + QLatin1Char('=') +
                         QStringLiteral("%1").arg(c, 8, 16, QLatin1Char('0')).toUpper();
        }
    return lines;
}

void ReadCustomColorLines(const QStringList& lines, TColorArrayClass& custom)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 1)
            continue;
        // Only the character just before '=' picks the slot, whatever precedes it; only uppercase
        // A..P pass, since lowercase letters fall above 15.
        const int letter = line.at(eq - 1).unicode() - 65;
        if (letter < 0 || letter >= 16)
            continue;
        // Letter 'K' (10) gives column 3, row 2.
        const int col = letter % 8 + 1, row = letter / 8 + 1;
        if (col > custom.XSize() || row > custom.YSize())
            continue;
        bool ok = false;
        // At most eight characters after '=' are taken, then trimmed; empty or non-hex text gives
        // white, and a later line for the same letter overrides an earlier one.
        const QString digits = line.mid(eq + 1, 8).trimmed();
        const uint value = digits.isEmpty() ? 0 : digits.toUInt(&ok, 16);
        custom.SetColor(col, row, ok ? TColor(value) : clWhite);
    }
}

void SetColorDialogHandler(ColorDialogHandler handler)
{
    colorDialogHandler() = std::move(handler);
}

namespace {

// Alt with a letter or digit, as an access key is pressed.
bool HeldAccessKey(const QKeyEvent* key)
{
    // Shift and keypad are ignored, so Alt+Shift+O still counts; Alt with Ctrl or Meta does not.
    const Qt::KeyboardModifiers held = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    return held == Qt::AltModifier && !key->text().isEmpty() && key->text().at(0).isLetterOrNumber();
}

} // namespace

// --- TSCColorButtonPalette -----------------------------------------------------------

TSCColorButtonPalette::TSCColorButtonPalette(QWidget* owner)
    : QWidget(owner ? owner->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SCColorButtonPalette"));
    // Closing deletes the palette, so each one serves a single drop-down.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    m_closedByKey = false;
    m_showHints = true;
    // (-1, -1) is no square: nothing is selected until the pointer or a key picks one.
    m_current = QPoint(-1, -1);
    SetDefaultPaletteColors(PaletteColors);
    for (int i = 1; i <= CustomColors.Count(); ++i)
        CustomColors.SetSingleColor(i, clWhite);
    OtherColor = clBtnFace;
    m_startColor = clBlack;

    btnOther = new QPushButton(QStringLiteral("&Other"), this);
    btnOther->setObjectName(QStringLiteral("btnOther"));
    // The button takes no focus, so arrows, Enter and Escape keep reaching keyPressEvent.
    btnOther->setFocusPolicy(Qt::NoFocus);
    // Its width stops short of the Other square drawn at ClientWidth - 18.
    btnOther->setGeometry(Border + 1, Border + OtherTop, ClientWidth - 22, OtherHeight);
    connect(btnOther, &QPushButton::clicked, this, [this] { btnOtherClick(); });
    setFixedSize(ClientWidth + 2 * Border, ClientHeight + 2 * Border);

    // The palette goes when the application loses the focus, unless the colour dialog is open.
    connect(qApp, &QApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && !m_inOtherDialog && isVisible())
            close();
    });
}

TSCColorButtonPalette::~TSCColorButtonPalette() = default;

bool TSCColorButtonPalette::ValidSquare(QPoint s)
{
    // Any point with y = 0 is the Other square whatever its x; otherwise columns 1..4 and rows
    // 1..5.
    return (s.x() >= 1 && s.x() <= 4 && s.y() >= 1 && s.y() <= 5) || s.y() == 0;
}

QRect TSCColorButtonPalette::SquareRect(QPoint s) const
{
    int left, top;
    if (s.y() == 0) {
        left = ClientWidth - 18;
        top = OtherTop + (OtherHeight - 16) / 2;
    } else {
        left = (s.x() - 1) * CellSize + 1;
        top = (s.y() - 1) * CellSize + 1;
    }
    // The 18 by 18 frame starts one pixel up and left of the square's corner, offset by Border
    // into widget coordinates.
    return QRect(Border + left - 1, Border + top - 1, 18, 18);
}

QPoint TSCColorButtonPalette::SquareAt(QPoint pos) const
{
    const int x = pos.x() - Border, y = pos.y() - Border;
    // The Other square's hit area is fixed: client x from ClientWidth - 19 to ClientWidth - 1, y
    // from 96 to 113.
    if (x >= ClientWidth - 19 && x <= ClientWidth - 1 && y >= 96 && y <= 113)
        return QPoint(0, 0);
    // Checked before dividing: division truncates toward zero, so x = -3 would otherwise land in
    // column 1.
    if (x < 0 || y < 0)
        return QPoint(-1, -1);
    const QPoint s(x / CellSize + 1, y / CellSize + 1);
    return s.x() >= 1 && s.x() <= 4 && s.y() >= 1 && s.y() <= 5 ? s : QPoint(-1, -1);
}

TColor TSCColorButtonPalette::SquareColor(QPoint s) const
{
    if (s.y() == 0)
        return OtherColor;
    return PaletteColors.Color(s.x(), s.y());
}

void TSCColorButtonPalette::SetShowColorHints(bool value)
{
    m_showHints = value;
    // With WA_AlwaysShowToolTips hints show even while the palette is not active.
    setAttribute(Qt::WA_AlwaysShowToolTips, value);
}

void TSCColorButtonPalette::SetStartColor(TColor color)
{
    m_startColor = color;
    // Colours compare by RGB, so a system colour constant matches a square of the same value; the
    // first match, column by column, is selected and OtherColor left alone, while no match makes
    // the colour OtherColor and keeps the selection.
    const TColor rgb = ColorToRGB(color);
    for (int x = 1; x <= 4; ++x)
        for (int y = 1; y <= 5; ++y)
            if (ColorToRGB(PaletteColors.Color(x, y)) == rgb) {
                selectSquare(QPoint(x, y));
                return;
            }
    OtherColor = color;
    update();
}

void TSCColorButtonPalette::selectSquare(QPoint s)
{
    // Invalid squares are ignored, so moving the pointer off the grid keeps the last selection.
    if (s == m_current || !ValidSquare(s))
        return;
    m_current = s;
    update();
}

void TSCColorButtonPalette::drawSquare(QPainter& p, QPoint s, bool selected)
{
    const QColor color = ColorToQColor(SquareColor(s));
    QRect r = SquareRect(s);
    // Each call draws a one-pixel ring, top and left in one colour, bottom and right in the other,
    // then shrinks r inside it; three rings take 18 by 18 down to a 12 by 12 fill.
    auto frame = [&](const QColor& topLeft, const QColor& bottomRight) {
        const QRect f = r.adjusted(0, 0, -1, -1);
        p.setPen(topLeft);
        p.drawLine(f.topLeft(), f.topRight());
        p.drawLine(f.topLeft(), f.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(f.bottomLeft(), f.bottomRight());
        p.drawLine(f.topRight(), f.bottomRight());
        r.adjust(1, 1, -1, -1);
    };
    const QColor dark = ColorToQColor(cl3DDkShadow), light = ColorToQColor(clBtnHighlight);
    if (selected) {
        frame(dark, dark);
        frame(light, light);
        frame(dark, dark);
    } else {
        const QColor face = palette().color(QPalette::Window);
        frame(face, face);
        frame(ColorToQColor(clBtnShadow), light);
        frame(dark, ColorToQColor(cl3DLight));
    }
    p.fillRect(r, color);
}

void TSCColorButtonPalette::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Raised dialog frame.
    const QRect outer = rect().adjusted(0, 0, -1, -1);
    p.setPen(ColorToQColor(cl3DLight));
    p.drawLine(outer.topLeft(), outer.topRight());
    p.drawLine(outer.topLeft(), outer.bottomLeft());
    p.setPen(ColorToQColor(cl3DDkShadow));
    p.drawLine(outer.bottomLeft(), outer.bottomRight());
    p.drawLine(outer.topRight(), outer.bottomRight());

    for (int x = 1; x <= 4; ++x)
        for (int y = 1; y <= 5; ++y)
            drawSquare(p, QPoint(x, y), false);
    p.setPen(ColorToQColor(clBtnShadow));
    // An etched separator between grid and Other row: shadow at client y 93, highlight just under
    // it.
    p.drawLine(Border + 2, Border + 93, Border + ClientWidth - 2, Border + 93);
    p.setPen(ColorToQColor(clBtnHighlight));
    p.drawLine(Border + 2, Border + 94, Border + ClientWidth - 2, Border + 94);
    drawSquare(p, QPoint(0, 0), false);
    // Drawn last, the selected frame covers the plain one painted there before.
    if (ValidSquare(m_current))
        drawSquare(p, m_current, true);
}

void TSCColorButtonPalette::mouseMoveEvent(QMouseEvent* event)
{
    selectSquare(SquareAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void TSCColorButtonPalette::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button acts; a release outside every square still closes the palette, sending
    // no colour.
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint s = SquareAt(event->position().toPoint());
    if (ValidSquare(s) && OnSetColor)
        OnSetColor(this, s.y() == 0, SquareColor(s));
    close();
}

void TSCColorButtonPalette::pick(QPoint s)
{
    // Does what mouseReleaseEvent does, minus the close; Enter calls it and closes afterwards.
    if (ValidSquare(s) && OnSetColor)
        OnSetColor(this, s.y() == 0, SquareColor(s));
}

void TSCColorButtonPalette::keyPressEvent(QKeyEvent* event)
{
    QPoint s = m_current;
    const bool valid = ValidSquare(s);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!valid) {
            // With no selection, any arrow key starts at (1, 1).
            selectSquare(QPoint(1, 1));
        } else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            if (s.y() != 0) {
                const int step = event->key() == Qt::Key_Left ? -1 : 1;
                // Columns wrap: Left from x = 1 gives (0 - 1 + 4) % 4 + 1 = 4; on the Other square
                // left and right do nothing.
                s.setX((s.x() - 1 + step + 4) % 4 + 1);
                selectSquare(s);
            }
        } else {
            // Rows run 5, 4, ..., 1, 0 (the other square), 5 going up.
            int row = s.y() + (event->key() == Qt::Key_Up ? -1 : 1);
            if (row < 0)
                row = 5;
            if (row > 5)
                row = 0;
            // The Other square may carry any x, so leaving it lands in column 1: Up from (0, 0)
            // gives (1, 5).
            if (s.x() < 1 || s.x() > 4)
                s.setX(1);
            s.setY(row);
            selectSquare(s);
        }
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With no square selected pick sends nothing, yet the palette still closes.
        pick(s);
        m_closedByKey = true;
        close();
        event->accept();
        return;
    case Qt::Key_Escape:
        m_closedByKey = true;
        close();
        event->accept();
        return;
    default:
        if (HeldAccessKey(event)) {
            // Alt with Other's letter clicks it; any other Alt letter is accepted too, so it goes
            // no further.
            if (QKeySequence(event->keyCombination()) == QKeySequence::mnemonic(btnOther->text()))
                btnOther->animateClick();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
}

void TSCColorButtonPalette::btnOtherClick()
{
    TColor color = OtherColor;
    // The dialog starts from OtherColor and the palette's own custom colours, not from the
    // selected square.
    QStringList lines = CustomColorLines(CustomColors);
    // While set, deactivation, loss of application focus and close requests all leave the palette
    // open.
    m_inOtherDialog = true;
    const bool accepted = runColorDialog(this, color, lines);
    m_inOtherDialog = false;
    if (accepted) {
        OtherColor = color;
        ReadCustomColorLines(lines, CustomColors);
        if (OnSetColor)
            OnSetColor(this, true, OtherColor);
        close();
    } else if (isVisible()) {
        // On Cancel the palette, if still shown, takes activation back from the dialog so its keys
        // work again.
        activateWindow();
    }
}

void TSCColorButtonPalette::closeEvent(QCloseEvent* event)
{
    // A close while the Other dialog runs is refused, keeping the palette alive beneath it.
    if (m_inOtherDialog) {
        event->ignore();
        return;
    }
    event->accept();
    // m_closing keeps OnPaletteClose to one call even if closeEvent comes again.
    if (!m_closing) {
        m_closing = true;
        if (OnPaletteClose)
            OnPaletteClose(this);
    }
}

void TSCColorButtonPalette::BuildHintText(TColor color, int x, int y, QString& text)
{
    const TColor rgb = ColorToRGB(color);
    // Example: pure red gives "RGB = 255 000 000"; OnGetColorHintText may then change or clear it.
    auto three = [](int v) { return QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0')); };
    text = QStringLiteral("RGB = ") + three(GetRValue(rgb)) + QLatin1Char(' ') + three(GetGValue(rgb)) +
           QLatin1Char(' ') + three(GetBValue(rgb));
    GetColorHintText(color, x, y, text);
}

void TSCColorButtonPalette::GetColorHintText(TColor color, int x, int y, QString& text)
{
    if (OnGetColorHintText)
        OnGetColorHintText(this, color, x, y, text);
}

bool TSCColorButtonPalette::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The palette keeps Alt with a letter: the window beneath it, whose shortcuts Qt also
        // offers it, may use Other's letter for a button of its own (a translated Cancel).
        if (HeldAccessKey(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::WindowDeactivate:
        if (!m_inOtherDialog && isVisible())
            close();
        break;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint s = SquareAt(help->pos());
        QString text;
        if (m_showHints && ValidSquare(s))
            BuildHintText(SquareColor(s), s.x(), s.y(), text);
        // Empty text, from hints off, a point off the squares or a handler that cleared it, hides
        // any tooltip.
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            const QRect r = SquareRect(s);
            // The tip shows 8 pixels below the square, and passing r makes it go once the pointer
            // leaves that square.
            QToolTip::showText(mapToGlobal(r.bottomLeft() + QPoint(0, 8)), text, this, r);
        }
        return true;
    }
    default: break;
    }
    return QWidget::event(event);
}

QPoint TSCColorButtonPalette::PalettePosition(const QRect& button, const QRect& work, const QSize& size)
{
    // QRect's bottom() and right() are the last pixel inside, hence the +1 here and below.
    QPoint p(button.left(), button.bottom() + 1);
    // When it would pass the work area's bottom it goes above the button, with no check against
    // the top.
    if (p.y() + size.height() > work.bottom() + 1)
        p.setY(button.top() - size.height());
    if (p.x() < work.left())
        p.setX(work.left());
    // Right is checked last and wins: work area 0..1023, width 200, button at x = 900 gives 1100 >
    // 1024, so x = 824.
    if (p.x() + size.width() > work.right() + 1)
        p.setX(work.right() + 1 - size.width());
    return p;
}
