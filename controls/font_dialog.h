#pragma once
// The font dialog hosted in a form (host_dialog.h): the faces, styles and sizes its options allow,
// the font followed live while the dialog runs (OnFontChange, Apply) and read back on OK.
#include "controls/host_dialog.h"
#include "platform/graphics.h"

#include <QFont>
#include <functional>

class QComboBox;

enum TFontDialogDevice { fdScreen, fdPrinter, fdBoth };
enum TFontDialogOption : unsigned {
    fdAnsiOnly = 0x1,
    fdTrueTypeOnly = 0x2,
    fdEffects = 0x4,
    fdFixedPitchOnly = 0x8,
    fdForceFontExist = 0x10,
    fdNoFaceSel = 0x20,
    fdNoOEMFonts = 0x40,
    fdNoSimulations = 0x80,
    fdNoSizeSel = 0x100,
    fdNoStyleSel = 0x200,
    fdNoVectorFonts = 0x400,
    fdShowHelp = 0x800,
    fdWysiwyg = 0x1000,
    fdLimitSize = 0x2000,
    fdScalableOnly = 0x4000,
    fdApplyButton = 0x8000,
};

class TFormFontDialog : public TFormCommonDialog {
    Q_OBJECT
public:
    using TFDApplyEvent = std::function<void(QObject* sender, QWidget* window)>;

    explicit TFormFontDialog(QWidget* parent = nullptr);

    // ---- published ----
    TFont Font() const { return m_font; }
    // Copies the font and fires OnFontChange.
    void SetFont(const TFont& font);
    TFontDialogDevice Device = fdScreen;
    int MinFontSize = 0;
    int MaxFontSize = 0;
    QString SampleCaption() const { return m_sampleCaption; }
    void SetSampleCaption(const QString& caption);
    unsigned Options = fdEffects;
    TFDApplyEvent OnApply;
    TNotifyEvent OnFontChange;

    QSize FixedSize() const override;
    bool Execute() override;

protected:
    std::span<const THostedItem> ItemMap() const override;
    void DoShow() override;
    // Apply: the font as it stands in the dialog, then OnApply.
    virtual void DoApply(QWidget* window);
    virtual void Apply(QWidget* window);
    // Font takes the dialog's current choice: its colour from the colour box when there is one,
    // its size within the limits.
    void UpdateFromDialog();
    void TakeChoice(const QFont& font, const QComboBox* colors);
    // MinFontSize and MaxFontSize bound the sizes.
    bool LimitsSizes() const;
    void FontChanged();

private:
    // The parts with nothing chosen (fdNoFaceSel, fdNoStyleSel, fdNoSizeSel) keep the font's own.
    void keepUnchosen(unsigned parts);

    TFont m_font;
    TFont m_before; // the font as the run began
    QFont m_shown;  // the face the dialog showed for it
    QString m_sampleCaption = QStringLiteral("AaBbYyZz");
    bool m_changePosted = false;
};
