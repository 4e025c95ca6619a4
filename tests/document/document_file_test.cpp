// Document files: the bytes written, reading them back into windows of other sizes, damaged
// files, and the Save, Save As and close questions around them.
#include "document/document_file.h"

#include "child_frame_test_support.h"
#include "document/clipboard.h"
#include "support/piece_sink.h"
#include "document/label.h"
#include "document/picture_object.h"
#include "document/rectangle.h"
#include "document/rounding.h"
#include "interface/file_dialogs_testing.h"
#include "interface/interface_language.h"
#include "interface/settings_key.h"
#include "lang/builtin_strings.h"
#include "platform/codepage.h"
#include "platform/file_utils.h"
#include "platform/kept_copies.h"
#include "platform/safe_write.h"
#include "platform/kept_copies_testing.h"
#include "platform/safe_write_testing.h"
#include "platform/picture.h"
#include "platform/registry.h"
#include "support/dialog_test_support.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>
#include <limits>

using namespace frametest;

namespace {

// ---- byte builders for expected streams ----

QByteArray Str(const QByteArray& s)
{
    return char(s.size()) + s;
}

QByteArray LE32(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// An integer as the framework's writer stores it: the smallest kind that holds it.
QByteArray Int(int v)
{
    if (v >= -128 && v <= 127)
        return QByteArray("\x02", 1) + char(v);
    if (v >= -32768 && v <= 32767)
        return QByteArray("\x03", 1) + char(v & 0xFF) + char((v >> 8) & 0xFF);
    return QByteArray("\x04", 1) + LE32(uint32_t(v));
}

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// ---- test graphics ----

// A graphic of a class no reader knows that writes nothing of itself.
class TSketch : public TGraphic {
public:
    QString ClassName() const override { return QStringLiteral("TSketch"); }
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TSketch>(*this); }
    void LoadFromStream(QIODevice&) override {}
    void SaveToStream(QIODevice&) const override {}
    int Width() const override { return 3; }
    int Height() const override { return 2; }
    bool Empty() const override { return false; }
    void Draw(TCanvas*, const TRect&) const override {}
    QImage ToImage() const override
    {
        QImage img(3, 2, QImage::Format_ARGB32);
        img.fill(QColor(255, 0, 0));
        return img;
    }
};

// A graphic that cannot be turned into a bitmap either: saving a document holding it fails.
class TBrokenSketch : public TSketch {
public:
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TBrokenSketch>(*this); }
    QImage ToImage() const override { throw EInvalidGraphic("This picture cannot be drawn"); }
};

TPicture BitmapPicture(int w, int h)
{
    auto bmp = std::make_unique<TBitmap>(w, h, pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp->image().setPixel(x, y, qRgb(x * 40 % 256, y * 70 % 256, 90));
    TPicture p;
    p.SetGraphic(std::move(bmp));
    return p;
}

// ---- file builders for damaged documents ----

QByteArray Header(uint16_t count, int32_t halfHeight = 190, TGUID paper = Id(1))
{
    DocumentHeader h;
    h.Count = count;
    h.HalfHeight = halfHeight;
    h.PaperCentre = TPoint(200, 200);
    h.PaperID = paper;
    return h.Encode();
}

QByteArray Record(int32_t kind, const QString& name, int32_t left = 150, int32_t top = 170, int32_t w = 60,
                  int32_t h = 30)
{
    ObjectRecord r;
    r.Kind = kind;
    r.Left = left;
    r.Top = top;
    r.Width = w;
    r.Height = h;
    r.Name = name;
    return r.Encode();
}

QByteArray Shape(int lineWidth = 1)
{
    ShapeObjectData d;
    d.LineWidth = uint8_t(lineWidth);
    return d.Encode();
}

QByteArray Stream(const QByteArray& className, std::vector<TStreamProperty> props = {})
{
    TStreamComponent c;
    c.ClassName = className;
    c.Name = "X";
    c.Properties = std::move(props);
    return WriteComponentStream(c);
}

class DocLink : public RecordingLink {
public:
    void AddRecentFile(const QString& path) override { recent << path; }
    QString UntitledName() override { return QStringLiteral("Edit7"); }
    bool RunPaperPropertyDialog(QWidget* owner, TPaperPropertiesRequest&) override
    {
        ++paperDialogRuns;
        dialogOwner = owner;
        return false;
    }
    QStringList recent;
    int paperDialogRuns = 0;
};

class DocumentFileTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        SetMainWindowLink(&doc);
        SetMessageBoxHandler([this](const MessageBoxCall& call) {
            calls.push_back(call);
            if (answers.empty())
                return IDOK;
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        SetFileDialogHandler([this](TOpenDialogEx& d) {
            ++dialogRuns;
            if (saveAsPath.isEmpty())
                return false;
            d.FileName = saveAsPath;
            return true;
        });
        dir = testsupport::freshDir(QStringLiteral("docfile-") +
                                    QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name())
                                        .replace(QLatin1Char('/'), QLatin1Char('_')));
    }
    void TearDown() override
    {
        SetFileDialogHandler(nullptr);
        FrameFixture::TearDown();
    }

    // A window on paper n; label mode lays a circle paper out at 400 x 400.
    TChildFrame* Open(uint8_t paper, int width = 0, int height = 0)
    {
        doc.nextPaper = Id(paper);
        windows.push_back(std::make_unique<TChildFrame>());
        TChildFrame* f = windows.back().get();
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        f->SetCaption(QStringLiteral("Edit1"));
        if (width > 0)
            f->SetClientSize(width, height);
        f->show();
        return f;
    }

    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Opens path in a new window as the main window does: captioned with the path first.
    TChildFrame* Load(const QString& path, uint8_t paper = 1)
    {
        TChildFrame* f = Open(paper);
        f->SetCaption(path);
        calls.clear();
        f->LoadDocument(path);
        return f;
    }

    CLabel* AddLabel(TChildFrame* f, const QString& name, const QString& text, int left, int top)
    {
        auto* l = new CLabel(nullptr);
        l->SetName(name);
        l->SetParent(f);
        l->Zoom = float(f->Zoom) * 0.01f;
        l->Text = text;
        l->move(left, top);
        l->SetSize(100, 100);
        return l;
    }

    template <class T>
    T* AddShape(TChildFrame* f, const QString& name, int left, int top, int w, int h)
    {
        auto* o = new T(nullptr);
        o->SetName(name);
        o->SetParent(f);
        o->SetBounds(left, top, w, h);
        return o;
    }

    static QString LastDir()
    {
        TRegIniFile reg(ProductKey());
        return reg.ReadString(BasicInfo(), QStringLiteral("LastDir"), QString());
    }

    DocLink doc;
    std::vector<MessageBoxCall> calls;
    std::deque<int> answers;
    QString saveAsPath;
    int dialogRuns = 0;
    QString dir;
};

// ---- the bytes ----

TEST_F(DocumentFileTest, HeaderRecordAndShapeDataAreWrittenByteForByte)
{
    TChildFrame* f = Open(1);
    ASSERT_EQ(f->HalfHeight, 190);
    ASSERT_EQ(f->PaperCentre, TPoint(200, 200));
    f->OutlineColor = 0x00112233;
    f->CoreColor = 0x00FFEEDD;
    auto* r = AddShape<CRectangle>(f, QStringLiteral("CRect_114_7_9"), 150, 170, 60, 30);
    r->LineWidth = 300;
    r->LineColor = 0x0000FF;
    r->CoreColor = 0x00FF00;

    // Places are stored on the paper in hundredths of a tenth of a millimetre from its corner:
    // the 120 mm label is 454 pixels wide at 100 %, 1201.21 tenths as the dialogs count them, so
    // its centre and half-height are at 60060; the rectangle lies 140 and 160 pixels from the
    // corner at 380 / 454, 442.55 and 505.77 tenths.
    const TPaperMapping m = f->ObjectMapping();
    ASSERT_EQ(f->BaseWidth, 454);
    EXPECT_NEAR(m.TenthsX(150), 442.55, 0.005);
    EXPECT_NEAR(m.TenthsY(170), 505.77, 0.005);
    QByteArray expected("KVO_2\0", 6);
    expected += Bytes({1, 0});                          // one object
    expected += LE32(60060);                            // half-height
    expected += LE32(60060) + LE32(60060);              // paper centre
    expected += Bytes({0x33, 0x22, 0x11, 0});           // outline colour
    expected += Bytes({0xDD, 0xEE, 0xFF, 0});           // core colour
    expected += Bytes({0x01, 0xEE, 0xFF, 0xC0, 0x34, 0x12, 0x78, 0x56, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48});
    expected += Bytes({0, 0, 0, 0});                    // label mode
    expected += LE32(2) + LE32(44255) + LE32(50577) + LE32(18966) + LE32(9483);
    expected += QByteArray("CRect_114_7_9\0\0\0\0\0\0\0", 20);
    expected += Bytes({0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 44, 0, 0, 0});  // LineWidth 300 keeps 44
    EXPECT_EQ(EncodeDocument(*f, false).toHex(' '), expected.toHex(' '));

    // A name longer than the field keeps 19 bytes and its NUL.
    r->SetName(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    EXPECT_EQ(EncodeDocument(*f, false).mid(48 + 20, 20), QByteArray("ABCDEFGHIJKLMNOPQRS\0", 20));
}

TEST_F(DocumentFileTest, LabelStreamIsWrittenAsTheFrameworkWritesIt)
{
    ASSERT_EQ(Screen->PixelsPerInch, 96);
    CLabel label(nullptr);
    label.SetName(QStringLiteral("CLabel_114_7_9"));
    label.Text = QStringLiteral("Hello");
    label.FontSize = 12;
    label.Angle = 30;
    label.Canvas.Font.Name = QStringLiteral("Arial");
    label.Canvas.Font.Color = clRed;
    label.Canvas.Font.Style = fsBold;
    label.SetLocked(true);
    label.move(10, 20);
    label.SetSize(100, 100);

    QByteArray expected("TPF0");
    expected += Str("CLabel") + Str("CLabel_114_7_9");
    expected += Str("Left") + Int(10) + Str("Top") + Int(20);
    expected += Str("Width") + Int(label.Width()) + Str("Height") + Int(label.Height());
    expected += Str("Locked") + Bytes({0x09});
    expected += Str("Angle") + Int(30) + Str("FontSize") + Int(12);
    expected += Str("Font.Charset") + Bytes({0x07}) + Str("DEFAULT_CHARSET");
    expected += Str("Font.Color") + Bytes({0x07}) + Str("clRed");
    expected += Str("Font.Height") + Bytes({0x02, 0xF0});  // 12 points at 96 dpi
    expected += Str("Font.Name") + Bytes({0x06}) + Str("Arial");
    expected += Str("Font.Style") + Bytes({0x0B}) + Str("fsBold") + Bytes({0});
    expected += Str("Text") + Bytes({0x06}) + Str("Hello");
    expected += Bytes({0, 0});
    EXPECT_EQ(WriteComponentStream(LabelComponent(label)).toHex(' '), expected.toHex(' '));

    // Defaults are left out: no angle, no text, an unlocked label.
    label.Angle = 0;
    label.Text.clear();
    label.SetLocked(false);
    const TStreamComponent plain = LabelComponent(label);
    EXPECT_EQ(plain.Find("Angle"), nullptr);
    EXPECT_EQ(plain.Find("Text"), nullptr);
    ASSERT_NE(plain.Find("Locked"), nullptr);
    EXPECT_EQ(plain.Find("Locked")->Type, vaFalse);
}

TEST_F(DocumentFileTest, PictureStreamIsWrittenAsTheFrameworkWritesIt)
{
    CImage image(nullptr);
    image.SetName(QStringLiteral("CImage_214_7_9"));
    const TPicture picture = BitmapPicture(2, 1);
    image.SetImage(&picture);
    image.SetStretchInRatio(true);
    image.SetBounds(5, 6, 40, 20);
    image.SetCursor(crArrow);

    const QByteArray bmp = static_cast<TBitmap*>(image.Image->Graphic())->SaveToData();
    const QByteArray data = Str("TBitmap") + LE32(uint32_t(bmp.size())) + bmp;
    QByteArray expected("TPF0");
    expected += Str("CImage") + Str("CImage_214_7_9");
    expected += Str("Left") + Int(5) + Str("Top") + Int(6) + Str("Width") + Int(40) + Str("Height") + Int(20);
    expected += Str("Cursor") + Bytes({0x07}) + Str("crArrow");
    expected += Str("Locked") + Bytes({0x08});
    expected += Str("Image.Data") + Bytes({0x0A}) + LE32(uint32_t(data.size())) + data;
    expected += Str("StretchInRatio") + Bytes({0x09});
    expected += Bytes({0, 0});
    EXPECT_EQ(WriteComponentStream(ImageComponent(image)).toHex(' '), expected.toHex(' '));

    // Without a picture and without the ratio option only the control's values remain.
    CImage empty(nullptr);
    empty.SetName(QStringLiteral("CImage_1"));
    const TStreamComponent c = ImageComponent(empty);
    EXPECT_EQ(c.Find("Image.Data"), nullptr);
    EXPECT_EQ(c.Find("StretchInRatio"), nullptr);
}

TEST_F(DocumentFileTest, PictureOfAClassThatCannotWriteItselfIsStoredAsABitmap)
{
    TPicture sketch;
    sketch.SetGraphic(std::make_unique<TSketch>());
    TPicture back;
    DecodePictureData(StoredPictureData(sketch), back);
    ASSERT_NE(dynamic_cast<TBitmap*>(back.Graphic()), nullptr);
    EXPECT_EQ(back.Graphic()->ClassName(), QStringLiteral("TBitmap"));
    ASSERT_EQ(back.Width(), 3);
    ASSERT_EQ(back.Height(), 2);
    EXPECT_EQ(QColor(back.Graphic()->ToImage().pixel(1, 1)), QColor(255, 0, 0));

    // A class that writes itself keeps its own form.
    const TPicture bitmap = BitmapPicture(4, 3);
    EXPECT_EQ(StoredPictureData(bitmap), EncodePictureData(bitmap));
}

// ---- reading back ----

struct RoundTripCase {
    const char* name;
    int savedSize;       // client width and height of the window that saved
    TPoint rectAt;       // where a 60 x 30 rectangle 60 left and 30 above the centre lands
    TSize rectSize;      // at 400 x 400, where every circle label window opens
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class DocumentRoundTrip : public DocumentFileTest, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(DocumentRoundTrip, EveryKindReadsBackAroundTheCentreScaledByTheHalfHeights)
{
    const RoundTripCase& c = GetParam();
    TChildFrame* src = Open(1);
    src->SetClientSize(c.savedSize, c.savedSize);
    const int cx = src->PaperCentre.X, cy = src->PaperCentre.Y;
    src->OutlineColor = clNavy;
    src->CoreColor = clYellow;

    CLabel* label = AddLabel(src, QStringLiteral("CLabel_114_7_9"), QStringLiteral("Side A\r\nTrack & list"), cx - 50, cy + 10);
    label->FontSize = 14;
    label->Canvas.Font.Name = QStringLiteral("DejaVu Sans");
    label->Canvas.Font.Style = fsItalic;
    label->Canvas.Font.Color = clMaroon;
    label->SetSize(100, 100);
    label->SetLocked(true);
    CLabel* rotated = AddLabel(src, QStringLiteral("CLabel_214_7_9"), QStringLiteral("Up"), cx + 20, cy - 40);
    rotated->Angle = 90;
    rotated->SetSize(100, 100);
    auto* image = AddShape<CImage>(src, QStringLiteral("CImage_314_7_9"), cx - 60, cy - 30, 60, 30);
    const TPicture picture = BitmapPicture(20, 10);
    image->SetImage(&picture);
    image->SetStretchInRatio(true);
    auto* rect = AddShape<CRectangle>(src, QStringLiteral("CRect_414_7_9"), cx - 60, cy - 30, 60, 30);
    rect->LineWidth = 300;
    rect->LineColor = clRed;
    rect->CoreColor = clAqua;
    rect->SetLocked(true);
    auto* ellipse = AddShape<CEllipse>(src, QStringLiteral("CElips_514_7_9"), cx - 60, cy - 30, 60, 30);
    ellipse->LineWidth = 5;
    ellipse->SetSelected(true, false);

    const QString path = dir + QStringLiteral("/disc.kvo");
    src->SetCaption(path);
    src->SetModified(true);
    src->SaveDocument(path);
    EXPECT_FALSE(src->Modified);
    EXPECT_EQ(doc.recent, QStringList{path});

    TChildFrame* f = Load(path);
    EXPECT_TRUE(calls.empty()) << calls.front().text.toStdString();
    EXPECT_EQ(f->Caption(), path);
    EXPECT_FALSE(f->Modified);
    EXPECT_EQ(f->OutlineColor, clNavy);
    EXPECT_EQ(f->CoreColor, clYellow);
    EXPECT_EQ(f->Color(), clYellow);
    EXPECT_EQ(LastDir(), dir);
    ASSERT_EQ(f->HalfHeight, 190);

    const std::vector<CDesignObject*> objects = f->Objects();
    ASSERT_EQ(objects.size(), 5u);
    const QStringList names = {QStringLiteral("CLabel_114_7_9"), QStringLiteral("CLabel_214_7_9"),
                               QStringLiteral("CImage_314_7_9"), QStringLiteral("CRect_414_7_9"),
                               QStringLiteral("CElips_514_7_9")};
    const int kinds[] = {okLabel, okLabel, okImage, okRectangle, okEllipse};
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]->Name(), names[int(i)]);
        EXPECT_EQ(ObjectKindOf(objects[i]), kinds[i]);
        EXPECT_FALSE(objects[i]->Locked) << i;                 // never carried over
        EXPECT_EQ(objects[i]->Selected, i + 1 == objects.size()) << i;
        EXPECT_EQ(objects[i]->Zoom, f->ObjectZoom()) << i; // 380 / 454, as a resize gives it
    }

    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(TPoint(objects[size_t(i)]->Left(), objects[size_t(i)]->Top()), c.rectAt) << i;
        EXPECT_EQ(objects[size_t(i)]->Width(), c.rectSize.cx) << i;
        EXPECT_EQ(objects[size_t(i)]->Height(), c.rectSize.cy) << i;
    }

    auto* l = qobject_cast<CLabel*>(objects[0]);
    EXPECT_EQ(l->Text, QStringLiteral("Side A\r\nTrack & list"));
    EXPECT_EQ(l->FontSize, 14);
    EXPECT_EQ(l->Angle, 0);
    EXPECT_EQ(l->Font, &l->Canvas.Font);
    EXPECT_EQ(l->Canvas.Font.Name, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(l->Canvas.Font.Style, fsItalic);
    EXPECT_EQ(l->Canvas.Font.Color, clMaroon);
    EXPECT_EQ(l->Canvas.Font.Size(), 11);   // 14 points at 84 %: 11.76, cut to whole points
    // The label fits its text at the new zoom.
    const int w = l->Width(), h = l->Height();
    l->AdjustSizeToText();
    EXPECT_EQ(l->Width(), w);
    EXPECT_EQ(l->Height(), h);
    EXPECT_EQ(qobject_cast<CLabel*>(objects[1])->Angle, 90);

    auto* img = qobject_cast<CImage*>(objects[2]);
    EXPECT_TRUE(img->StretchInRatio);
    ASSERT_TRUE(img->HasPicture);
    EXPECT_EQ(img->Image->Graphic()->ToImage(), picture.Graphic()->ToImage());

    auto* r = qobject_cast<CRectangle*>(objects[3]);
    EXPECT_EQ(r->LineWidth, 44);   // one byte of 300
    EXPECT_EQ(r->LineColor, clRed);
    EXPECT_EQ(r->CoreColor, clAqua);
    EXPECT_EQ(qobject_cast<CEllipse*>(objects[4])->LineWidth, 5);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, DocumentRoundTrip,
                         testing::Values(RoundTripCase{"SameSize", 400, {140, 170}, {60, 30}},
                                         RoundTripCase{"SavedLarger", 600, {160, 180}, {40, 20}},
                                         RoundTripCase{"SavedSmaller", 300, {120, 160}, {80, 40}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- readers before and after places on the paper were stored ----

// The header and records of a document file.
std::pair<DocumentHeader, std::vector<ObjectRecord>> HeaderAndRecords(QByteArray file)
{
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    TDocumentReader reader(buffer);
    DocumentHeader header;
    std::vector<ObjectRecord> records;
    EXPECT_TRUE(reader.ReadHeader(header));
    for (int i = 0; i < header.Count; ++i)
        records.push_back(reader.ReadObject().Record);
    return {header, records};
}

// Where a reader that scales window pixels places a record on f: around f's paper centre,
// scaled by the ratio of the half-heights, the differences in single precision. Every build
// before places on the paper were stored read files so.
QRect ScaledByTheHalfHeights(const DocumentHeader& h, const ObjectRecord& r, const TChildFrame& f)
{
    const float scale = float(f.HalfHeight) / float(h.HalfHeight);
    const float dx = float(h.PaperCentre.X - r.Left), dy = float(h.PaperCentre.Y - r.Top);
    return QRect(RoundValue(f.PaperCentre.X - double(dx) * double(scale)),
                 RoundValue(f.PaperCentre.Y - double(dy) * double(scale)), RoundValue(r.Width * double(scale)),
                 RoundValue(r.Height * double(scale)));
}

// Within a pixel of each other; a label's size is its text's, so only its place counts.
void ExpectWithinAPixel(const CDesignObject& o, const QRect& want)
{
    SCOPED_TRACE(o.Name().toStdString());
    EXPECT_LE(std::abs(o.Left() - want.x()), 1) << o.Left() << " against " << want.x();
    EXPECT_LE(std::abs(o.Top() - want.y()), 1) << o.Top() << " against " << want.y();
    if (qobject_cast<const CLabel*>(&o))
        return;
    EXPECT_LE(std::abs(o.Width() - want.width()), 1) << o.Width() << " against " << want.width();
    EXPECT_LE(std::abs(o.Height() - want.height()), 1) << o.Height() << " against " << want.height();
}

// Windows a file is read into: restored (laid out at their paper's size, then sized) and
// maximised, smaller, larger, wider and taller than where it was written.
std::vector<OpenedAs> ReadingWindows()
{
    std::vector<OpenedAs> windows;
    for (const QSize size : {QSize(400, 400), QSize(333, 333), QSize(1180, 920), QSize(517, 1203), QSize(1646, 1646)})
        for (bool maximised : {false, true})
            windows.push_back({size, maximised});
    return windows;
}

// A file written now opens in a build that reads window pixels with every object in place: its
// numbers, scaled by the half-heights as that build scales them, land within a pixel of where a
// window of this build puts the objects, whatever the zoom at either end.
TEST_F(DocumentFileTest, FilesWrittenNowPlaceTheirObjectsForOlderReadersToo)
{
    const struct {
        const char* what;
        uint8_t paper;
        bool fullPage;
    } documents[] = {{"disc label", 1, false}, {"tall label", 2, false}, {"whole sheet", 1, true}};
    for (const auto& d : documents) {
        SCOPED_TRACE(d.what);
        doc.nextFullPage = d.fullPage;
        TChildFrame* src = Open(d.paper, 517, 461);
        const int x0 = src->PaperCentre.X - src->HalfWidth, y0 = src->PaperCentre.Y - src->HalfHeight;
        AddLabel(src, QStringLiteral("CLabel_1"), QStringLiteral("Side A"), x0 + 31, y0 + 17);
        auto* typed = AddShape<CRectangle>(src, QStringLiteral("CRect_2"), x0 + 5, y0 + 5, 10, 10);
        TypeIntoColorDialog(doc, *typed, {803, 407, 301, 249});
        AddShape<CEllipse>(src, QStringLiteral("CElips_3"), x0 - 9, y0 + 120, 57, 23);
        auto* image = AddShape<CImage>(src, QStringLiteral("CImage_4"), x0 + 150, y0 + 70, 40, 20);
        const TPicture picture = BitmapPicture(4, 2);
        image->SetImage(&picture);
        const QString path = dir + QStringLiteral("/now.kvo");
        src->SaveDocument(path);
        const auto file = HeaderAndRecords(ReadFile(path));
        const DocumentHeader& header = file.first;
        const std::vector<ObjectRecord>& records = file.second;
        ASSERT_EQ(records.size(), 4u);

        for (const OpenedAs& how : ReadingWindows()) {
            SCOPED_TRACE(testing::Message() << "read " << how);
            doc.nextPaper = Id(d.paper);
            TChildFrame* f = OpenInArea(how, path, [&](TChildFrame* g) { g->LoadDocument(path); });
            const std::vector<CDesignObject*> objects = f->Objects();
            ASSERT_EQ(objects.size(), records.size());
            for (size_t i = 0; i < objects.size(); ++i)
                ExpectWithinAPixel(*objects[i], ScaledByTheHalfHeights(header, records[i], *f));
        }
        doc.nextFullPage = false;
    }
}

// A file of window pixels (written before places on the paper were stored) opens as it did: in a
// window of the size it was written from the objects take its pixels, in any other within a
// pixel of them scaled by the half-heights; and each object's place on the paper comes from the
// file, the same in every window.
TEST_F(DocumentFileTest, FilesOfWindowPixelsOpenAsBefore)
{
    const QString fixture = testsupport::fixture(QStringLiteral("documents/latin-1252.kvo"));
    const auto file = HeaderAndRecords(ReadFile(fixture));
    const DocumentHeader& header = file.first;
    const std::vector<ObjectRecord>& records = file.second;
    ASSERT_EQ(header.HalfHeight, 190);
    ASSERT_EQ(header.PaperCentre, TPoint(200, 200));
    std::vector<TPaperBox> first;
    for (const OpenedAs& how : ReadingWindows()) {
        SCOPED_TRACE(testing::Message() << "read " << how);
        doc.nextPaper = Id(1);
        TChildFrame* f = OpenInArea(how, fixture, [&](TChildFrame* g) {
            g->LoadDocument(fixture);
            if (g->ClientWidth() != 400 || g->ClientHeight() != 400)
                return;
            // Where it was written: its pixels.
            const std::vector<CDesignObject*> objects = g->Objects();
            ASSERT_EQ(objects.size(), records.size());
            for (size_t i = 0; i < objects.size(); ++i) {
                const CDesignObject& o = *objects[i];
                EXPECT_EQ(o.Left(), records[i].Left) << o.Name().toStdString();
                EXPECT_EQ(o.Top(), records[i].Top) << o.Name().toStdString();
                if (!qobject_cast<const CLabel*>(&o)) {
                    EXPECT_EQ(o.Width(), records[i].Width) << o.Name().toStdString();
                    EXPECT_EQ(o.Height(), records[i].Height) << o.Name().toStdString();
                }
            }
        });
        const std::vector<CDesignObject*> objects = f->Objects();
        ASSERT_EQ(objects.size(), records.size());
        for (size_t i = 0; i < objects.size(); ++i) {
            const CDesignObject& o = *objects[i];
            ExpectWithinAPixel(o, ScaledByTheHalfHeights(header, records[i], *f));
            ASSERT_TRUE(o.HasPaperBox());
            TPaperBox b = o.PaperBox();
            if (qobject_cast<const CLabel*>(&o))
                b.Width = b.Height = 0;
            if (first.size() < objects.size()) {
                first.push_back(b);
                continue;
            }
            EXPECT_EQ(b.Left, first[i].Left) << o.Name().toStdString();
            EXPECT_EQ(b.Top, first[i].Top) << o.Name().toStdString();
            EXPECT_EQ(b.Width, first[i].Width) << o.Name().toStdString();
            EXPECT_EQ(b.Height, first[i].Height) << o.Name().toStdString();
        }
    }
}

TEST_F(DocumentFileTest, EmptyDocumentAsksBeforeSavingAndReopensEmpty)
{
    TChildFrame* f = Open(1);
    const QString path = dir + QStringLiteral("/empty.kvo");
    saveAsPath = path;

    answers = {IDYES};  // stop the saving job
    f->QuerySaveDocument();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, LoadLangStr(NothingToSaveString));
    EXPECT_EQ(calls[0].caption, QStringLiteral("Edit1"));
    EXPECT_EQ(calls[0].flags & MB_TYPEMASK, MB_YESNO);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(dialogRuns, 0);

    answers = {IDNO};
    f->QuerySaveDocument();
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_EQ(f->Caption(), path);
    const QByteArray bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 48);
    EXPECT_EQ(bytes.mid(6, 2), Bytes({0, 0}));

    TChildFrame* g = Load(path);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(g->ObjectCount(), 0);
    EXPECT_FALSE(g->isHidden());

    // A titled document is saved where it is, without the dialog.
    AddShape<CRectangle>(f, QStringLiteral("CRect_1"), 10, 10, 20, 20);
    f->QuerySaveDocument();
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_EQ(ReadFile(path).size(), 48 + 40 + 12);
}

TEST_F(DocumentFileTest, SaveAsWritesTheChosenFileAndCancelChangesNothing)
{
    TChildFrame* f = Open(1);
    AddShape<CEllipse>(f, QStringLiteral("CElips_1"), 10, 10, 20, 20);
    f->SetModified(true);
    f->SaveDocumentAs();   // cancelled
    EXPECT_EQ(f->Caption(), QStringLiteral("Edit1"));
    EXPECT_TRUE(f->Modified);
    EXPECT_TRUE(doc.recent.isEmpty());

    saveAsPath = dir + QStringLiteral("/other.kvo");
    f->SaveDocumentAs();
    EXPECT_EQ(f->Caption(), saveAsPath);
    EXPECT_FALSE(f->Modified);
    EXPECT_EQ(doc.recent, QStringList{saveAsPath});
    EXPECT_EQ(ReadFile(saveAsPath), EncodeDocument(*f, false));
}

struct CloseCase {
    const char* name;
    bool modified;
    int answer;          // to "Save current job to file?"
    bool titled;         // the caption names an existing file
    bool saveAsOk;       // the save dialog of an untitled window
    bool broken;         // the document cannot be written
    bool canClose;
    bool written;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class DocumentClose : public DocumentFileTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(DocumentClose, WindowClosesOnlyWhenTheAnswerLeavesNothingUnsaved)
{
    const CloseCase& c = GetParam();
    TChildFrame* f = Open(1);
    AddShape<CRectangle>(f, QStringLiteral("CRect_1"), 10, 10, 20, 20);
    const QString path = dir + QStringLiteral("/job.kvo");
    const QByteArray original("original contents");
    if (c.titled) {
        WriteFile(QStringLiteral("job.kvo"), original);
        f->SetCaption(path);
    }
    if (c.saveAsOk)
        saveAsPath = path;
    if (c.broken) {
        auto* image = AddShape<CImage>(f, QStringLiteral("CImage_1"), 0, 0, 10, 10);
        TPicture p;
        p.SetGraphic(std::make_unique<TBrokenSketch>());
        image->SetImage(&p);
    }
    f->SetModified(c.modified);
    answers = {c.answer};
    calls.clear();
    const QString captionBefore = f->Caption();

    bool canClose = !c.canClose;
    f->FormCloseQuery(f, canClose);
    EXPECT_EQ(canClose, c.canClose);
    if (c.modified) {
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].text, LoadLangStr(SaveJobQuestionString));
        EXPECT_EQ(calls[0].caption, captionBefore);
        EXPECT_EQ(calls[0].flags & MB_TYPEMASK, MB_YESNOCANCEL);
    } else {
        EXPECT_TRUE(calls.empty());
    }
    if (c.written) {
        EXPECT_EQ(ReadFile(path), EncodeDocument(*f, false));
        EXPECT_FALSE(f->Modified);
    } else if (c.titled) {
        EXPECT_EQ(ReadFile(path), original);   // a failed save leaves the file alone
    } else {
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    if (c.broken) {
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].kind, MessageBoxCall::Exception);
        EXPECT_TRUE(calls[1].text.contains(QStringLiteral("cannot be drawn"))) << calls[1].text.toStdString();
        EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("job.kvo")});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DocumentClose,
    testing::Values(CloseCase{"Unmodified", false, IDYES, true, false, false, true, false},
                    CloseCase{"Cancel", true, IDCANCEL, true, false, false, false, false},
                    CloseCase{"No", true, IDNO, true, false, false, true, false},
                    CloseCase{"YesTitled", true, IDYES, true, false, false, true, true},
                    CloseCase{"YesUntitledSaveAsCancelled", true, IDYES, false, false, false, false, false},
                    CloseCase{"YesUntitledSaveAsChosen", true, IDYES, false, true, false, true, true},
                    CloseCase{"YesSaveFails", true, IDYES, true, false, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentFileTest, UnknownPaperTakesTheFirstOneOpensTheDialogAndMarksTheDocument)
{
    TGUID unknown = Id(9);
    const QString path = WriteFile(QStringLiteral("lost.kvo"), Header(1, 190, unknown) + Record(okRectangle, QStringLiteral("CRect_1")) + Shape());
    TChildFrame* f = Load(path, 2);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].text, LoadLangStr(UnknownPaperString));
    EXPECT_EQ(doc.paperDialogRuns, 1);
    EXPECT_EQ(doc.dialogOwner, f);
    EXPECT_EQ(f->Paper->ID, unknown);
    EXPECT_EQ(f->Paper->Name, QStringLiteral("Disc 1"));  // the first of the catalogue
    EXPECT_TRUE(f->Modified);
    EXPECT_EQ(f->ObjectCount(), 1);
}

TEST_F(DocumentFileTest, NamesAreReadFromTheirFieldAndMadeUnique)
{
    // Record names: a full 20-byte field without NUL, and the same name twice.
    QByteArray twenty = Record(okRectangle, QString());
    twenty.replace(20, 20, QByteArray("ABCDEFGHIJKLMNOPQRST"));
    const QByteArray body = Header(3) + twenty + Shape() + Record(okEllipse, QStringLiteral("CElips_1")) + Shape() +
                            Record(okEllipse, QStringLiteral("CElips_1")) + Shape();
    TChildFrame* f = Load(WriteFile(QStringLiteral("names.kvo"), body));
    EXPECT_TRUE(calls.empty());
    const std::vector<CDesignObject*> objects = f->Objects();
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]->Name(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(objects[1]->Name(), QStringLiteral("CElips_1"));
    EXPECT_NE(objects[2]->Name(), QStringLiteral("CElips_1"));
    EXPECT_TRUE(objects[2]->Name().startsWith(QStringLiteral("CElips_")));
}

// Pins the run's code page for one test.
class CodePage {
public:
    explicit CodePage(int cp) { SetAnsiCodePage(cp); }
    ~CodePage() { SetAnsiCodePage(0); }
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;
};

// A record name the code page cannot spell (a lead byte without its second byte) would be saved
// as another name: the object gets a new one. A name the page spells stays.
TEST_F(DocumentFileTest, NamesTheCodePageCannotSpellAreReplaced)
{
    const CodePage japanese(932);
    QByteArray broken = Record(okRectangle, QString());
    broken.replace(20, 7, QByteArray("CRect\x82\0", 7));
    const QString spelt = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC");
    const QByteArray body = Header(2) + broken + Shape() + Record(okEllipse, spelt) + Shape();
    TChildFrame* f = Load(WriteFile(QStringLiteral("names-932.kvo"), body));
    const std::vector<CDesignObject*> objects = f->Objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_TRUE(objects[0]->Name().startsWith(QStringLiteral("CRect_"))) << objects[0]->Name().toStdString();
    EXPECT_TRUE(FitsAnsiCodePage(objects[0]->Name()));
    EXPECT_EQ(objects[1]->Name(), spelt);
}

// Label texts and font names in any alphabet come back from a save and reopen as they were,
// whatever the run's code page.
TEST_F(DocumentFileTest, TextsInEveryAlphabetSurviveSaveAndReopen)
{
    struct Case {
        int codePage;
        const char* text; // UTF-8
        const char* font;
    };
    const Case cases[] = {
        {1252, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80", "DejaVu Sans"},
        {1252, "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE6\xAD\x8C",
         "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"},
        {1252,
         "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xC2\xB7 \xC4\x84\xC4\x8C\xC4\x98",
         "Arial"},
        {1252, "Side A\r\nTrack \xF0\x9F\x8E\xB5", "Times New Roman"},
        {1251,
         "Stra\xC3\x9F"
         "e",
         "Times New Roman"},
        {1251, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 Caf\xC3\xA9", "\xC3\x89l\xC3\xA9gante"},
        {932, "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE6\xAD\x8C \xC3\xA9",
         "\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.text);
        const CodePage page(c.codePage);
        const QString text = QString::fromUtf8(c.text);
        const QString font = QString::fromUtf8(c.font);
        TChildFrame* f = Open(1);
        CLabel* label = AddLabel(f, QStringLiteral("CLabel_114_7_9"), text, 150, 170);
        label->Canvas.Font.Name = font;
        const QString path = dir + QStringLiteral("/alphabet-%1.kvo").arg(++n);
        f->SaveDocument(path);
        TChildFrame* back = Load(path);
        EXPECT_TRUE(calls.empty());
        ASSERT_EQ(back->ObjectCount(), 1);
        const auto* read = qobject_cast<const CLabel*>(back->Objects()[0]);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Text, text);
        ASSERT_NE(read->Font, nullptr);
        EXPECT_EQ(read->Font->Name, font);
    }
}

// The bytes of a document file but for where its objects lie: the header's centre and
// half-height and the geometry of the records and streams left out.
QByteArray WithoutPlaces(QByteArray file)
{
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    TDocumentReader reader(buffer);
    DocumentHeader header;
    if (!reader.ReadHeader(header))
        return {};
    header.HalfHeight = 0;
    header.PaperCentre = TPoint();
    QByteArray out = header.Encode();
    for (int i = 0; i < header.Count; ++i) {
        TDocumentReader::Object o = reader.ReadObject();
        o.Record.Left = o.Record.Top = o.Record.Width = o.Record.Height = 0;
        out += o.Record.Encode();
        if (o.Record.Kind == okLabel || o.Record.Kind == okImage) {
            std::erase_if(o.Component.Properties, [](const TStreamProperty& p) {
                return p.Name == "Left" || p.Name == "Top" || p.Name == "Width" || p.Name == "Height";
            });
            out += WriteComponentStream(o.Component);
        } else {
            out += o.Shape.Encode();
        }
    }
    return buffer.atEnd() ? out : QByteArray();
}

// A document whose texts all fit the code page is written byte for byte as it was before texts
// beyond the code page were kept (the fixture was written then), but for where its objects lie,
// which files now hold as places on the paper.
TEST_F(DocumentFileTest, DocumentThatFitsTheCodePageIsWrittenAsBefore)
{
    const CodePage western(1252);
    TChildFrame* f = Open(1);
    f->OutlineColor = clNavy;
    f->CoreColor = 0x00F0F8FF;
    CLabel* title = AddLabel(f, QStringLiteral("CLabel_114_7_9"),
                             QString::fromUtf8("Caf\xC3\xA9 Stra\xC3\x9F"
                                               "e\r\n\xC3\x86"
                                               "ble \xE2\x80\x93 10 \xE2\x82\xAC"),
                             0, 0);
    title->FontSize = 14;
    title->Canvas.Font.Name = QStringLiteral("Times New Roman");
    title->Canvas.Font.Style = fsBold;
    title->Canvas.Font.Color = clMaroon;
    title->SetSize(100, 100);
    title->SetBounds(120, 150, 140, 40);
    CLabel* side =
        AddLabel(f, QStringLiteral("CLabel_214_7_9"), QString::fromUtf8("Se\xC3\xB1or \xC3\xB8"), 0, 0);
    side->Angle = 90;
    side->Canvas.Font.Name = QStringLiteral("Arial");
    side->SetSize(100, 100);
    side->SetBounds(260, 120, 20, 90);
    auto* image = AddShape<CImage>(f, QStringLiteral("CImage_314_7_9"), 140, 220, 60, 30);
    const TPicture picture = BitmapPicture(6, 3);
    image->SetImage(&picture);
    auto* rect = AddShape<CRectangle>(f, QStringLiteral("CRect_414_7_9"), 100, 100, 50, 20);
    rect->LineWidth = 3;
    rect->LineColor = clRed;
    AddShape<CEllipse>(f, QStringLiteral("CElips_514_7_9"), 210, 240, 30, 30);
    const QString path = dir + QStringLiteral("/latin.kvo");
    f->SaveDocument(path);
    const QByteArray fixture = ReadFile(testsupport::fixture(QStringLiteral("documents/latin-1252.kvo")));
    ASSERT_FALSE(WithoutPlaces(fixture).isEmpty());
    EXPECT_EQ(WithoutPlaces(ReadFile(path)).toHex(' ').toStdString(), WithoutPlaces(fixture).toHex(' ').toStdString());
}

// ---- damaged files ----

enum class Outcome { Closed, Untitled, Loaded };

struct DamageCase {
    const char* name;
    QByteArray bytes;
    Outcome outcome;
    int objects;          // left in the window
    int message;          // numbered string shown, or 0 for a shown exception
    const char* error;    // part of the exception's text
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedDocument : public DocumentFileTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedDocument, GivesItsMessageAndKeepsTheFileSafe)
{
    const DamageCase& c = GetParam();
    const QString path = WriteFile(QStringLiteral("damaged.kvo"), c.bytes);
    TRegIniFile(ProductKey())
        .WriteString(BasicInfo(), QStringLiteral("LastDir"), QStringLiteral("/elsewhere"));
    TChildFrame* f = Load(path);

    EXPECT_EQ(f->ObjectCount(), c.objects);
    if (c.outcome == Outcome::Loaded) {
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(f->Caption(), path);
        return;
    }
    ASSERT_EQ(calls.size(), 1u);
    // The file is named on the first line.
    EXPECT_EQ(calls[0].text.section(QLatin1Char('\n'), 0, 0), QDir::toNativeSeparators(path)) << calls[0].text.toStdString();
    if (c.outcome == Outcome::Untitled) {
        // What could be read is offered in an untitled window, and the box says so, after the
        // reader's reason where it has one to tell.
        EXPECT_EQ(calls[0].kind, MessageBoxCall::Dialog);
        EXPECT_EQ(calls[0].dlgType, mtWarning);
        EXPECT_TRUE(calls[0].text.endsWith(
            QLatin1Char('\n') + LoadLangStr(PartlyReadDocumentString).arg(QStringLiteral("Edit7"))))
            << calls[0].text.toStdString();
        if (c.error) {
            EXPECT_TRUE(calls[0].text.contains(QLatin1String(c.error))) << calls[0].text.toStdString();
        }
    } else if (c.message) {
        EXPECT_EQ(calls[0].text.section(QLatin1Char('\n'), 1), LoadLangStr(c.message));
        EXPECT_EQ(calls[0].kind, MessageBoxCall::Dialog);
        EXPECT_EQ(calls[0].dlgType, mtInformation);
    } else {
        EXPECT_EQ(calls[0].kind, MessageBoxCall::Exception);
        EXPECT_TRUE(calls[0].text.contains(QLatin1String(c.error))) << calls[0].text.toStdString();
    }
    // The next File, Open starts where the user was looking, whatever the file held.
    EXPECT_EQ(LastDir(), QFileInfo(path).absolutePath());
    if (c.outcome == Outcome::Closed) {
        EXPECT_TRUE(f->isHidden());
        EXPECT_NE(f->Caption(), path);
    } else {
        // Marked as changed: closing asks before the part that was read is lost.
        EXPECT_FALSE(f->isHidden());
        EXPECT_EQ(f->Caption(), QStringLiteral("Edit7"));
        EXPECT_TRUE(f->Modified);
    }
    EXPECT_TRUE(doc.recent.isEmpty());
    // Closing adds no unreadable file to the recent files.
    bool freeWindow = false;
    f->FormClose(f, freeWindow);
    EXPECT_TRUE(doc.recent.isEmpty());
    EXPECT_EQ(ReadFile(path), c.bytes);
}

QByteArray WithPageMode(QByteArray header, int32_t mode)
{
    header.replace(44, 4, LE32(uint32_t(mode)));
    return header;
}

QByteArray RectBytes()
{
    return Record(okRectangle, QStringLiteral("CRect_1")) + Shape();
}

std::vector<DamageCase> DamageCases()
{
    return {
        DamageCase{"Empty", QByteArray(), Outcome::Closed, 0, 761, nullptr},
        DamageCase{"BadMagic", QByteArray("KVO_1\0", 6) + Header(1).mid(6) + RectBytes(), Outcome::Closed, 0, 761, nullptr},
        DamageCase{"MagicWithoutNul", QByteArray("KVO_2X", 6) + Header(1).mid(6) + RectBytes(), Outcome::Closed, 0, 761, nullptr},
        DamageCase{"ZeroHalfHeight", Header(1, 0) + RectBytes(), Outcome::Closed, 0, 761, nullptr},
        DamageCase{"NegativeHalfHeight", Header(1, -190) + RectBytes(), Outcome::Closed, 0, 761, nullptr},
        DamageCase{"PageModeTwo", WithPageMode(Header(1), 2) + RectBytes(), Outcome::Closed, 0, 761, nullptr},
        DamageCase{"NegativePageMode", WithPageMode(Header(1), -1) + RectBytes(), Outcome::Closed, 0, 761, nullptr},
        DamageCase{"TruncatedHeader", Header(1).left(30), Outcome::Closed, 0, 0, "Stream read error"},
        DamageCase{"TruncatedRecord", Header(2) + RectBytes() + RectBytes().left(25), Outcome::Untitled, 1, 0, "Stream read error"},
        DamageCase{"TruncatedShapeData", Header(1) + RectBytes().left(45), Outcome::Closed, 0, 0, "Stream read error"},
        DamageCase{"HugeCount", Header(0xFFFF) + RectBytes(), Outcome::Untitled, 1, 0, "Stream read error"},
        DamageCase{"UnknownKind", Header(3) + RectBytes() + Record(7, QStringLiteral("X")) + RectBytes(), Outcome::Untitled, 1, 761, nullptr},
        DamageCase{"NegativeKind", Header(1) + Record(-1, QStringLiteral("X")) + Shape(), Outcome::Closed, 0, 761, nullptr},
        DamageCase{"UnknownClass", Header(2) + RectBytes() + Record(okLabel, QStringLiteral("X")) + Stream("TButton"),
                   Outcome::Untitled, 1, 0, "Class TButton not found"},
        DamageCase{"ClassOfAnotherKind", Header(1) + Record(okImage, QStringLiteral("X")) + Stream("CLabel"),
                   Outcome::Closed, 0, 0, "Invalid stream format"},
        DamageCase{"TruncatedStream", Header(1) + Record(okLabel, QStringLiteral("X")) + Stream("CLabel").left(9),
                   Outcome::Closed, 0, 0, "Stream read error"},
        DamageCase{"NoStreamSignature", Header(1) + Record(okLabel, QStringLiteral("X")) + QByteArray("TPF1\x06" "CLabel"),
                   Outcome::Closed, 0, 0, "does not start with TPF0"},
        DamageCase{"UnknownProperty", Header(1) + Record(okLabel, QStringLiteral("X")) +
                                          Stream("CLabel", {{"Colour", TPropertyValue::Integer(5)}}),
                   Outcome::Closed, 0, 0, "Property Colour does not exist"},
        DamageCase{"WrongValueKind", Header(1) + Record(okLabel, QStringLiteral("X")) +
                                         Stream("CLabel", {{"FontSize", TPropertyValue::String(QStringLiteral("ten"))}}),
                   Outcome::Closed, 0, 0, "Error reading CLabel.FontSize: Invalid property value"},
        DamageCase{"UnknownGraphicClass", Header(1) + Record(okImage, QStringLiteral("X")) +
                                              Stream("CImage", {{"Image.Data", TPropertyValue::Binary(Str("TMetafile") + LE32(0))}}),
                   Outcome::Closed, 0, 0, "TMetafile"},
        DamageCase{"BrokenBitmap", Header(1) + Record(okImage, QStringLiteral("X")) +
                                       Stream("CImage", {{"Image.Data", TPropertyValue::Binary(Str("TBitmap") + LE32(6) + "BMxxxx")}}),
                   Outcome::Closed, 0, 0, ""},
        DamageCase{"HugeGeometry", Header(1) + Record(okRectangle, QStringLiteral("X"), std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                                                      std::numeric_limits<int32_t>::min()) + Shape(),
                   Outcome::Loaded, 1, 0, nullptr},
        // A count that does not cover the file: what it counts is read, and the window no longer
        // names the file, so that Save cannot throw the rest away.
        DamageCase{"TrailingBytes", Header(1) + RectBytes() + QByteArray(100, 'z'), Outcome::Untitled, 1, 761, nullptr},
        DamageCase{"CountTooSmall", Header(2) + RectBytes() + RectBytes() + RectBytes() + RectBytes(), Outcome::Untitled, 2, 761, nullptr},
        DamageCase{"CountZeroWithObjects", Header(0) + RectBytes(), Outcome::Closed, 0, 761, nullptr},
        // A property's text whose length is negative, and a value of a kind no stream has.
        DamageCase{"NegativeStreamLength", Header(1) + Record(okLabel, QStringLiteral("X")) +
                                               QByteArray("TPF0\x06" "CLabel\x01X\x04Text\x0C") + LE32(0xFFFFFFFF),
                   Outcome::Closed, 0, 0, "negative length -1"},
        DamageCase{"UnknownValueKind", Header(1) + Record(okLabel, QStringLiteral("X")) +
                                           QByteArray("TPF0\x06" "CLabel\x01X\x04Text\xC8"),
                   Outcome::Closed, 0, 0, "unknown value kind 200"}};
}

// The damaged files whose reader raises an error of its own.
std::vector<DamageCase> RaisingCases()
{
    std::vector<DamageCase> cases;
    for (const DamageCase& c : DamageCases())
        if (c.outcome != Outcome::Loaded && c.message == 0 && c.error)
            cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedDocument, testing::ValuesIn(DamageCases()),
    [](const auto& info) { return std::string(info.param.name); });

// The error a damaged file raises reads in the interface language: every line of it changes,
// and none keeps the English wording of a numbered string (its names and numbers may stay).
class DamagedDocumentInGerman : public DamagedDocument {};

TEST_P(DamagedDocumentInGerman, ErrorReadsInTheInterfaceLanguage)
{
    const DamageCase& c = GetParam();
    const QString path = WriteFile(QStringLiteral("damaged.kvo"), c.bytes);
    Load(path);
    ASSERT_EQ(calls.size(), 1u);
    const QString english = calls[0].text;
    calls.clear();
    testsupport::GermanLanguage german;
    ASSERT_TRUE(german.Loaded());
    Load(path);
    ASSERT_EQ(calls.size(), 1u);
    const QString shown = calls[0].text;
    const QStringList englishLines = english.split(QLatin1Char('\n'));
    const QStringList shownLines = shown.split(QLatin1Char('\n'));
    ASSERT_EQ(shownLines.size(), englishLines.size()) << shown.toStdString();
    EXPECT_EQ(shownLines.front(), englishLines.front());   // the file's name
    for (qsizetype i = 1; i < shownLines.size(); ++i)
        EXPECT_NE(shownLines[i], englishLines[i]) << shown.toStdString();
    static const QRegularExpression place(QStringLiteral("%[0-9sdcx]"));
    for (unsigned id : BuiltinStringIds()) {
        for (const QString& piece : BuiltinString(id).split(place)) {
            const QString words = piece.trimmed();
            if (words.contains(QLatin1Char(' ')) && words.size() >= 8 && english.contains(words)) {
                EXPECT_FALSE(shown.contains(words)) << "'" << words.toStdString() << "' in " << shown.toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedDocumentInGerman, testing::ValuesIn(RaisingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentFileTest, HugeGeometryStaysWithinWhatAWindowCanShow)
{
    // Window pixels from a tiny half-height; places on the paper of a file in hundredths of a
    // tenth on this paper (its centre and half-height are 60060 at 96 pixels per inch); centres
    // and half-heights at the ends of their range.
    const auto header = [](int32_t halfHeight, TPoint centre) {
        DocumentHeader h;
        h.Count = 1;
        h.HalfHeight = halfHeight;
        h.PaperCentre = centre;
        h.PaperID = Id(1);
        return h.Encode();
    };
    ASSERT_EQ(Screen->PixelsPerInch, 96);
    const struct {
        const char* what;
        QByteArray head;
    } headers[] = {
        {"tiny half-height", Header(1, 1)},
        {"places on the paper", header(60060, TPoint(60060, 60060))},
        {"largest numbers", header(INT32_MAX, TPoint(INT32_MAX, INT32_MAX))},
        {"smallest centre", header(1, TPoint(INT32_MIN, INT32_MIN))},
        {"centre at the corner", header(INT32_MAX, TPoint(0, 0))},
    };
    const struct {
        int32_t left, top, width, height;
    } records[] = {
        {-2000000000, 2000000000, 2000000000, -5},
        {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MAX, INT32_MIN, 0},
    };
    for (const auto& h : headers) {
        for (const auto& r : records) {
            SCOPED_TRACE(testing::Message() << h.what << ", record " << r.left << " " << r.top << " " << r.width
                                            << " " << r.height);
            const QString path = WriteFile(QStringLiteral("huge.kvo"),
                                           h.head + Record(okRectangle, QStringLiteral("X"), r.left, r.top, r.width,
                                                           r.height) + Shape());
            TChildFrame* f = Load(path);
            ASSERT_EQ(f->ObjectCount(), 1);
            CDesignObject* o = f->Objects().front();
            EXPECT_LE(std::abs(o->Left()), 1 << 20);
            EXPECT_LE(std::abs(o->Top()), 1 << 20);
            EXPECT_LE(o->Width(), 32767);
            EXPECT_LE(o->Height(), 32767);
            EXPECT_GE(o->Width(), 0);
            EXPECT_GE(o->Height(), 0);
            if (r.height <= 0) {
                EXPECT_EQ(o->Height(), 0);
            }
            // What was read is written again, and reads back to the same pixels.
            const QRect placed = o->geometry();
            f->SaveDocument(path);
            TChildFrame* g = Load(path);
            ASSERT_EQ(g->ObjectCount(), 1);
            EXPECT_EQ(g->Objects().front()->geometry(), placed);
        }
    }
}

// A document that could not be opened at all leaves no window behind.
TEST_F(DocumentFileTest, MissingFileIsReportedAndItsWindowCloses)
{
    TChildFrame* f = Load(dir + QStringLiteral("/gone.kvo"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, MessageBoxCall::Exception);
    EXPECT_TRUE(calls[0].text.contains(QStringLiteral("Cannot open file"))) << calls[0].text.toStdString();
    EXPECT_TRUE(f->isHidden());

    // A folder is no document either, and is never waited on.
    TChildFrame* g = Load(dir);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].text.contains(QStringLiteral("Cannot open file")));
    EXPECT_TRUE(g->isHidden());
}

TEST_F(DocumentFileTest, ReaderStopsAtTheBytesThatArePresent)
{
    // The reader asks the device for no more than the format says is next.
    QByteArray bytes = Header(2) + RectBytes() + Record(okLabel, QStringLiteral("L")) + Stream("CLabel") + QByteArray("tail");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TDocumentReader reader(buffer);
    DocumentHeader header;
    ASSERT_TRUE(reader.ReadHeader(header));
    EXPECT_EQ(header.Count, 2);
    EXPECT_EQ(reader.ReadObject().Record.Kind, okRectangle);
    const TDocumentReader::Object label = reader.ReadObject();
    EXPECT_EQ(label.Component.ClassName, QByteArray("CLabel"));
    EXPECT_EQ(buffer.read(4), QByteArray("tail"));
}

// ---- saving where the file is not a plain file in a plain folder ----

// Saving keeps the links the document is reached through and overwrites a writable document in a
// folder that takes no new file; the document reads back whole each time.
TEST_F(DocumentFileTest, SaveKeepsLinksAndWritesIntoFoldersThatTakeNoNewFile)
{
    TChildFrame* f = Open(1);
    AddShape<CRectangle>(f, QStringLiteral("CRect_1"), 10, 10, 20, 20);
    const QString real = dir + QStringLiteral("/real.kvo");
    f->SaveDocument(real);
    const QString symbolic = dir + QStringLiteral("/symbolic.kvo");
    const QString hard = dir + QStringLiteral("/hard.kvo");
    ASSERT_EQ(::symlink("real.kvo", QFile::encodeName(symbolic).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(hard).constData()), 0);

    int objects = 1;
    for (const QString& through : {symbolic, hard}) {
        SCOPED_TRACE(through.toStdString());
        AddShape<CEllipse>(f, QStringLiteral("CElips_%1").arg(++objects), 30, 30, 20, 20);
        f->SetCaption(through);
        f->SetModified(true);
        calls.clear();
        f->QuerySaveDocument();
        EXPECT_TRUE(calls.empty());
        EXPECT_FALSE(f->Modified);
        EXPECT_TRUE(QFileInfo(symbolic).isSymLink());
        EXPECT_EQ(QFileInfo(real).size(), 48 + objects * 52);
        EXPECT_EQ(ReadFile(hard), ReadFile(real));
        EXPECT_EQ(Load(through)->ObjectCount(), objects);
    }

    const QString locked = testsupport::freshDir(QStringLiteral("docfile-locked"));
    const QString inLocked = locked + QStringLiteral("/doc.kvo");
    f->SaveDocument(inLocked);
    testsupport::FolderLock lock(locked);
    if (!lock.Ok())
        GTEST_SKIP() << "no way to lock a folder here";
    AddShape<CEllipse>(f, QStringLiteral("CElips_%1").arg(++objects), 40, 40, 20, 20);
    f->SaveDocument(inLocked);
    EXPECT_EQ(Load(inLocked)->ObjectCount(), objects);
    // A new document cannot be made there: the failure names it and nothing is left behind.
    try {
        f->SaveDocument(locked + QStringLiteral("/new.kvo"));
        ADD_FAILURE() << "saved into a locked folder";
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(locked + QStringLiteral("/new.kvo"))) << e.what();
    }
    EXPECT_EQ(QDir(locked).entryList(QDir::Files), QStringList{QStringLiteral("doc.kvo")});
}

// A document goes to its file an object at a time and a picture a row at a time, never held
// whole: Save and Copy write what the document's bytes are, and no piece is a large picture's.
TEST_F(DocumentFileTest, ADocumentGoesToItsFileAPieceAtATime)
{
    TChildFrame* f = Open(1);
    AddShape<CRectangle>(f, QStringLiteral("CRect_1"), 10, 10, 20, 20);
    const TPicture picture = BitmapPicture(1500, 400);
    for (int i = 0; i < 3; ++i) {
        auto* image = AddShape<CImage>(f, QStringLiteral("CImage_%1").arg(i + 2), 30 + i, 30, 60, 40);
        image->SetImage(&picture);
    }
    AddLabel(f, QStringLiteral("CLabel_5"), QStringLiteral("Track 1"), 5, 5);
    testsupport::PieceSink pieces;
    int written = 0;
    WriteDocument(pieces, *f, false, &written);
    EXPECT_EQ(written, 5);
    ASSERT_GT(pieces.bytes.size(), 3 * 1500 * 400 * 3);
    EXPECT_EQ(pieces.bytes, EncodeDocument(*f, false));
    EXPECT_LE(pieces.largest, size_t(64 * 1024));

    const QString path = dir + QStringLiteral("/pieces.kvo");
    f->SaveDocument(path);
    EXPECT_EQ(ReadFile(path), pieces.bytes);
    EXPECT_EQ(Load(path)->ObjectCount(), 5);

    f->SelectAll();
    f->CopySelection();
    EXPECT_EQ(ReadFile(TransferFileName(f->Caption())), EncodeDocument(*f, true));
}

// A save in place (the document has a second hard link) cut short halfway leaves the file
// damaged and its earlier contents kept. Opening it asks, naming the copy: No opens the file as it
// stands and keeps the copy, Yes puts the earlier document back (keeping what the file held) and
// opens it. A whole document over it (the user's own cp of another version) is never asked about.
TEST_F(DocumentFileTest, OpeningADocumentASaveLeftDamagedOffersItsEarlierContents)
{
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir + QStringLiteral("/state")));
    TChildFrame* f = Open(1);
    AddShape<CRectangle>(f, QStringLiteral("CRect_1"), 10, 10, 20, 20);
    auto* image = AddShape<CImage>(f, QStringLiteral("CImage_2"), 30, 30, 60, 40);
    const TPicture picture = BitmapPicture(700, 500);
    image->SetImage(&picture);
    const QString path = dir + QStringLiteral("/doc.kvo");
    const QString hard = dir + QStringLiteral("/hard.kvo");
    f->SaveDocument(path);
    const QByteArray earlier = ReadFile(path);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(hard).constData()), 0);

    // The shorter document's save stops halfway, as a kill would stop it.
    delete image;
    SetFileWriteStepHook([](const char* step) {
        if (std::strcmp(step, "in-place-half-written") == 0)
            throw std::runtime_error("stopped");
    });
    EXPECT_THROW(f->SaveDocument(path), std::runtime_error);
    SetFileWriteStepHook(nullptr);
    const QByteArray damaged = ReadFile(path);
    ASSERT_NE(damaged, earlier);
    const QStringList copies = QDir(KeptCopiesFolder()).entryList(QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    const QString copy = KeptCopiesFolder() + QLatin1Char('/') + copies[0];
    const QString question = path + QLatin1Char('\n') + LoadLangStr(KeptCopyQuestionString).arg(copy);

    answers = {IDNO};
    Load(path);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].text, question);
    EXPECT_EQ(calls[0].flags & 0xF, unsigned(MB_YESNO));
    EXPECT_EQ(ReadFile(path), damaged);
    // The copy is a document of its own: it opens as one, and asks nothing.
    TChildFrame* opened = Load(copy);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(opened->ObjectCount(), 2);

    answers = {IDYES};
    TChildFrame* back = Load(path);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, question);
    EXPECT_EQ(back->ObjectCount(), 2);
    EXPECT_EQ(back->Caption(), path);
    EXPECT_FALSE(back->Modified);
    EXPECT_EQ(ReadFile(path), earlier);
    EXPECT_EQ(ReadFile(hard), earlier);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("doc.kvo"), QStringLiteral("hard.kvo")}));
    // What the file held is kept in its turn.
    const QStringList kept = QDir(KeptCopiesFolder()).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(ReadFile(KeptCopiesFolder() + QLatin1Char('/') + kept[0]), damaged);

    // Whole again: the next opening asks nothing.
    Load(path);
    EXPECT_TRUE(calls.empty());
}

// Moving objects changes only numbers of a fixed width: a save in place of a hard-linked
// document that keeps its size, cut short halfway, leaves neither version yet a file whose parts
// each read well. Opening it still knows it is not whole and offers the earlier document, which
// comes back whole.
TEST_F(DocumentFileTest, ASameSizeSaveCutShortIsOfferedBack)
{
    TChildFrame* f = Open(1);
    auto* first = AddShape<CRectangle>(f, QStringLiteral("CRect_1"), 10, 10, 20, 20);
    auto* image = AddShape<CImage>(f, QStringLiteral("CImage_2"), 30, 30, 60, 40);
    const TPicture picture = BitmapPicture(1000, 800);
    image->SetImage(&picture);
    auto* last = AddShape<CEllipse>(f, QStringLiteral("CElips_3"), 50, 50, 20, 20);
    const QString path = dir + QStringLiteral("/doc.kvo");
    f->SaveDocument(path);
    const QByteArray earlier = ReadFile(path);
    ASSERT_GT(earlier.size(), 2 * 1024 * 1024);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir + QStringLiteral("/hard.kvo")).constData()),
              0);
    first->SetBounds(12, 14, 20, 20);
    last->SetBounds(52, 55, 20, 20);
    SetFileWriteStepHook([](const char* step) {
        if (std::strcmp(step, "in-place-half-written") == 0)
            throw std::runtime_error("stopped");
    });
    EXPECT_THROW(f->SaveDocument(path), std::runtime_error);
    SetFileWriteStepHook(nullptr);
    ASSERT_EQ(ReadFile(path).size(), earlier.size());
    ASSERT_NE(ReadFile(path), earlier);

    answers = {IDYES};
    TChildFrame* back = Load(path);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].text.startsWith(path + QLatin1Char('\n'))) << calls[0].text.toStdString();
    EXPECT_EQ(ReadFile(path), earlier);
    EXPECT_EQ(back->ObjectCount(), 3);
}

// A save cut short keeps the earlier document under a name in the interface language. Copies are
// found by their records, never by their words: those named in any language (English ones made
// before among them) are offered at the next opening in another language, and go once their
// document has gone and they are old. A file of the user's that only looks like a copy stays.
TEST_F(DocumentFileTest, KeptCopiesAreNamedInTheLanguageAndFoundWhateverItsWords)
{
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir + QStringLiteral("/state")));
    const int days = 30; // as the main window removes them
    const struct {
        unsigned language;
        const char* file;
    } cases[] = {{0x10009u, "album"}, {0x10007u, "Hülle"}, {0x1000Cu, "pochette"}, {0x1000Au, "carátula"}};
    QStringList paths, copies;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString stem = QString::fromUtf8(c.file);
        const QString path = dir + QLatin1Char('/') + stem + QStringLiteral(".kvo");
        TChildFrame* f = Open(1);
        AddShape<CRectangle>(f, QStringLiteral("CRect_1"), 10, 10, 20, 20);
        auto* image = AddShape<CImage>(f, QStringLiteral("CImage_2"), 30, 30, 60, 40);
        const TPicture picture = BitmapPicture(300, 200);
        image->SetImage(&picture);
        f->SaveDocument(path);
        ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                         QFile::encodeName(path + QStringLiteral(".link")).constData()),
                  0);
        // The shorter document's save stops halfway: the file holds neither.
        delete image;
        const QStringList before = QDir(KeptCopiesFolder()).entryList(QDir::Files);
        {
            testsupport::InterfaceLanguage language(c.language);
            SetFileWriteStepHook([](const char* step) {
                if (std::strcmp(step, "in-place-half-written") == 0)
                    throw std::runtime_error("stopped");
            });
            EXPECT_THROW(f->SaveDocument(path), std::runtime_error);
            SetFileWriteStepHook(nullptr);
            QStringList made = QDir(KeptCopiesFolder()).entryList(QDir::Files);
            for (const QString& name : before)
                made.removeOne(name);
            ASSERT_EQ(made.size(), 1);
            // The language's words around the document's name and the time.
            const QString words = LoadLangStr(KeptCopyNameString);
            const qsizetype when = words.indexOf(QLatin1String("%2"));
            ASSERT_GT(when, 0);
            EXPECT_TRUE(made[0].startsWith(QString(words.left(when)).replace(QLatin1String("%1"), stem)))
                << made[0].toStdString();
            EXPECT_TRUE(made[0].endsWith(words.mid(when + 2) + QStringLiteral(".kvo")))
                << made[0].toStdString();
            copies << KeptCopiesFolder() + QLatin1Char('/') + made[0];
        }
        paths << path;
    }
    EXPECT_TRUE(copies[0].contains(QLatin1String("/album (kept "))) << copies[0].toStdString();
    EXPECT_TRUE(copies[1].contains(QStringLiteral("/Hülle (aufbewahrt "))) << copies[1].toStdString();
    // Files of the user's named as copies are, in the folder of the copies, years old.
    QStringList users;
    for (const char* name : {"x (kept 2024).kvo", "x (aufbewahrt 2024-05-01 10.22.33).kvo"}) {
        users << WriteFile(QStringLiteral("user.kvo"), "mine");
        const QString at = KeptCopiesFolder() + QLatin1Char('/') + QString::fromUtf8(name);
        ASSERT_TRUE(QFile::rename(users.last(), at));
        users.last() = at;
        const struct timespec times[2] = {{1714557753, 0}, {1714557753, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(at).constData(), times, 0), 0);
    }

    // Opened in French, each document offers its own copy, whatever words named it.
    {
        testsupport::InterfaceLanguage french(0x1000Cu);
        for (qsizetype i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i].toStdString());
            EXPECT_EQ(KeptCopiesOf(paths[i]), QStringList{copies[i]});
            answers = {IDNO};
            Load(paths[i]);
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls[0].text,
                      paths[i] + QLatin1Char('\n') + LoadLangStr(KeptCopyQuestionString).arg(copies[i]));
        }
    }
    // While the documents are there, nothing goes; once they have gone, the copies go when old.
    EXPECT_EQ(RemoveOldKeptCopies(0), QStringList());
    for (const QString& path : paths) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".link"));
    }
    EXPECT_EQ(RemoveOldKeptCopies(days), QStringList());
    QStringList removed = RemoveOldKeptCopies(0);
    removed.sort();
    copies.sort();
    EXPECT_EQ(removed, copies);
    for (const QString& user : users) {
        EXPECT_EQ(ReadFile(user), "mine") << user.toStdString();
    }
    EXPECT_EQ(RemoveOldKeptCopies(days), QStringList());
    EXPECT_EQ(ReadFile(users[0]), "mine");
}

// After a save cut short the user puts another version of the document in place with cp (the
// same file, new contents): it is whole, so opening it asks nothing and writes nothing over it.
TEST_F(DocumentFileTest, ADocumentTheUserRestoredIsNeverOverwritten)
{
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir + QStringLiteral("/state")));
    TChildFrame* f = Open(1);
    AddShape<CRectangle>(f, QStringLiteral("CRect_1"), 10, 10, 20, 20);
    const QString path = dir + QStringLiteral("/doc.kvo");
    const QString other = dir + QStringLiteral("/other.kvo");
    f->SaveDocument(other);
    const QByteArray mine = ReadFile(other);
    AddShape<CEllipse>(f, QStringLiteral("CElips_2"), 40, 40, 20, 20);
    f->SaveDocument(path);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                     QFile::encodeName(dir + QStringLiteral("/hard.kvo")).constData()),
              0);
    AddShape<CEllipse>(f, QStringLiteral("CElips_3"), 60, 60, 20, 20);
    SetFileWriteStepHook([](const char* step) {
        if (std::strcmp(step, "in-place-half-written") == 0)
            throw std::runtime_error("stopped");
    });
    EXPECT_THROW(f->SaveDocument(path), std::runtime_error);
    SetFileWriteStepHook(nullptr);
    QFile restored(path);
    ASSERT_TRUE(restored.open(QIODevice::WriteOnly)); // as cp writes: same inode, truncated
    restored.write(mine);
    restored.close();

    answers = {IDYES};
    TChildFrame* opened = Load(path);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(opened->ObjectCount(), 1);
    EXPECT_EQ(ReadFile(path), mine);
    EXPECT_EQ(QDir(KeptCopiesFolder()).entryList(QDir::Files).size(), 1);
}

// Under a file-size limit (in a child process) a save fails with its error like on a full disk:
// the program goes on, the document on disk is the old one, no temporary file is left and the
// window still counts as modified.
TEST_F(DocumentFileTest, SaveUnderAFileSizeLimitFailsWithAnError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            IgnoreFileSizeSignal();
            TChildFrame* f = Open(1);
            AddShape<CRectangle>(f, QStringLiteral("CRect_1"), 10, 10, 20, 20);
            const QString path = dir + QStringLiteral("/limited.kvo");
            const QString linked = dir + QStringLiteral("/linked.kvo");
            f->SaveDocument(path);
            f->SaveDocument(linked);
            ::link(QFile::encodeName(linked).constData(), QFile::encodeName(dir + QStringLiteral("/other")).constData());
            const QByteArray before = ReadFile(path);
            AddLabel(f, QStringLiteral("CLabel_1"), QString(20000, QLatin1Char('x')), 5, 5);
            struct rlimit limit;
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(before.size() + 64);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            int faults = 0;
            for (const QString& target : {path, linked}) {
                f->SetCaption(target);
                f->SetModified(true);
                calls.clear();
                try {
                    f->QuerySaveDocument();
                    ++faults;   // reported as saved
                } catch (const EFCreateError& e) {
                    if (!QString::fromUtf8(e.what()).contains(target))
                        ++faults;
                }
                if (ReadFile(target) != before || !f->Modified)
                    ++faults;
            }
            if (QDir(dir).entryList(QDir::Files).size() != 3)
                ++faults;
            std::_Exit(faults);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

// A bitmap of width x height, 8 bits run-length coded, whose data ends at once: a few bytes
// that decode to a whole picture.
QByteArray EmptyRleBitmap(uint32_t width, uint32_t height)
{
    const uint32_t bits = 14 + 40 + 256 * 4;
    QByteArray b = QByteArray("BM") + LE32(bits + 2) + LE32(0) + LE32(bits);
    b += LE32(40) + LE32(width) + LE32(height) + QByteArray("\x01\x00\x08\x00", 4) + LE32(1) + LE32(2) + LE32(0) +
         LE32(0) + LE32(0) + LE32(0);
    b += QByteArray(256 * 4, '\0');
    b += QByteArray("\x00\x01", 2);
    return b;
}

TEST_F(DocumentFileTest, PicturesBeyondTheMemoryBudgetRefuseTheDocument)
{
    QFile jpeg(testsupport::fixture(QStringLiteral("pictures/quadrants.jpg")));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    const QByteArray jpegData = Str("TJPEGImage") + LE32(uint32_t(jpeg.size())) + jpeg.readAll();
    const QByteArray rle = EmptyRleBitmap(2000, 2000); // 4,000,000 bytes decoded
    const QByteArray bitmapData = Str("TBitmap") + LE32(uint32_t(rle.size())) + rle;
    auto document = [](const std::vector<QByteArray>& pictures) {
        QByteArray d = Header(uint16_t(pictures.size()));
        for (size_t i = 0; i < pictures.size(); ++i)
            d += Record(okImage, QStringLiteral("CImage_%1").arg(i)) +
                 Stream("CImage", {{"Image.Data", TPropertyValue::Binary(pictures[i])}});
        return d;
    };
    struct Case {
        const char* name;
        std::vector<QByteArray> pictures;
        uint64_t budget;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"two bitmaps within the budget", {bitmapData, bitmapData}, 10'000'000, false},
        {"the third bitmap passes it", {bitmapData, bitmapData, bitmapData}, 10'000'000, true},
        {"one bitmap larger than it all", {bitmapData}, 3'999'999, true},
        {"a JPEG counts its 32-bit pixels", {jpegData}, 32 * 24 * 4 - 1, true},
        {"the budget is for one document", {jpegData}, 32 * 24 * 4, false},
    };
    for (const Case& c : cases) {
        TPictureMemoryBudget::SetDefaultPictureMemoryBudget(c.budget);
        const QString path = WriteFile(QStringLiteral("pictures.kvo"), document(c.pictures));
        TChildFrame* f = Load(path);
        if (!c.refused) {
            EXPECT_TRUE(calls.empty()) << c.name;
            EXPECT_EQ(f->ObjectCount(), int(c.pictures.size())) << c.name;
            EXPECT_EQ(f->Caption(), path) << c.name;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].kind, MessageBoxCall::Exception) << c.name;
        const QStringList lines = calls[0].text.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.value(0), QDir::toNativeSeparators(path)) << c.name;
        EXPECT_TRUE(calls[0].text.contains(QLatin1String(SOutOfResources))) << c.name;
        EXPECT_TRUE(f->isHidden()) << c.name;
        EXPECT_NE(f->Caption(), path) << c.name;
        EXPECT_TRUE(doc.recent.isEmpty()) << c.name;
    }
    TPictureMemoryBudget::SetDefaultPictureMemoryBudget(0);
    const uint64_t computed = TPictureMemoryBudget::DefaultPictureMemoryBudget();
    EXPECT_GT(computed, 0u);
    EXPECT_LE(computed, uint64_t(2) << 30);
}
