// Objects made by the creation tools and by dropped pictures.
#include "document/child_frame.h"
#include "platform/application.h"

#include "document/label.h"
#include "document/main_window_link.h"
#include "document/picture_object.h"
#include "document/rectangle.h"
#include "document/rounding.h"
#include "interface/interface_language.h"
#include "platform/cursors.h"
#include "platform/message_box.h"
#include "platform/picture.h"

#include <QPointer>

namespace {

// The label text and font a disc-text dialog handed back.
struct LabelFont {
    QString Name;
    int Size = 10;
    TColor Color = clBlack;
};

// Sets text, font name, colour and the given size, which can differ from font.Size (a CDDB heading
// gets four more). The label is fitted last, so it is measured with its new text and font.
void ApplyLabelText(CLabel* label, const QString& text, const LabelFont& font, int size)
{
    label->Text = text;
    label->Font->Name = font.Name;
    label->FontSize = size;
    label->Font->Color = font.Color;
    label->AdjustSizeToText();
}

} // namespace

// Does nothing for an object that is not a label, since qobject_cast then yields null.
void AdjustLabelToText(CDesignObject* object)
{
    if (auto* label = qobject_cast<CLabel*>(object))
        label->AdjustSizeToText();
}

// Tools outside ToolLabel to ToolCDDBList, and the bar-code tool, only return to the arrow tool.
// The other tools make one object, or two for a CDDB list with a heading.
void TChildFrame::CreateToolObject(int tool, int x0, int y0, int w, int h)
{
    if (tool < ToolLabel || tool > ToolCDDBList || tool == ToolBarCode) {
        // No object kind for this tool.
        ReturnToArrowTool();
        return;
    }
    QString suffix = MakeObjectNameSuffix();
    QString text;
    LabelFont font;

    // The dialogs' font size: a whole number in range, or an error and no object.
    auto takeFont = [&](const TDiscTextDialogResult& r) {
        // On a bad size the warning names the allowed range, and font keeps its defaults.
        if (!FontSizeFromText(r.FontSize, font.Size)) {
            MessageDlg(LoadLangStr(FontSizeRangeString).arg(MinLabelFontSize).arg(MaxLabelFontSize), mtWarning, mbOK);
            return false;
        }
        font.Name = r.FontName;
        font.Color = r.FontColor;
        return true;
    };

    if (tool == ToolFileList) {
        const TDiscTextDialogResult r = MainWindowLink()->RunFileListDialog(this);
        text = r.Text;
        // The text is tested before takeFont, so a list with no text ends without a font-size
        // warning.
        if (r.ModalResult != mrOk || text.isEmpty() || !takeFont(r)) {
            ReturnToArrowTool();
            return;
        }
    } else if (tool == ToolCDDBList) {
        const TDiscTextDialogResult r = MainWindowLink()->RunCDDBListDialog(this);
        QString heading;
        // Album and artist together make two lines joined by CR LF. An album alone still ends in
        // CR LF, and an artist alone is the heading by itself.
        if (r.ShowAlbumName)
            heading = r.AlbumName + QStringLiteral("\r\n");
        if (r.ShowArtistName)
            heading += r.ArtistName;
        text = r.Text;
        // The heading is made only after OK and a valid font size.
        if (r.ModalResult != mrOk || !takeFont(r)) {
            ReturnToArrowTool();
            return;
        }
        if (!heading.isEmpty()) {
            const QString name = QStringLiteral("CLabel") + MakeObjectNameSuffix();
            auto* label = new CLabel(this);
            label->SetName(name);
            label->SetParent(Page);
            label->move(x0, y0);
            label->Zoom = ObjectZoom();
            label->SetSize(w, h);
            ApplyLabelText(label, heading, font, font.Size + 4);
            // The fitted heading is centred on the paper's X and its top set at a tenth of the
            // client height. For example, width 200 on centre 400 gives left 300.
            label->move(int(PaperCentre.X - label->Width() * 0.5), RoundValue(ClientHeight() * 0.1));
            SetModified(true);
            // The body must not take the heading's name.
            suffix = MakeObjectNameSuffix();
        }
        // An empty CDDB body makes no body object, but a heading already made stays.
        if (text.isEmpty()) {
            ReturnToArrowTool();
            return;
        }
    }

    CDesignObject* object = nullptr;
    switch (tool) {
    case ToolLabel:
    case ToolFileList:
    case ToolCDDBList: object = new CLabel(this); break;
    case ToolImage: object = new CImage(this); break;
    case ToolRect: object = new CRectangle(this); break;
    case ToolEllipse: object = new CEllipse(this); break;
    }
    // Indexed by the tool number itself, so the entries must stay in the order of the tool
    // constants' values.
    static const char* const kPrefix[] = {"", "CLabel", "CImage", "CRect", "CElips", "", "CLabel", "CLabel"};
    object->SetName(QLatin1String(kPrefix[tool]) + suffix);
    object->SetParent(Page);
    object->move(x0, y0);
    // The zoom first, so that a label fits its text at the window's zoom.
    object->Zoom = ObjectZoom();
    object->SetSize(w, h);
    // The text is applied after SetSize, so the fit replaces the dragged size.
    if ((tool == ToolFileList || tool == ToolCDDBList) && !text.isEmpty())
        ApplyLabelText(static_cast<CLabel*>(object), text, font, font.Size);
    // The guard turns null if the object is destroyed during EditProperties. Selection then is
    // skipped, but the window is still marked modified.
    QPointer<CDesignObject> guard(object);
    if (tool == ToolLabel || tool == ToolImage)
        object->EditProperties();
    if (guard)
        guard->SetSelected(true, false);
    SetModified(true);
    ReturnToArrowTool();
}

// Returns false after showing the load error, or for an empty picture. Returns true once the
// picture object is placed and selected.
bool TChildFrame::AddDroppedPicture(const QString& path)
{
    // The picture is read before anything is made, so a bad file leaves no empty object.
    TPicture picture;
    try {
        picture.LoadFromFile(path);
    } catch (const std::exception& e) {
        Application->ShowFileException(path, e);
        return false;
    }
    if (picture.Empty())
        return false;
    const QString name = QStringLiteral("CImage") + MakeObjectNameSuffix();
    auto* image = new CImage(this);
    image->SetName(name);
    image->SetParent(Page);
    // The picture's top-left corner goes to the paper's top-left corner, the centre minus the
    // half-width and half-height.
    image->move(PaperCentre.X - HalfWidth, PaperCentre.Y - HalfHeight);
    image->SetImage(&picture);
    image->SetStretchInRatio(true);
    image->Zoom = ObjectZoom();
    image->SetSize(100, 100);
    // A picture is taken at 180 pixels per inch.
    const double k = double(Screen->PixelsPerInch) * double(image->Zoom) / 180.0;
    image->SetBounds(image->Left(), image->Top(), RoundValue(picture.Width() * k), RoundValue(picture.Height() * k));
    image->SetSelected(true, false);
    SetModified(true);
    ReturnToArrowTool();
    return true;
}
