#pragma once
// CRectangle and CEllipse: the shape objects of a label document, a figure filling the object,
// outlined in LineColor and filled with CoreColor.
#include "document/design_object.h"

#include <cstdint>

class CRectangle : public CDesignObject {
    Q_OBJECT
public:
    explicit CRectangle(QWidget* owner = nullptr);
    ~CRectangle() override;

    // ---- published properties ----
    // Outline width in window pixels at 100 % zoom: it follows the zoom on the screen, so a page
    // shows it as the screen does at every zoom.
    int32_t LineWidth = 1;
    TColor LineColor = clBlack;  // outline
    TColor CoreColor = clWhite;  // fill

    void Paint() override;
    // Runs the colour property dialog through the main window link; without a dialog linked
    // nothing changes. On OK: line width and colours, changed boxes, and the document modified.
    void EditProperties() override;
    void DrawOnPage(TCanvas& canvas, const TPagePlace& place) override;
    // The outline's width on the screen at Zoom: at least a pixel for a line of any width.
    int ScreenLineWidth() const;

protected:
    void RunPropertyDialog(bool ellipse);
    // The figure with the canvas's current pen and brush.
    virtual void DrawFigure(TCanvas& canvas, const TRect& r) const;
};

class CEllipse : public CRectangle {
    Q_OBJECT
public:
    explicit CEllipse(QWidget* owner = nullptr);
    ~CEllipse() override;

    // The same dialog with an elliptic sample.
    void EditProperties() override;

protected:
    void DrawFigure(TCanvas& canvas, const TRect& r) const override;
};
