#pragma once
// The colour dialog hosted in a form (host_dialog.h): the custom colours kept as lines, the colour
// followed live while the dialog runs (OnColorChange) and read back on OK.
#include "controls/host_dialog.h"
#include "platform/graphics.h"

#include <QStringList>
#include <array>

enum TColorDialogOption : unsigned { cdShowHelp = 0x8, cdSolidColor = 0x80, cdAnyColor = 0x100 };

// The 16 custom colours kept as lines "ColorA=00ff00" .. "ColorP=...". A missing line, or a value
// that is no hexadecimal colour of 0 to ffffff, gives white.
std::array<TColor, 16> ReadCustomColorValues(const QStringList& lines);
// Writes each colour under its name as six hexadecimal digits; other lines stay.
void WriteCustomColorValues(QStringList& lines, const std::array<TColor, 16>& colors);
// The colour of the red, green and blue edits (decimal, at most 10 characters each read), or
// false when one of them is no number of 0 to 255.
bool ColorFromEditTexts(const QString& red, const QString& green, const QString& blue, TColor& color);

class TFormColorDialog : public TFormCommonDialog {
    Q_OBJECT
public:
    explicit TFormColorDialog(QWidget* parent = nullptr);

    // ---- published ----
    TColor Color() const { return m_color; }
    // While running, the dialog shows the colour at once.
    void SetColor(TColor color);
    QStringList CustomColors;
    unsigned Options = 0;
    TNotifyEvent OnColorChange;

    QSize FixedSize() const override;
    bool Execute() override;

protected:
    std::span<const THostedItem> ItemMap() const override;
    // The red, green and blue edits changed: Color follows them, and OnColorChange fires.
    void ColorChanged();

private:
    TColor m_color = clBlack;
    bool m_changePosted = false;
};
