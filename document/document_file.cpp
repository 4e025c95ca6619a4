// Writing and reading ".kvo" documents, and the window's Save, Save As and close question.
#include "document/document_file.h"

#include "document/child_frame.h"
#include "document/label.h"
#include "document/main_window_link.h"
#include "document/paper_catalogue.h"
#include "document/paper_type.h"
#include "document/picture_object.h"
#include "document/rectangle.h"
#include "document/rounding.h"
#include "interface/file_dialogs.h"
#include "interface/interface_language.h"
#include "lang/builtin_strings.h"
#include "platform/byte_order.h"
#include "platform/byte_sink.h"
#include "platform/codepage.h"
#include "platform/cursors.h"
#include "platform/jpeg_image.h"
#include "platform/kept_copies.h"
#include "platform/safe_write.h"
#include "platform/message_box.h"
#include "platform/picture.h"
#include "platform/same_text.h"
#include "platform/translated_text.h"
#include "platform/application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr char kMagic[6] = {'K', 'V', 'O', '_', '2', '\0'};

// Objects from damaged files stay within what a window can show; real documents never come
// near these bounds.
constexpr double kMaxObjectPosition = 1 << 20;
constexpr double kMaxObjectExtent = 32767;

int ClampedRound(double v, double low, double high)
{
    if (!std::isfinite(v))
        return 0;
    return RoundValue(std::clamp(v, low, high));
}

[[noreturn]] void NoSuchProperty(const TStreamComponent& c, const QByteArray& name)
{
    throw EReadError(QStringLiteral("Error reading %1.%2: Property %2 does not exist")
                         .arg(QString::fromLatin1(c.ClassName), QString::fromLatin1(name)));
}

// The properties every streamed object inherits from the framework's control and from the
// design object. Their values are checked as the framework's reader would, then left unused.
bool TakeControlProperty(const TStreamProperty& p)
{
    const QByteArray& n = p.Name;
    if (SameText(n, "Tag") || SameText(n, "Left") || SameText(n, "Top") || SameText(n, "Width") ||
        SameText(n, "Height"))
        (void)p.Value.AsInteger();
    else if (SameText(n, "Cursor"))
        (void)p.Value.AsCursor();
    else if (SameText(n, "Hint"))
        (void)p.Value.AsString();
    else if (SameText(n, "Locked"))
        (void)p.Value.AsBoolean();
    else
        return false;
    return true;
}

// The object's pixels as a record holds them.
ObjectRecord PixelPlace(const CDesignObject& o)
{
    ObjectRecord r;
    r.Left = o.Left();
    r.Top = o.Top();
    r.Width = o.Width();
    r.Height = o.Height();
    return r;
}

// The geometry is the record's: the place the file stores.
void AddControlProperties(TStreamComponent& c, const CDesignObject& o, const ObjectRecord& place)
{
    c.Add("Left", TPropertyValue::Integer(place.Left));
    c.Add("Top", TPropertyValue::Integer(place.Top));
    c.Add("Width", TPropertyValue::Integer(place.Width));
    c.Add("Height", TPropertyValue::Integer(place.Height));
    if (o.Cursor() != crDefault)
        c.Add("Cursor", TPropertyValue::Cursor(o.Cursor()));
    c.Add("Locked", TPropertyValue::Boolean(o.Locked));
}

QByteArray ComponentName(const CDesignObject& o)
{
    return ToAnsi(o.Name()).left(255);
}

// A value of the wrong kind names its property: "Error reading CLabel.FontSize: ...".
template <class F>
void ReadingProperty(const TStreamComponent& c, const TStreamProperty& p, F&& take)
{
    try {
        take();
    } catch (const EReadError& e) {
        const QString message = QString::fromUtf8(e.what());
        if (message.startsWith(QLatin1String("Error reading ")))
            throw;
        throw EReadError(QStringLiteral("Error reading %1.%2: %3")
                             .arg(QString::fromLatin1(c.ClassName), QString::fromLatin1(p.Name), message));
    }
}

void ApplyLabelProperty(CLabel& label, const TStreamComponent& c, const TStreamProperty& p)
{
    if (SameText(p.Name, "Text"))
        label.Text = p.Value.AsString();
    else if (SameText(p.Name, "FontSize"))
        label.FontSize = p.Value.AsInteger();
    else if (SameText(p.Name, "Angle"))
        label.Angle = p.Value.AsInteger();
    else if (p.Name.size() > 5 && SameText(p.Name.left(5), "Font.")) {
        if (!ReadFontProperty(p.Name.mid(5), p.Value, label.Canvas.Font))
            NoSuchProperty(c, p.Name);
    } else if (!TakeControlProperty(p))
        NoSuchProperty(c, p.Name);
}

void ApplyLabelStream(CLabel& label, const TStreamComponent& c)
{
    for (const TStreamProperty& p : c.Properties)
        ReadingProperty(c, p, [&] { ApplyLabelProperty(label, c, p); });
    label.Font = &label.Canvas.Font;
}

void ApplyImageStream(CImage& image, const TStreamComponent& c)
{
    TPicture picture;
    bool stretch = false;
    for (const TStreamProperty& p : c.Properties) {
        ReadingProperty(c, p, [&] {
            if (SameText(p.Name, "StretchInRatio"))
                stretch = p.Value.AsBoolean();
            else if (p.Name.size() > 6 && SameText(p.Name.left(6), "Image.")) {
                if (!ReadPictureProperty(p.Name.mid(6), p.Value, picture))
                    NoSuchProperty(c, p.Name);
            } else if (!TakeControlProperty(p))
                NoSuchProperty(c, p.Name);
        });
    }
    image.SetStretchInRatio(stretch);
    image.SetImage(&picture);
}

} // namespace

void OpenDocumentFile(QFile& file, const QString& path)
{
    // Only plain files: a pipe or a device named here would block or never end.
    file.setFileName(path);
    if (!QFileInfo(path).isFile())
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". No such file").arg(QDir::toNativeSeparators(path)));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
}

namespace {

// A caption that names no file, so that a later Save asks where to write.
void LeaveUntitled(TChildFrame& frame)
{
    QString name = MainWindowLink()->UntitledName();
    if (name.isEmpty())
        name = LoadLangStr(UntitledCaptionString) + QLatin1Char('1');
    frame.SetCaption(name);
}

// Closes a window that got no document, leaving nothing of the file behind: the recent-files
// list takes only files that exist under the window's caption.
void DiscardWindow(TChildFrame& frame)
{
    frame.Modified = false;
    frame.SetCaption(QString());
    frame.WindowWidget()->close();
}

// Every question and dialog below runs an event loop, in which the main window may close and
// free the document window (the session ends); nothing of the window is touched after that.

bool SaveDocumentAsFile(TChildFrame& frame)
{
    QPointer<TChildFrame> alive(&frame);
    frame.StartSaveDialogAtDocument(*frame.SaveDialog, QStringLiteral(".kvo"));
    if (!frame.SaveDialog->Execute() || !alive)
        return false;
    const QString file = frame.SaveDialog->FileName;
    frame.SaveDocument(file);
    frame.SetCaption(file);
    // The next untitled document's Save As, and File, Open, start where this one went.
    RememberDocumentFolder(file);
    return true;
}

// The Save command; true when the document was written.
bool SaveCurrentDocument(TChildFrame& frame)
{
    QPointer<TChildFrame> alive(&frame);
    if (frame.ObjectCount() == 0 &&
        (Application->MessageBox(LoadLangStr(NothingToSaveString), frame.Caption(), MB_YESNO) != IDNO || !alive))
        return false;
    const QString path = frame.Caption();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        frame.SaveDocument(path);
        return true;
    }
    return SaveDocumentAsFile(frame);
}

} // namespace

// ---- layout ----

QByteArray DocumentHeader::Encode() const
{
    QByteArray b(DocumentHeaderSize, '\0');
    char* p = b.data();
    std::memcpy(p, kMagic, sizeof kMagic);
    WriteLE16(p + 6, Count);
    WriteLE32(p + 8, uint32_t(HalfHeight));
    WriteLE32(p + 12, uint32_t(PaperCentre.X));
    WriteLE32(p + 16, uint32_t(PaperCentre.Y));
    WriteLE32(p + 20, OutlineColor);
    WriteLE32(p + 24, CoreColor);
    PaperID.toBytes(reinterpret_cast<uint8_t*>(p + 28));
    WriteLE32(p + 44, uint32_t(PageMode));
    return b;
}

bool DocumentHeader::Decode(const QByteArray& bytes, DocumentHeader& header)
{
    if (bytes.size() < qsizetype(sizeof kMagic) || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
        return false;
    if (bytes.size() < DocumentHeaderSize)
        throw EReadError("Stream read error");
    const char* p = bytes.constData();
    header.Count = ReadLE16(p + 6);
    header.HalfHeight = int32_t(ReadLE32(p + 8));
    header.PaperCentre = TPoint(int32_t(ReadLE32(p + 12)), int32_t(ReadLE32(p + 16)));
    header.OutlineColor = ReadLE32(p + 20);
    header.CoreColor = ReadLE32(p + 24);
    header.PaperID = TGUID::fromBytes(reinterpret_cast<const uint8_t*>(p + 28));
    header.PageMode = int32_t(ReadLE32(p + 44));
    return true;
}

QByteArray ObjectRecord::Encode() const
{
    QByteArray b(ObjectRecordSize, '\0');
    char* p = b.data();
    WriteLE32(p, uint32_t(Kind));
    WriteLE32(p + 4, uint32_t(Left));
    WriteLE32(p + 8, uint32_t(Top));
    WriteLE32(p + 12, uint32_t(Width));
    WriteLE32(p + 16, uint32_t(Height));
    WriteFixedField(p + 20, ObjectRecordNameSize, Name);
    return b;
}

ObjectRecord ObjectRecord::Decode(const char* p)
{
    ObjectRecord r;
    r.Kind = int32_t(ReadLE32(p));
    r.Left = int32_t(ReadLE32(p + 4));
    r.Top = int32_t(ReadLE32(p + 8));
    r.Width = int32_t(ReadLE32(p + 12));
    r.Height = int32_t(ReadLE32(p + 16));
    r.Name = ReadFixedField(p + 20, ObjectRecordNameSize);
    return r;
}

QByteArray ShapeObjectData::Encode() const
{
    QByteArray b(ShapeObjectDataSize, '\0');
    WriteLE32(b.data(), LineColor);
    WriteLE32(b.data() + 4, CoreColor);
    b[8] = char(LineWidth);
    return b;
}

ShapeObjectData ShapeObjectData::Decode(const char* p)
{
    ShapeObjectData d;
    d.LineColor = ReadLE32(p);
    d.CoreColor = ReadLE32(p + 4);
    d.LineWidth = uint8_t(p[8]);
    return d;
}

int ObjectKindOf(const CDesignObject* object)
{
    // An ellipse is a rectangle too, so it is asked for first.
    if (qobject_cast<const CLabel*>(object))
        return okLabel;
    if (qobject_cast<const CImage*>(object))
        return okImage;
    if (qobject_cast<const CEllipse*>(object))
        return okEllipse;
    if (qobject_cast<const CRectangle*>(object))
        return okRectangle;
    return -1;
}

QString ObjectKindPrefix(int kind)
{
    switch (kind) {
    case okLabel: return QStringLiteral("CLabel");
    case okImage: return QStringLiteral("CImage");
    case okRectangle: return QStringLiteral("CRect");
    case okEllipse: return QStringLiteral("CElips");
    default: return QString();
    }
}

// ---- component streams ----

TStreamComponent LabelComponent(const CLabel& label)
{
    return LabelComponent(label, PixelPlace(label));
}

TStreamComponent LabelComponent(const CLabel& label, const ObjectRecord& place)
{
    TStreamComponent c;
    c.ClassName = "CLabel";
    c.Name = ComponentName(label);
    AddControlProperties(c, label, place);
    if (label.Angle != 0)
        c.Add("Angle", TPropertyValue::Integer(label.Angle));
    if (label.FontSize != 0)
        c.Add("FontSize", TPropertyValue::Integer(label.FontSize));
    AddFontProperties(c, "Font", label.Font ? *label.Font : label.Canvas.Font);
    if (!label.Text.isEmpty())
        c.Add("Text", TPropertyValue::String(label.Text));
    return c;
}

TStreamComponent ImageComponent(const CImage& image)
{
    return ImageComponent(image, PixelPlace(image));
}

TStreamComponent ImageComponent(const CImage& image, const ObjectRecord& place)
{
    TStreamComponent c;
    c.ClassName = "CImage";
    c.Name = ComponentName(image);
    AddControlProperties(c, image, place);
    if (image.Image && image.Image->Graphic())
        c.Add("Image.Data", TPropertyValue::BinaryFrom(StoredPictureSource(*image.Image)));
    if (image.StretchInRatio)
        c.Add("StretchInRatio", TPropertyValue::Boolean(true));
    return c;
}

std::shared_ptr<const TBinarySource> StoredPictureSource(const TPicture& picture)
{
    const TGraphic* g = picture.Graphic();
    if (!g)
        return PictureDataSource(picture);
    // Bitmaps and JPEG images always carry their data, made as it is written.
    const bool known = TPicture::CreateGraphic(g->ClassName()) != nullptr;
    if (known && (dynamic_cast<const TBitmap*>(g) || dynamic_cast<const TJPEGImage*>(g)))
        return PictureDataSource(picture);
    // Other classes write their own, which must be more than the class name when there is a
    // picture.
    bool keep = known;
    QByteArray data;
    if (keep) {
        try {
            data = EncodePictureData(picture);
        } catch (const std::exception&) {
            keep = false;
        }
    }
    if (keep && !g->Empty() && data.size() <= 1 + g->ClassName().toLatin1().size())
        keep = false;
    if (keep) {
        auto source = std::make_shared<TBinarySource>();
        source->Size = data.size();
        source->Write = [data](TByteSink& sink) { sink.Write(data); };
        return source;
    }
    auto bitmap = std::make_unique<TBitmap>();
    if (!g->Empty())
        bitmap->Assign(*g);
    TPicture asBitmap;
    asBitmap.SetGraphic(std::move(bitmap));
    return PictureDataSource(asBitmap);
}

QByteArray StoredPictureData(const TPicture& picture)
{
    QByteArray data;
    TByteArraySink sink(data);
    StoredPictureSource(picture)->Write(sink);
    return data;
}

// ---- where a file's numbers lie on the paper ----

namespace {

// Steps of a tenth of a millimetre in which a document stores its objects' places, finest first.
// The file's frame has the paper's top-left corner at 0 and its centre and half-height where the
// paper's are in those steps: every reader places objects around its own paper centre, scaled by
// the ratio of the half-heights, and so finds them where they are on the paper.
constexpr int kStoredSteps[] = {PaperBoxSteps, 10, 1};
// Readers take the differences of stored numbers in single precision: numbers stay where that is
// exact.
constexpr double kMaxStoredNumber = double(1 << 23);

// The paper area of frame in the paper boxes' tenths; false when the window has none.
bool PaperAreaInBoxTenths(const TChildFrame& frame, double& width, double& height)
{
    if (!frame.Paper || !frame.ObjectMapping().Valid())
        return false;
    const TSize area = PaperAreaSize(*frame.Paper, frame.PageMode);
    const double w = double(uint32_t(area.cx)), h = double(uint32_t(area.cy));
    width = frame.PaperBoxWidth();
    if (width <= 0 || w <= 0 || h <= 0)
        return false;
    height = width * h / w;
    return std::isfinite(height) && height > 0;
}

// The half-height and centre of a file that stores places on frame's paper in steps of
// 1/steps tenth.
bool StepHeader(const TChildFrame& frame, int steps, DocumentHeader& header)
{
    double w = 0, h = 0;
    if (!PaperAreaInBoxTenths(frame, w, h))
        return false;
    const double cx = w * steps * 0.5, cy = h * steps * 0.5;
    if (cx > kMaxStoredNumber || cy > kMaxStoredNumber)
        return false;
    header.HalfHeight = RoundValue(cy);
    header.PaperCentre = TPoint(RoundValue(cx), header.HalfHeight);
    return header.HalfHeight > 0;
}

// The half-width of the paper area, in its pixels, of the window a file of window pixels was
// written from: what the window's layout gives for the client sizes with the header's centre and
// half-height, when they agree; else the half-height's at the paper's proportions.
double WrittenHalfWidth(const TChildFrame& frame, const DocumentHeader& header, double ratio)
{
    // A window's centre is half its client size, rounded down from a half: two sizes a side.
    constexpr int64_t kMaxClient = 1 << 24;
    std::optional<int32_t> found;
    bool agree = true;
    for (int dw = 0; dw < 2; ++dw) {
        for (int dh = 0; dh < 2; ++dh) {
            const int64_t cw = 2 * int64_t(header.PaperCentre.X) + dw, ch = 2 * int64_t(header.PaperCentre.Y) + dh;
            if (cw <= 0 || ch <= 0 || cw > kMaxClient || ch > kMaxClient)
                continue;
            int32_t hw = 0, hh = 0;
            if (!PaperAreaHalves(*frame.Paper, frame.PageMode, int(cw), int(ch), hw, hh) ||
                hh != header.HalfHeight || hw <= 0)
                continue;
            agree = agree && (!found || *found == hw);
            found = hw;
        }
    }
    return found && agree ? double(*found) : double(header.HalfHeight) * ratio;
}

// How the numbers of a file stand to places on frame's paper: tenths = (number - corner) / units.
struct TStoredFrame {
    double CornerX = 0, CornerY = 0;
    double UnitsPerTenth = 0;
};

// A file in steps of a tenth on this paper is read exactly; any other (window pixels, or steps
// on a paper of other proportions) as its half-height says, on this window's paper.
bool StoredFrameOf(const TChildFrame& frame, const DocumentHeader& header, TStoredFrame& stored)
{
    double w = 0, h = 0;
    if (header.HalfHeight <= 0 || !PaperAreaInBoxTenths(frame, w, h))
        return false;
    for (int steps : kStoredSteps) {
        DocumentHeader own;
        if (StepHeader(frame, steps, own) && own.HalfHeight == header.HalfHeight &&
            own.PaperCentre == header.PaperCentre) {
            stored = {0, 0, double(steps)};
            return true;
        }
    }
    const double halfWidth = WrittenHalfWidth(frame, header, w / h);
    stored.CornerX = double(header.PaperCentre.X) - halfWidth;
    stored.CornerY = double(header.PaperCentre.Y) - double(header.HalfHeight);
    stored.UnitsPerTenth = 2 * halfWidth / w;
    return std::isfinite(stored.UnitsPerTenth) && stored.UnitsPerTenth > 0;
}

// The place on the paper a record stores, within what a window can show at mapping.
TPaperBox StoredBox(const TStoredFrame& stored, const ObjectRecord& r, const TPaperMapping& mapping)
{
    const double u = stored.UnitsPerTenth;
    TPaperBox b{(double(r.Left) - stored.CornerX) / u, (double(r.Top) - stored.CornerY) / u, double(r.Width) / u,
                double(r.Height) / u};
    const auto within = [](double v, double low, double high) { return std::isfinite(v) ? std::clamp(v, low, high) : 0.0; };
    b.Left = within(b.Left, mapping.TenthsX(-int(kMaxObjectPosition)), mapping.TenthsX(int(kMaxObjectPosition)));
    b.Top = within(b.Top, mapping.TenthsY(-int(kMaxObjectPosition)), mapping.TenthsY(int(kMaxObjectPosition)));
    b.Width = within(b.Width, 0, mapping.TenthsLength(int(kMaxObjectExtent)));
    b.Height = within(b.Height, 0, mapping.TenthsLength(int(kMaxObjectExtent)));
    return b;
}

// The header's centre and half-height, and the places of objects as records hold them: in the
// finest steps of a tenth they all fit, or in the window's pixels for a window without a paper
// area.
std::vector<ObjectRecord> StoredPlaces(const TChildFrame& frame, const std::vector<CDesignObject*>& objects,
                                       DocumentHeader& header)
{
    const TPaperMapping mapping = frame.ObjectMapping();
    std::vector<ObjectRecord> places;
    places.reserve(objects.size());
    for (int steps : kStoredSteps) {
        if (!StepHeader(frame, steps, header))
            break;
        places.clear();
        for (const CDesignObject* o : objects) {
            TPaperBox b{mapping.TenthsX(o->Left()), mapping.TenthsY(o->Top()), mapping.TenthsLength(o->Width()),
                        mapping.TenthsLength(o->Height())};
            if (o->HasPaperBox()) {
                const TPaperBox& kept = o->PaperBox();
                b.Left = kept.Left;
                b.Top = kept.Top;
                // A label's size is its text's at the zoom it is shown at, fitted again when read.
                if (!qobject_cast<const CLabel*>(o)) {
                    b.Width = kept.Width;
                    b.Height = kept.Height;
                }
            }
            const double v[4] = {b.Left * steps, b.Top * steps, b.Width * steps, b.Height * steps};
            if (!std::all_of(std::begin(v), std::end(v),
                             [](double x) { return std::isfinite(x) && std::abs(x) <= kMaxStoredNumber; }))
                break;
            ObjectRecord r;
            r.Left = int32_t(std::nearbyint(v[0]));
            r.Top = int32_t(std::nearbyint(v[1]));
            r.Width = int32_t(std::max(std::nearbyint(v[2]), 0.0));
            r.Height = int32_t(std::max(std::nearbyint(v[3]), 0.0));
            places.push_back(r);
        }
        if (places.size() == objects.size())
            return places;
    }
    header.HalfHeight = frame.HalfHeight;
    header.PaperCentre = frame.PaperCentre;
    places.clear();
    for (const CDesignObject* o : objects)
        places.push_back(PixelPlace(*o));
    return places;
}

} // namespace

void WriteDocument(TByteSink& sink, const TChildFrame& frame, bool selectedOnly, int* written)
{
    std::vector<std::pair<CDesignObject*, int>> objects;
    for (CDesignObject* o : frame.Objects()) {
        const int kind = ObjectKindOf(o);
        if (kind < 0 || (selectedOnly && !o->Selected))
            continue;
        objects.emplace_back(o, kind);
    }
    if (objects.size() > 0xFFFF)
        throw EWriteError(QStringLiteral("A document holds at most %1 objects").arg(0xFFFF));

    DocumentHeader header;
    header.Count = uint16_t(objects.size());
    std::vector<CDesignObject*> placed;
    placed.reserve(objects.size());
    for (const auto& entry : objects)
        placed.push_back(entry.first);
    const std::vector<ObjectRecord> places = StoredPlaces(frame, placed, header);
    header.OutlineColor = frame.OutlineColor;
    header.CoreColor = frame.CoreColor;
    if (frame.Paper)
        header.PaperID = frame.Paper->ID;
    header.PageMode = frame.PageMode;

    // Each object goes to the sink as it is made: no buffer of the whole document.
    sink.Write(header.Encode());
    for (size_t i = 0; i < objects.size(); ++i) {
        const auto& [o, kind] = objects[i];
        ObjectRecord r = places[i];
        r.Kind = kind;
        r.Name = o->Name();
        sink.Write(r.Encode());
        switch (kind) {
        case okLabel: WriteComponentStream(sink, LabelComponent(*static_cast<const CLabel*>(o), r)); break;
        case okImage: WriteComponentStream(sink, ImageComponent(*static_cast<const CImage*>(o), r)); break;
        default: {
            const auto* shape = static_cast<const CRectangle*>(o);
            ShapeObjectData d;
            d.LineColor = shape->LineColor;
            d.CoreColor = shape->CoreColor;
            d.LineWidth = uint8_t(uint32_t(shape->LineWidth) & 0xFF);
            sink.Write(d.Encode());
            break;
        }
        }
    }
    if (written)
        *written = int(objects.size());
}

QByteArray EncodeDocument(const TChildFrame& frame, bool selectedOnly, int* written)
{
    QByteArray out;
    TByteArraySink sink(out);
    WriteDocument(sink, frame, selectedOnly, written);
    return out;
}

// ---- reading ----

QByteArray TDocumentReader::readExactly(qint64 size)
{
    QByteArray b = m_device.read(size);
    if (b.size() != size)
        throw EReadError("Stream read error");
    return b;
}

bool TDocumentReader::ReadHeader(DocumentHeader& header)
{
    const QByteArray b = m_device.read(DocumentHeaderSize);
    if (!DocumentHeader::Decode(b, header))
        return false;
    // The scale reference: a file without one cannot be placed on any window. A page mode
    // other than label or full page has no paper to show and would be written back as it is.
    return header.HalfHeight > 0 && (header.PageMode == PageModeLabel || header.PageMode == PageModeFull);
}

TDocumentReader::Object TDocumentReader::ReadObject()
{
    Object o;
    o.Record = ObjectRecord::Decode(readExactly(ObjectRecordSize).constData());
    switch (o.Record.Kind) {
    case okLabel:
    case okImage: {
        o.Component = ReadComponentStream(m_device);
        const QByteArray expected = o.Record.Kind == okLabel ? "CLabel" : "CImage";
        if (o.Component.ClassName != "CLabel" && o.Component.ClassName != "CImage")
            throw EClassNotFound(
                QStringLiteral("Class %1 not found").arg(QString::fromLatin1(o.Component.ClassName)));
        if (o.Component.ClassName != expected || !o.Component.Children.empty())
            throw EReadError("Invalid stream format");
        break;
    }
    case okRectangle:
    case okEllipse:
        o.Shape = ShapeObjectData::Decode(readExactly(ShapeObjectDataSize).constData());
        break;
    default:
        throw EBadDocument(QStringLiteral("Invalid object kind %1").arg(o.Record.Kind));
    }
    return o;
}

CDesignObject* AddDocumentObject(TChildFrame& frame, const DocumentHeader& header,
                                 const TDocumentReader::Object& o, const QString& name)
{
    const ObjectRecord& r = o.Record;
    std::unique_ptr<CDesignObject> object;
    switch (r.Kind) {
    case okLabel: object = std::make_unique<CLabel>(nullptr); break;
    case okImage: object = std::make_unique<CImage>(nullptr); break;
    case okRectangle: object = std::make_unique<CRectangle>(nullptr); break;
    case okEllipse: object = std::make_unique<CEllipse>(nullptr); break;
    default: throw EBadDocument(QStringLiteral("Invalid object kind %1").arg(r.Kind));
    }

    object->SetName(name);
    object->Zoom = frame.ObjectZoom();
    switch (r.Kind) {
    case okLabel: ApplyLabelStream(*static_cast<CLabel*>(object.get()), o.Component); break;
    case okImage: ApplyImageStream(*static_cast<CImage*>(object.get()), o.Component); break;
    default: {
        auto* shape = static_cast<CRectangle*>(object.get());
        shape->LineColor = o.Shape.LineColor;
        shape->CoreColor = o.Shape.CoreColor;
        shape->LineWidth = o.Shape.LineWidth;
        break;
    }
    }

    // The payload was taken: from here on the object belongs to the window.
    CDesignObject* added = object.release();
    added->SetParent(&frame);
    TStoredFrame stored;
    if (StoredFrameOf(frame, header, stored)) {
        // The place on the paper the file holds, whatever this window's pixels round it to.
        const TPaperMapping mapping = frame.ObjectMapping();
        added->SetPaperBox(StoredBox(stored, r, mapping), mapping);
    } else {
        // No paper area to place it on: around this window's centre, scaled by the half-heights.
        const double s = double(float(frame.HalfHeight) / float(header.HalfHeight));
        const float dx = float(int64_t(header.PaperCentre.X) - int64_t(r.Left));
        const float dy = float(int64_t(header.PaperCentre.Y) - int64_t(r.Top));
        added->SetBounds(
            ClampedRound(double(frame.PaperCentre.X) - double(dx) * s, -kMaxObjectPosition, kMaxObjectPosition),
            ClampedRound(double(frame.PaperCentre.Y) - double(dy) * s, -kMaxObjectPosition, kMaxObjectPosition),
            ClampedRound(double(r.Width) * s, 0, kMaxObjectExtent), ClampedRound(double(r.Height) * s, 0, kMaxObjectExtent));
    }
    if (r.Kind == okLabel)
        added->SetSize(100, 100);
    added->SetSelected(true, false);
    return added;
}

bool HasObjectNamed(const TChildFrame& frame, const QString& name)
{
    return frame.Page->HasObjectNamed(name);
}

QString NewObjectName(const TChildFrame& frame, const QString& prefix)
{
    const QString suffix = frame.MakeObjectNameSuffix();
    QString name = prefix + suffix;
    if (!HasObjectNamed(frame, name))
        return name;
    // The suffix starts with "_" and the count; the time follows it.
    const int count = frame.ObjectCount() + 1;
    const QString head = QLatin1Char('_') + QString::number(count);
    const bool counted = suffix.startsWith(head);
    const QString time = counted ? suffix.mid(head.size()) : suffix;
    for (int n = count + 1;; ++n) {
        name = counted ? prefix + QLatin1Char('_') + QString::number(n) + time
                       : prefix + suffix + QLatin1Char('_') + QString::number(n);
        if (!HasObjectNamed(frame, name))
            return name;
    }
}

// ---- the window's file commands ----

void TChildFrame::SaveDocument(const QString& path)
{
    // Written straight into a temporary file beside the document, which replaces it only once
    // it is complete.
    QString error;
    if (!WriteFileAtomic(path, [this](TByteSink& sink) { WriteDocument(sink, *this, false); }, &error))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), error));
    MainWindowLink()->AddRecentFile(path);
    SetModified(false);
}

void TChildFrame::SaveDocumentAs()
{
    SaveDocumentAsFile(*this);
}

void TChildFrame::QuerySaveDocument()
{
    SaveCurrentDocument(*this);
}

void TChildFrame::FormCloseQuery(QObject*, bool& canClose)
{
    canClose = true;
    if (!Modified)
        return;
    QPointer<TChildFrame> alive(this);
    const int answer = Application->MessageBox(LoadLangStr(SaveJobQuestionString), Caption(), MB_YESNOCANCEL);
    if (!alive)
        return;
    switch (answer) {
    case IDYES:
        // The window goes only once its document is safe on disk.
        try {
            canClose = SaveCurrentDocument(*this);
        } catch (const std::exception& e) {
            if (alive)
                Application->ShowException(e);
            canClose = false;
        }
        break;
    case IDNO:
        break;
    default:
        canClose = false;
        break;
    }
}

namespace {

// The file reads as a whole document: its header, every object it counts and nothing after them.
bool ReadsAsWholeDocument(const QString& path)
{
    try {
        QFile file;
        OpenDocumentFile(file, path);
        TDocumentReader reader(file);
        DocumentHeader header;
        if (!reader.ReadHeader(header))
            return false;
        for (int i = 0; i < header.Count; ++i)
            reader.ReadObject();
        return file.atEnd();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

void TChildFrame::LoadDocument(const QString& path)
{
    QPointer<TChildFrame> alive(this);
    bool paperMissing = false;
    // A save in place that was cut short left the file damaged and its earlier contents kept: they
    // are offered only when the file is no whole document, and what it holds is kept in turn.
    if (const QStringList copies = KeptCopiesOf(path); !copies.isEmpty() && !ReadsAsWholeDocument(path)) {
        const auto whole = std::find_if(copies.begin(), copies.end(), ReadsAsWholeDocument);
        if (whole != copies.end()) {
            const int answer = Application->MessageBox(
                FileMessageText(path,
                                LoadLangStr(KeptCopyQuestionString).arg(QDir::toNativeSeparators(*whole))),
                Caption(), MB_YESNO);
            if (!alive)
                return;
            QString error;
            if (answer == IDYES && !RestoreKeptCopy(path, *whole, nullptr, &error)) {
                ShowMessage(error);
                if (!alive)
                    return;
            }
        }
    }
    try {
        QFile file;
        OpenDocumentFile(file, path);
        TDocumentReader reader(file);
        DocumentHeader header;
        if (!reader.ReadHeader(header)) {
            // The folder is remembered all the same: the user was looking there.
            RememberDocumentFolder(path);
            MessageDlg(FileMessageText(path, LoadLangStr(NotLabelFileString)), mtInformation, mbOK);
            if (alive)
                DiscardWindow(*this);
            return;
        }

        PageMode = header.PageMode;
        bool known = false;
        if (const PaperType* source = PaperOrFirst(header.PaperID, &known))
            CopyPaperType(source, Paper.get());
        Paper->ID = header.PaperID;
        if (!known) {
            paperMissing = true;
            ShowMessage(LoadLangStr(UnknownPaperString));
            if (!alive)
                return;
            PaperPropertiesItemClick();
            if (!alive)
                return;
        }

        BaseWidth = 0;
        LayoutPaperArea();
        LoadPaperMask();
        BaseWidth = PaperBaseWidth(*Paper, PageMode, Screen->PixelsPerInch);
        PreviousHalfHeight = HalfHeight;
        FormResize(this);

        OutlineColor = header.OutlineColor;
        CoreColor = header.CoreColor;
        SetColor(CoreColor);
        LayoutPaperArea();
        FormResize(this);

        // All pictures of the document together stay within one memory budget.
        const TPictureMemoryBudget budget;
        for (int i = 0; i < header.Count; ++i) {
            const TDocumentReader::Object o = reader.ReadObject();
            QString name = o.Record.Name;
            // A name the code page cannot spell (broken bytes) would be saved as another one.
            if (!name.isEmpty() && (HasObjectNamed(*this, name) || !FitsAnsiCodePage(name)))
                name = NewObjectName(*this, ObjectKindPrefix(o.Record.Kind));
            AddDocumentObject(*this, header, o, name);
        }
        // More than the header counted: the count is damaged, and saving what it covers would
        // throw the rest away.
        if (!file.atEnd())
            throw EBadDocument(QStringLiteral("Data after the last object"));
    } catch (const EOutOfPictureMemory& e) {
        if (!alive)
            return;
        // Pictures too large to hold together: the document is refused as a whole.
        Application->ShowFileException(path, e);
        if (alive)
            DiscardWindow(*this);
        return;
    } catch (const std::exception& e) {
        if (!alive)
            return;
        // The folder is remembered all the same: the user was looking there.
        RememberDocumentFolder(path);
        const bool bad = dynamic_cast<const EBadDocument*>(&e) != nullptr;
        // A window that got nothing of the file goes.
        if (ObjectCount() == 0) {
            if (bad)
                MessageDlg(FileMessageText(path, LoadLangStr(NotLabelFileString)), mtInformation, mbOK);
            else
                Application->ShowFileException(path, e);
            if (alive)
                DiscardWindow(*this);
            return;
        }
        // What was read stays in an untitled window marked as changed: a later Save cannot replace
        // the whole document with the part that could be read, and closing asks before it is lost.
        LeaveUntitled(*this);
        QString text = LoadLangStr(PartlyReadDocumentString).arg(Caption());
        if (!bad)
            text = TranslatedText(QString::fromUtf8(e.what())) + QLatin1Char('\n') + text;
        MessageDlg(FileMessageText(path, text), mtWarning, mbOK);
        if (!alive)
            return;
        Modified = false;
        FormActivate(this);
        SetModified(true);
        return;
    }

    RememberDocumentFolder(Caption());
    Modified = false;
    FormActivate(this);
    SetModified(paperMissing);
}
