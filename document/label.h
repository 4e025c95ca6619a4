#pragma once
// CLabel: the text object of a label document. One text in one font, horizontal (several lines
// at CR LF) or rotated by whole degrees; the object always takes the size of its text.
#include "document/design_object.h"

#include <QMargins>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>

class CLabel : public CDesignObject {
    Q_OBJECT
public:
    explicit CLabel(QWidget* owner = nullptr);
    ~CLabel() override;

    // ---- fields (published: Angle, FontSize, Font, Text) ----
    QString Text;           // CR LF between the lines of an unrotated label
    // The font to use. Normally the drawing font (Canvas.Font); a loader may point it at another
    // font, whose attributes SetSize then copies into the drawing font.
    TFont* Font = nullptr;
    int32_t FontSize = 10;  // points at zoom factor 1
    int32_t Angle = 0;      // counter-clockwise degrees; only 1..359 draw rotated

    // Drawing font size from FontSize and Zoom, then Width and Height from the text's extent,
    // and room beyond them for the ink that overhangs (italics, script fonts, rotation).
    void AdjustSizeToText();
    bool Rotated() const { return Angle >= 1 && Angle <= 359; }

    void Paint() override;
    // The arguments are ignored: a label takes the size of its text.
    void SetSize(int width, int height) override;
    // Runs the label property dialog through the main window link; without a dialog linked
    // nothing changes.
    void EditProperties() override;
    void DrawOnPage(TCanvas& canvas, const TPagePlace& place) override;
    void DrawHandles() override;
    // The common items without Max Size: a label cannot be stretched to the paper.
    void FillPopupMenu(TObjectMenu& menu) override;
    void MouseMove(TShiftState shift, int x, int y) override;

    // What OK in the property dialog applies: the memo text, the angle, the sample font and the
    // Bold and Italic buttons. Ends with the label selected alone and the document modified.
    void ApplyProperties(const QString& memoText, int angle, const TFont& sampleFont, bool bold,
                         bool italic);

    // Flags of every text call of a label: the text as typed, "&" included.
    static constexpr unsigned TextFlags = DT_LEFT | DT_TOP | DT_NOPREFIX;

private:
    // The text at one size: the drawing font at whole pixels, the scale that takes it to the
    // exact size (so the text keeps its proportions at every zoom and on every page), one
    // line's height at that size, and (when measured) the box it takes.
    struct TSizedText {
        TFont Font;
        double Scale = 1.0;
        int LineHeight = 0;
        int Width = 0, Height = 0;
    };
    enum TTextPass { PassDraw, PassInk };

    // Cosine and sine of Angle, the angle held in single precision first.
    void AngleCosSin(double& c, double& s) const;
    // The text (or the placeholder) in the drawing font at em pixels to the em.
    TSizedText SizedText(double em, bool measure) const;
    // Em pixels of the text on the screen, at Zoom.
    double ScreenEm() const;
    // Draws the text on canvas, or finds its ink there, in a box of size box whose top-left
    // corner is at corner.
    // The placeholder only with placeholder set.
    QRect PassText(TCanvas& canvas, const TSizedText& t, QPointF corner, QSize box, TTextPass pass,
                   bool placeholder) const;
    // The drawing font's size at the zoom.
    void TakeScreenFont();
    // Room beyond the bounds for the text's ink, at the label's size now.
    void UpdateInkMargins();
    // The text at the screen's size, measured, and the margins its ink needs in that box; kept
    // while its text, font, size and angle stay, since windows refit every label at each resize.
    const TSizedText& ScreenText() const;
    mutable TSizedText m_screenText;
    mutable QMargins m_screenTextMargins;
    mutable QString m_screenTextKey; // the text drawn: Text, or the placeholder
    mutable TFont m_screenFontKey;
    mutable double m_screenEmKey = -1;
    mutable int m_screenAngleKey = 0;
};
