// Cut, copy and paste of design objects, and pasting text and pictures as new objects.
#include "document/clipboard.h"

#include "document/child_frame.h"
#include "document/document_file.h"
#include "document/label.h"
#include "document/picture_object.h"
#include "interface/interface_language.h"
#include "platform/codepage.h"
#include "platform/file_utils.h"
#include "platform/safe_write.h"
#include "platform/message_box.h"
#include "platform/picture.h"
#include "platform/stream_errors.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <cstring>
#include <memory>

namespace {

// True only when the path's code-page bytes stay under ClipboardPathSize and convert back to
// exactly the same path, so no character is lost or replaced on the way.
bool FitsBlock(const QString& path, QByteArray& bytes)
{
    bytes = ToAnsi(path);
    return bytes.size() < ClipboardPathSize && FromAnsi(bytes) == path;
}

// The text as a label holds it: lines end in CR LF.
QString WithCrLf(const QString& text)
{
    QString out;
    // Reserves about one extra character per 16 for the CRs that may be inserted.
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Adds a CR before each LF that has none, so "a\nb\r\nc" becomes "a\r\nb\r\nc" and
        // existing CR LF pairs are not doubled.
        if (c == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r')))
            out += QLatin1Char('\r');
        out += c;
    }
    return out;
}

// The clipboard's picture as a bitmap; transparent parts are laid on white paper.
std::unique_ptr<TBitmap> ClipboardBitmap(const QImage& image)
{
    // Filling with white and then drawing the image over it blends any alpha onto white, because
    // RGB32 keeps no transparency.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, image);
    }
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(flat);
    return bitmap;
}

} // namespace

// The block is ClipboardBlockSize bytes: the count little-endian in bytes 0 to 3 (258 gives 02 01
// 00 00), then the path's code-page bytes, and NUL for every byte after them.
QByteArray EncodeClipboardBlock(uint32_t count, const QString& path)
{
    QByteArray block(ClipboardBlockSize, '\0');
    for (int i = 0; i < 4; ++i)
        block[i] = char((count >> (8 * i)) & 0xFF);
    QByteArray bytes;
    // A path that is too long or not spellable in the code page is refused with an exception, so
    // no block is built for it.
    if (!FitsBlock(path, bytes))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". The path is too long").arg(path));
    std::memcpy(block.data() + 4, bytes.constData(), size_t(bytes.size()));
    return block;
}

bool DecodeClipboardBlock(const QByteArray& block, uint32_t& count, QString& path)
{
    // Needs at least the four count bytes and one path byte.
    if (block.size() < 5)
        return false;
    count = 0;
    for (int i = 0; i < 4; ++i)
        count |= uint32_t(uint8_t(block[i])) << (8 * i);
    // Up to the NUL, and never past the path field.
    path = FromAnsi(block.mid(4, ClipboardPathSize));
    // An empty path counts as an undecodable block.
    return !path.isEmpty();
}

QString TransferFileName(const QString& caption)
{
    // The name is the temp folder, the prefix, the caption's name without its last extension, and
    // ".clp".
    const QString dir = TempDir();
    const QString prefix = dir + QStringLiteral("KVO2K_");
    const QString ext = QStringLiteral(".clp");
    QString base = QFileInfo(caption).completeBaseName();
    QByteArray bytes;
    if (!FitsBlock(prefix + base + ext, bytes)) {
        // A name the code page cannot spell is replaced; a long one is cut until it fits.
        if (!FitsAnsiCodePage(base))
            base = QString::number(qHash(base), 16);
        while (!base.isEmpty() && !FitsBlock(prefix + base + ext, bytes))
            base.chop(base.size() >= 2 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
        // Fails here even with an empty base, meaning the temp folder's path alone is too long.
        if (!FitsBlock(prefix + base + ext, bytes))
            throw EFCreateError(QStringLiteral("Cannot create file in \"%1\". The path is too long").arg(dir));
    }
    return prefix + base + ext;
}

// ---- the window's clipboard commands ----

void TChildFrame::CopySelection()
{
    // Only selected objects with a known kind are counted; with none, the clipboard is left as it
    // was.
    int selected = 0;
    for (CDesignObject* o : Objects())
        if (o->Selected && ObjectKindOf(o) >= 0)
            ++selected;
    if (selected == 0)
        return;
    const QString path = TransferFileName(Caption());
    int written = 0;
    // Written straight into the transfer file, complete before the clipboard names it; a failed
    // write leaves the clipboard as it was.
    QString error;
    if (!WriteFileAtomic(path, [&](TByteSink& sink) { WriteDocument(sink, *this, true, &written); }, &error))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(path), error));
    // The clipboard takes ownership of the mime data; the object name marks it as this program's
    // own for ClipboardHoldsOwnObjects.
    auto* data = new QMimeData;
    data->setObjectName(QLatin1String(OwnObjectsDataName));
    // The block carries the count of objects written and the transfer file's path, not the objects
    // themselves.
    data->setData(QString::fromLatin1(CF_MIXEDOBJ), EncodeClipboardBlock(uint32_t(written), path));
    QGuiApplication::clipboard()->setMimeData(data);
}

void TChildFrame::CutSelection()
{
    bool any = false;
    // Tests only Selected, unlike CopySelection's kind check.
    for (CDesignObject* o : Objects())
        any = any || o->Selected;
    if (!any)
        return;
    // Copying comes first, so if it throws, nothing is deleted.
    CopySelection();
    // Locked objects go too: they were copied with the rest.
    const std::vector<CDesignObject*> objects = Objects();
    // Deletes from a snapshot, back to front, so the page's list can change under the deletes
    // without disturbing the loop.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if ((*it)->Selected)
            delete *it;
    SetModified(true);
    Refresh();
}

void TChildFrame::PasteItemClick()
{
    PasteClipboard();
}

// The mixed-object format is checked first, then text, then a picture; the first format present is
// the only one pasted.
void TChildFrame::PasteClipboard()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();
    if (!data)
        return;

    const QString mixed = QString::fromLatin1(CF_MIXEDOBJ);
    if (data->hasFormat(mixed)) {
        uint32_t count = 0;
        QString path;
        // A block that cannot be decoded ends the paste quietly.
        if (!DecodeClipboardBlock(data->data(mixed), count, path))
            return;
        QFile file;
        OpenDocumentFile(file, path);
        TDocumentReader reader(file);
        DocumentHeader header;
        // A file whose header cannot be read ends the paste quietly, with nothing added.
        if (!reader.ReadHeader(header))
            return;
        // Objects already added stay on the page if a later one fails, which is why each error
        // path still marks the document modified.
        int pasted = 0;
        try {
            for (int i = 0; i < header.Count; ++i) {
                const TDocumentReader::Object o = reader.ReadObject();
                // Each pasted object gets a fresh name with its kind's prefix, so it never takes
                // the name of an object already on the page.
                AddDocumentObject(*this, header, o, NewObjectName(*this, ObjectKindPrefix(o.Record.Kind)));
                ++pasted;
            }
        } catch (const EBadDocument&) {
            if (pasted)
                SetModified(true);
            MessageDlg(LoadLangStr(NotLabelFileString), mtInformation, mbOK);
            return;
        } catch (...) {
            if (pasted)
                SetModified(true);
            throw;
        }
        SetModified(true);
        return;
    }

    // Text and pictures start at the paper's top-left corner.
    const int left = PaperCentre.X - HalfWidth, top = PaperCentre.Y - HalfHeight;
    if (data->hasText()) {
        auto* label = new CLabel(nullptr);
        label->SetName(NewObjectName(*this, QStringLiteral("CLabel")));
        label->SetParent(this);
        label->move(left, top);
        // The label takes the window's object zoom, as every object the window makes does.
        label->Zoom = ObjectZoom();
        label->Text = WithCrLf(data->text());
        label->Canvas.Font.Name = QStringLiteral("Times New Roman");
        label->FontSize = 10;
        label->Canvas.Font.Color = clBlack;
        label->Font = &label->Canvas.Font;
        // A fixed 100 by 100 pixel box, whatever the text's length.
        label->SetSize(100, 100);
        label->SetSelected(true, false);
        SetModified(true);
        return;
    }

    // An empty image means no readable picture was found in any format.
    const QImage image = ClipboardPicture(data);
    if (image.isNull()) {
        // Paste was offered for a picture format; say why nothing came of it.
        if (ClipboardOffersPicture(data))
            MessageDlg(LoadLangStr(ClipboardPictureUnreadableString), mtWarning, mbOK);
        return;
    }
    const QString name = NewObjectName(*this, QStringLiteral("CImage"));
    auto* picture = new CImage(nullptr);
    picture->SetName(name);
    picture->SetParent(this);
    picture->move(left, top);
    {
        TPicture p;
        p.SetGraphic(ClipboardBitmap(image));
        picture->SetImage(&p);
    }
    picture->Zoom = ObjectZoom();
    const TGraphic* g = picture->Image->Graphic();
    // The bitmap's size is scaled by the rounded zoom percent: a 200 by 100 picture at Zoom 150
    // becomes 300 by 150. The 64-bit product keeps large pictures from overflowing before the
    // division.
    picture->SetSize(int(int64_t(g->Width()) * Zoom / 100), int(int64_t(g->Height()) * Zoom / 100));
    picture->SetSelected(true, false);
    SetModified(true);
}

bool ClipboardOffersMixedObj(const QMimeData* data)
{
    return data && data->hasFormat(QString::fromLatin1(CF_MIXEDOBJ));
}

bool ClipboardHoldsOwnObjects(const QMimeData* data)
{
    // Mixed objects that also carry this program's object name.
    return ClipboardOffersMixedObj(data) && data->objectName() == QLatin1String(OwnObjectsDataName);
}

bool ClipboardOffersPicture(const QMimeData* data)
{
    if (!data)
        return false;
    if (data->hasImage())
        return true;
    // Any format whose MIME type starts with "image/" counts, matched without regard to case.
    for (const QString& format : data->formats())
        if (format.startsWith(QLatin1String("image/"), Qt::CaseInsensitive))
            return true;
    return false;
}

bool ClipboardOffersPaste(const QMimeData* data)
{
    // Paste is offered for mixed objects, a picture or text, the same kinds PasteClipboard
    // handles.
    return data && (ClipboardOffersMixedObj(data) || ClipboardOffersPicture(data) || data->hasText());
}

QImage ClipboardPicture(const QMimeData* data)
{
    if (!data)
        return {};
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull())
            return image;
    }
    for (const QString& format : data->formats()) {
        if (!format.startsWith(QLatin1String("image/"), Qt::CaseInsensitive))
            continue;
        const QImage image = QImage::fromData(data->data(format));
        if (!image.isNull())
            return image;
    }
    return {};
}
