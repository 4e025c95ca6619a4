/*
 * Decodes and encodes JPEG pictures through libjpeg and turns libjpeg's errors into exceptions: an
 * error longjmps back to a setjmp point in a function that holds only plain data. Bytes come from
 * memory through jpeg_mem_src, or from an open file through FileSource, a 64 KiB buffer refilled
 * by read. DecodeInto writes scanlines straight into a QImage sized by PrepareTarget, and
 * DecodeInput turns the flags it sets into EOutOfPictureMemory or EJPEG. TJPEGImage keeps its
 * compressed bytes in a shared, unchanging TBytes, either in memory or as a path plus the file's
 * identity, which is checked again each time the bytes are wanted; once the file no longer
 * matches, the shown pixels are encoded once into TBytes::Remade and used instead.
 */
#include "platform/jpeg_image.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QPainter>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/byte_sink.h"
#include "platform/file_descriptor.h"
#include "platform/file_utils.h"
#include "platform/large_memory.h"

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace {

// pub comes first, so the jpeg_error_mgr pointer libjpeg holds in cinfo->err is also the address
// of the whole ErrorManager, which OnError casts back to. jump is the setjmp point of the call in
// progress; code and text keep the last error's message code and formatted message.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    int code;
    char text[JMSG_LENGTH_MAX];
};

// Installed as error_exit, it must not return to libjpeg. It records the message code, which
// becomes "JPEG error #<code>", then longjmps to the setjmp in DecodeInto, EncodeInto or
// ReadSizeInto, which destroy their libjpeg object and return false.
void OnError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->code = err->pub.msg_code;
    (*cinfo->err->format_message)(cinfo, err->text);
    longjmp(err->jump, 1);
}

// Negative levels are warnings and others are trace messages; everything but the end-of-data
// warning is dropped silently.
void OnMessage(j_common_ptr cinfo, int level)
{
    // Running out of data is a damaged file, not a picture with a grey bottom.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        OnError(cinfo);
}

// Nothing is printed: a failure reaches the caller only through err.code.
void OnOutput(j_common_ptr) {}

// Runs before each libjpeg object is created with this manager; code 0 and the empty text stand
// until an error happens.
void InitErrors(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    err.pub.output_message = OnOutput;
    err.code = 0;
    err.text[0] = 0;
}

// Filled by DecodeInto to tell DecodeInput why it returned false; with no flag set, the cause is
// the libjpeg code in the ErrorManager.
struct DecodeResult {
    QImage* target = nullptr;
    bool tooLarge = false;
    int width = 0, height = 0; // of a picture too large
    bool noMemory = false;
    bool overBudget = false;
};

// The picture libjpeg decodes into: 32-bit colour, or one byte a pixel for grey.
// Kept out of DecodeInto so that no object with a destructor lives in its frame.
bool PrepareTarget(DecodeResult& out, int width, int height, bool grey) noexcept
{
    try {
        // 8 or 32 bits a pixel, matching the two formats below; the charge is made before any
        // pixel memory is taken.
        ChargePictureMemory(width, height, grey ? 8 : 32);
    } catch (const EInvalidGraphic&) {
        out.overBudget = true;
        return false;
    }
    *out.target = NewLargeImage(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    // A null image from NewLargeImage means the allocation failed.
    out.noMemory = out.target->isNull();
    return !out.noMemory;
}

// Adobe files store CMYK inverted; converts one decoded row in place into 32-bit colour.
void CmykRowToRgb32(uint8_t* row, int width)
{
    // Each 4-byte CMYK pixel is replaced by a 4-byte QRgb at the same place, and px is read in
    // full before d[x] is written, so the in-place pass loses nothing. Stored inverted, each byte
    // is already 255 minus the ink, so a channel is byte times K over 255: px = {255, 0, 128, 128}
    // gives rgb(128, 0, 64).
    auto* d = reinterpret_cast<QRgb*>(row);
    for (int x = 0; x < width; ++x) {
        const uint8_t* px = row + 4 * x;
        const int k = px[3];
        d[x] = qRgb(px[0] * k / 255, px[1] * k / 255, px[2] * k / 255);
    }
}

// libjpeg's input read from an open file a piece at a time, so that a file is decoded without
// being held in memory. Plain data only: it lives outside the decoder's longjmp frame.
struct FileSource {
    // pub comes first so that cinfo->src can be cast back to the FileSource.
    jpeg_source_mgr pub;
    int fd;
    JOCTET buffer[64 * 1024];
};

void FileInit(j_decompress_ptr) {}
void FileTerm(j_decompress_ptr) {}

// libjpeg calls this whenever bytes_in_buffer reaches zero; it reads up to 64 KiB and retries a
// read cut short by a signal.
boolean FileFill(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    ssize_t got;
    do
        got = ::read(src->fd, src->buffer, sizeof src->buffer);
    while (got < 0 && errno == EINTR);
    // With OnMessage installed, WARNMS for JWRN_JPEG_EOF goes on to OnError and longjmps out, so
    // the decode fails; the EOI marker put below is read only under an error manager that returns.
    if (got <= 0) {
        // The end of the file inside the picture: a damaged file, as for data in memory.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = JOCTET(0xFF);
        src->buffer[1] = JOCTET(JPEG_EOI);
        got = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(got);
    return TRUE;
}

// Skips count bytes, refilling as often as the skip runs past the buffer. A skip of 150 with 100
// bytes buffered drops those 100, refills, then advances 50 into the new piece. Zero or negative
// counts change nothing.
void FileSkip(j_decompress_ptr cinfo, long count)
{
    auto* src = cinfo->src;
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        FileFill(cinfo);
    }
    if (count > 0) {
        src->next_input_byte += count;
        src->bytes_in_buffer -= size_t(count);
    }
}

// bytes_in_buffer 0 makes libjpeg's first read call FileFill, which reads from the descriptor's
// present offset.
void InitFileSource(FileSource& source, int fd)
{
    source.pub.init_source = FileInit;
    source.pub.fill_input_buffer = FileFill;
    source.pub.skip_input_data = FileSkip;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = FileTerm;
    source.pub.bytes_in_buffer = 0;
    source.pub.next_input_byte = nullptr;
    source.fd = fd;
}

// The decoder's input: bytes in memory, or a file read as it goes.
struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // When file is set it is the source and data and size are ignored.
    FileSource* file = nullptr;
};

// Only plain data lives in this frame, so leaving it through longjmp skips no destructor.
bool DecodeInto(const Input& input, int denom, bool gray, DecodeResult& out, ErrorManager& err)
{
    // cinfo has no destructor, so a longjmp from OnError into the setjmp below leaves nothing
    // behind but what jpeg_destroy_decompress frees.
    jpeg_decompress_struct cinfo;
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    if (input.file)
        cinfo.src = &input.file->pub;
    else
        jpeg_mem_src(&cinfo, input.data, static_cast<unsigned long>(input.size));
    jpeg_read_header(&cinfo, TRUE);
    // Refused from the header alone, before any pixel memory is charged; the stored size goes into
    // the message.
    if (OverPixelLimit(cinfo.image_width, cinfo.image_height)) {
        out.tooLarge = true;
        out.width = int(cinfo.image_width);
        out.height = int(cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.scale_num = 1;
    // libjpeg scales by scale_num over scale_denom: denom 4 on a 1000 x 600 picture gives 250 x
    // 150. The target is therefore sized from output_width and output_height after
    // jpeg_start_decompress, not from image_width and image_height.
    cinfo.scale_denom = unsigned(denom);
    bool cmyk = false, grey = false;
    // CMYK and YCCK pictures come out as four CMYK bytes a pixel into the same 32-bit target, and
    // are turned into RGB row by row below.
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        cinfo.out_color_space = JCS_CMYK;
        cmyk = true;
    } else if (gray || cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        cinfo.out_color_space = JCS_GRAYSCALE;
        grey = true;
    } else {
        // Straight into the layout of a 32-bit QImage, alpha byte 255.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        cinfo.out_color_space = JCS_EXT_BGRA;
#else
        cinfo.out_color_space = JCS_EXT_ARGB;
#endif
    }
    jpeg_start_decompress(&cinfo);
    // grey alone selects Format_Grayscale8, so one output component a pixel matches one byte a
    // pixel.
    if (!PrepareTarget(out, int(cinfo.output_width), int(cinfo.output_height), grey)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const int width = int(cinfo.output_width);
    const qsizetype stride = out.target->bytesPerLine();
    uchar* const bits = out.target->bits();
    // Rows are handed to libjpeg sixteen at a time, each pointing straight at its line of the
    // image: a 40-line output takes batches of 16, 16 and 8. jpeg_read_scanlines may return fewer
    // lines than asked; output_scanline then moves on only by those, and the next batch starts
    // there.
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = bits + stride * qsizetype(first + i);
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, count);
        // Only the lines this call actually read are converted.
        if (cmyk)
            for (JDIMENSION i = 0; i < got; ++i)
                CmykRowToRgb32(rows[i], width);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// jpeg_mem_dest makes libjpeg allocate *buffer and grow it as needed; the caller frees it whether
// the encode finished or not. img must already be Format_RGB888 or Format_Grayscale8, matching
// input_components 3 or 1.
bool EncodeInto(const QImage& img, int quality, bool progressive, bool gray, unsigned char** buffer,
                unsigned long* size, ErrorManager& err)
{
    jpeg_compress_struct cinfo;
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = JDIMENSION(img.width());
    cinfo.image_height = JDIMENSION(img.height());
    cinfo.input_components = gray ? 1 : 3;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // force_baseline TRUE keeps the quantisation values within 8 bits.
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is non-const, but input rows are only read; one line is written per
        // call.
        JSAMPROW row = const_cast<JSAMPROW>(img.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// The scale as libjpeg's scale_denom: jsHalf 2, jsQuarter 4, jsEighth 8, and jsFullSize or any
// other value 1.
int Denominator(TJPEGScale s)
{
    switch (s) {
    case jsHalf: return 2;
    case jsQuarter: return 4;
    case jsEighth: return 8;
    default: return 1;
    }
}

} // namespace

namespace {

// Only plain data lives in this frame, so leaving it through longjmp skips no destructor.
bool ReadSizeInto(const uint8_t* data, size_t size, int& width, int& height, ErrorManager& err)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = &err.pub;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // Only the header is read, so the size is the stored one and never scaled.
    jpeg_read_header(&cinfo, TRUE);
    width = int(cinfo.image_width);
    height = int(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

QSize TJPEGImage::ReadSize(const QByteArray& data)
{
    // Fewer than four bytes are refused with libjpeg's empty-input code, without calling libjpeg.
    if (data.size() < 4)
        throw EJPEG(QStringLiteral("JPEG error #%1").arg(JERR_INPUT_EMPTY));
    ErrorManager err;
    InitErrors(err);
    int width = 0, height = 0;
    if (!ReadSizeInto(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), width, height, err))
        throw EJPEG(QStringLiteral("JPEG error #%1").arg(err.code));
    return QSize(width, height);
}

namespace {

QImage DecodeInput(const Input& input, TJPEGScale scale, bool grayscale)
{
    ErrorManager err;
    InitErrors(err);
    QImage img;
    DecodeResult r;
    r.target = &img;
    // The flags are tested in this order: a budget refusal becomes EOutOfPictureMemory; then come
    // a too-large picture with its size, failed pixel memory, and last libjpeg's message code.
    if (!DecodeInto(input, Denominator(scale), grayscale, r, err)) {
        if (r.overBudget)
            throw EOutOfPictureMemory(SOutOfResources);
        if (r.tooLarge)
            throw EJPEG(PictureTooLargeText(r.width, r.height));
        if (r.noMemory)
            throw EJPEG(SOutOfResources);
        throw EJPEG(QStringLiteral("JPEG error #%1").arg(err.code));
    }
    return img;
}

// A file's identity: a picture's bytes are read again from it only while it is the same file,
// of the same size and unchanged since.
struct PictureFileState {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};

    // st_mtim carries nanoseconds, so two changes within one second still give different
    // identities when their times differ.
    static PictureFileState Of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }
    bool operator==(const PictureFileState& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// An open plain file, closed when this goes.
class OpenFile {
public:
    // O_NONBLOCK keeps the open itself from waiting on a FIFO or a device. Anything but a regular
    // file, or a file fstat fails on, is closed again, and callers take a negative fd() as no
    // file.
    explicit OpenFile(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        if (m_fd && (::fstat(m_fd.get(), &m_st) != 0 || !S_ISREG(m_st.st_mode)))
            m_fd.reset();
    }
    int fd() const { return m_fd.get(); }
    const struct stat& st() const { return m_st; }

private:
    Fd m_fd;
    struct stat m_st {};
};

QImage DecodeFile(int fd, off_t size, TJPEGScale scale, bool grayscale)
{
    if (size < 4)
        throw EJPEG(QStringLiteral("JPEG error #%1").arg(JERR_INPUT_EMPTY));
    // The source and its 64 KiB buffer live on the heap, owned here and outside DecodeInto's
    // longjmp frame; reading starts at fd's present offset.
    auto source = std::make_unique<FileSource>();
    InitFileSource(*source, fd);
    Input input;
    input.file = source.get();
    return DecodeInput(input, scale, grayscale);
}

} // namespace

// Where a picture's compressed bytes are: in memory, or in the file it was read from.
struct TJPEGImage::TBytes {
    QByteArray Memory;
    QString Path; // empty: the bytes are in Memory
    // Set at load time from the file's fstat and compared with a fresh fstat at each Reopen.
    PictureFileState Identity;
    // The pixels compressed anew, made once when the file no longer holds the bytes.
    mutable std::mutex Lock;
    // Empty until remade() first runs; once set it is never reset, so the pointer remade() returns
    // stays valid for the life of the TBytes.
    mutable std::optional<QByteArray> Remade;

    // An open file that still holds the bytes, or none.
    std::unique_ptr<OpenFile> Reopen() const
    {
        // Each call opens a new descriptor, so reading starts at offset 0 and no file position is
        // shared between callers.
        auto file = std::make_unique<OpenFile>(Path);
        if (file->fd() < 0 || !(PictureFileState::Of(file->st()) == Identity))
            return nullptr;
        return file;
    }
};

QImage TJPEGImage::Decode(const QByteArray& data, TJPEGScale scale, bool grayscale)
{
    if (data.size() < 4)
        throw EJPEG(QStringLiteral("JPEG error #%1").arg(JERR_INPUT_EMPTY));
    Input input;
    input.data = reinterpret_cast<const uint8_t*>(data.constData());
    input.size = size_t(data.size());
    return DecodeInput(input, scale, grayscale);
}

QByteArray TJPEGImage::Encode(const QImage& image, int quality, bool progressive, bool grayscale)
{
    if (image.isNull())
        return {};
    QImage src = grayscale ? image.convertToFormat(QImage::Format_Grayscale8) : image.convertToFormat(QImage::Format_RGB888);
    ErrorManager err;
    InitErrors(err);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = EncodeInto(src, std::clamp(quality, 1, 100), progressive, grayscale, &buffer, &size, err);
    QByteArray out;
    if (ok && buffer)
        out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    free(buffer);
    if (!ok)
        throw EJPEG(QStringLiteral("JPEG error #%1").arg(err.code));
    return out;
}

TJPEGImage::TJPEGImage() = default;

// m_bytes is shared, not copied: TBytes does not change after loading, and Remade has its own
// mutex.
TJPEGImage::TJPEGImage(const TJPEGImage& other)
    : TGraphic(other), Performance(other.Performance), PixelFormat(other.PixelFormat),
      CompressionQuality(other.CompressionQuality), ProgressiveEncoding(other.ProgressiveEncoding),
      m_bytes(other.m_bytes), m_img(other.m_img), m_scale(other.m_scale), m_grayscale(other.m_grayscale)
{
}

TJPEGImage::~TJPEGImage() = default;

std::unique_ptr<TGraphic> TJPEGImage::Clone() const
{
    return std::make_unique<TJPEGImage>(*this);
}

void TJPEGImage::Assign(const TGraphic& src)
{
    if (&src == this)
        return;
    // Another TJPEGImage's bytes are shared and its decoded picture is taken as it is, with no
    // decoding; of the public settings, only CompressionQuality is carried across.
    if (const auto* j = dynamic_cast<const TJPEGImage*>(&src)) {
        m_bytes = j->m_bytes;
        m_img = j->m_img;
        m_scale = j->m_scale;
        m_grayscale = j->m_grayscale;
        CompressionQuality = j->CompressionQuality;
        Changed();
        return;
    }
    if (const auto* b = dynamic_cast<const TBitmap*>(&src)) {
        Compress(*b);
        return;
    }
    // Any other graphic is first drawn into a bitmap, then compressed as a bitmap would be.
    TBitmap b;
    b.Assign(src);
    Compress(b);
}

void TJPEGImage::LoadFromFile(const QString& fileName)
{
    // Only a plain file is read: a FIFO, a device or a /proc file would hold the window.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // path is absolute, so later Reopen calls reach the same file whatever the working folder is
    // by then.
    const OpenFile file(path);
    if (file.fd() < 0) {
        QString error;
        QFile probe;
        // The probe only supplies the error text for the message.
        OpenPlainFile(probe, path, &error);
        throw EInvalidGraphic(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, error));
    }
    // Decoded before any member changes, so a throw leaves the picture as it was. The identity
    // comes from the same fstat that gave the decode its size.
    QImage img = DecodeFile(file.fd(), file.st().st_size, m_scale, m_grayscale);
    auto bytes = std::make_shared<TBytes>();
    bytes->Path = path;
    bytes->Identity = PictureFileState::Of(file.st());
    m_bytes = std::move(bytes);
    m_img = std::move(img);
    Changed();
}

void TJPEGImage::LoadFromStream(QIODevice& stream)
{
    // The stream is read to its end, and those bytes are kept in memory.
    LoadFromData(stream.readAll());
}

void TJPEGImage::LoadFromData(const QByteArray& data)
{
    QImage img = Decode(data, m_scale, m_grayscale);
    auto bytes = std::make_shared<TBytes>();
    bytes->Memory = data;
    m_bytes = std::move(bytes);
    m_img = img;
    Changed();
}

const QByteArray* TJPEGImage::remade() const
{
    // One lock per TBytes, so copies sharing it encode at most once between them.
    std::lock_guard lock(m_bytes->Lock);
    if (!m_bytes->Remade) {
        // The file changed or went since the picture was read from it: what can still be saved
        // is the picture as it shows.
        QByteArray data;
        try {
            // The quality is CompressionQuality but at least 95: 90 gives 95, and 98 stays 98. A
            // failed encode leaves an empty array, which is kept as the result, so it is not tried
            // again.
            data = Encode(m_img, std::max(CompressionQuality, 95), false, m_img.format() == QImage::Format_Grayscale8);
        } catch (const EJPEG&) {
        }
        m_bytes->Remade = data;
    }
    return &*m_bytes->Remade;
}

QByteArray TJPEGImage::Data() const
{
    if (!m_bytes)
        return {};
    // Bytes in memory are returned as they are; file bytes are gathered through WriteData, which
    // throws if the file ends before its recorded size.
    if (m_bytes->Path.isEmpty())
        return m_bytes->Memory;
    QByteArray data;
    TByteArraySink sink(data);
    WriteData(sink);
    return data;
}

bool TJPEGImage::Empty() const
{
    // A picture read from a file has bytes: an empty file is no picture.
    return !m_bytes || (m_bytes->Path.isEmpty() && m_bytes->Memory.isEmpty());
}

int64_t TJPEGImage::DataSize() const
{
    if (!m_bytes)
        return 0;
    if (m_bytes->Path.isEmpty())
        return m_bytes->Memory.size();
    // The file is opened only to check that it still matches; its recorded size is returned
    // without reading it.
    if (m_bytes->Reopen())
        return int64_t(m_bytes->Identity.size);
    return remade()->size();
}

void TJPEGImage::WriteData(TByteSink& sink) const
{
    if (!m_bytes)
        return;
    if (m_bytes->Path.isEmpty()) {
        sink.Write(m_bytes->Memory);
        return;
    }
    // Exactly Identity.size bytes are sent from offset 0, up to 64 KiB at a time. Reaching the end
    // early throws EInvalidGraphic, possibly after part of the bytes is already in sink.
    if (const std::unique_ptr<OpenFile> file = m_bytes->Reopen()) {
        std::vector<char> piece(size_t(64) * 1024);
        off_t left = m_bytes->Identity.size;
        while (left > 0) {
            const ssize_t got = ::read(file->fd(), piece.data(), size_t(std::min<off_t>(left, off_t(piece.size()))));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw EInvalidGraphic(QStringLiteral("Cannot read file \"%1\".").arg(m_bytes->Path));
            sink.Write(piece.data(), size_t(got));
            left -= got;
        }
        return;
    }
    sink.Write(*remade());
}

// Callers check Empty() first, so m_bytes is set here. The sources are WriteData's: memory, then
// the unchanged file, else the remade bytes.
QImage TJPEGImage::decodeAgain(TJPEGScale scale, bool grayscale) const
{
    if (m_bytes->Path.isEmpty())
        return Decode(m_bytes->Memory, scale, grayscale);
    if (const std::unique_ptr<OpenFile> file = m_bytes->Reopen())
        return DecodeFile(file->fd(), file->st().st_size, scale, grayscale);
    return Decode(*remade(), scale, grayscale);
}

void TJPEGImage::SaveToStream(QIODevice& stream) const
{
    const QByteArray data = Data();
    // A short write throws; a stream that takes everything gets the bytes of Data() unchanged.
    if (stream.write(data) != data.size())
        throw EInvalidGraphic("Stream write error");
}

void TJPEGImage::Draw(TCanvas* canvas, const TRect& r) const
{
    if (!canvas || m_img.isNull())
        return;
    // The whole decoded picture is the source rectangle and r the destination, drawn with the
    // canvas's CopyMode.
    canvas->BlitImage(r, m_img, TRect(0, 0, m_img.width(), m_img.height()), canvas->CopyMode);
}

QImage TJPEGImage::ToImage() const
{
    // Both held formats, Format_RGB32 and Format_Grayscale8, come out as ARGB32 with alpha 255.
    return m_img.convertToFormat(QImage::Format_ARGB32);
}

QImage TJPEGImage::PartToImage(const QRect& r) const
{
    QImage part = m_img.copy(r);
    // 32-bit pixels are opaque already: the copy only changes its name.
    if (part.format() == QImage::Format_RGB32 && part.reinterpretAsFormat(QImage::Format_ARGB32))
        return part;
    return part.convertToFormat(QImage::Format_ARGB32);
}

void TJPEGImage::SetScale(TJPEGScale scale)
{
    if (scale == m_scale)
        return;
    // Decoded again before m_scale changes, so a throw leaves the scale and the picture as they
    // were; an empty picture only records the scale for the next load.
    if (!Empty())
        m_img = decodeAgain(scale, m_grayscale);
    m_scale = scale;
    Changed();
}

void TJPEGImage::SetGrayscale(bool value)
{
    if (value == m_grayscale)
        return;
    // As in SetScale: decoded first, then the setting is recorded.
    if (!Empty())
        m_img = decodeAgain(m_scale, value);
    m_grayscale = value;
    Changed();
}

void TJPEGImage::Compress(const TBitmap& bitmap)
{
    // SurfaceForRead may give any format; Encode converts it to RGB888 or Grayscale8.
    const QImage src = bitmap.SurfaceForRead();
    if (src.isNull()) {
        m_bytes.reset();
        m_img = QImage();
        Changed();
        return;
    }
    // Encoded and then decoded again at m_scale, so the shown picture is exactly what the saved
    // bytes give; both steps run before any member changes.
    QByteArray data = Encode(src, CompressionQuality, ProgressiveEncoding, m_grayscale);
    QImage img = Decode(data, m_scale, m_grayscale);
    auto bytes = std::make_shared<TBytes>();
    bytes->Memory = data;
    m_bytes = std::move(bytes);
    m_img = img;
    Changed();
}

std::unique_ptr<TBitmap> TJPEGImage::ToBitmap() const
{
    auto b = std::make_unique<TBitmap>();
    // A null picture gives an empty bitmap.
    if (!m_img.isNull())
        b->SetImage(m_img.convertToFormat(QImage::Format_BGR888));
    return b;
}
