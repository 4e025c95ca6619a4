// The libraries' English messages and picture format names reach the user in the interface
// language, with the file names and reasons that fill them in.
#include "imageformats/picture_formats.h"
#include "interface/interface_language.h"
#include "interface/known_texts.h"
#include "lang/builtin_strings.h"
#include "lang/string_ids.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/bitmap_testing.h"
#include "platform/component_stream.h"
#include "platform/message_box.h"
#include "platform/picture.h"
#include "platform/translated_text.h"

#include "support/dialog_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <set>

namespace {

// Reads a fixture image into memory. A missing file fails the test through EXPECT_TRUE, and the
// result is then empty bytes.
QByteArray ImageFixture(const QString& name)
{
    QFile f(testsupport::fixture(QStringLiteral("images/") + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// data is a copy, so the fixture stays untouched for other cases; at must lie inside the array.
QByteArray WithByte(QByteArray data, int at, char value)
{
    data[at] = value;
    return data;
}

// text with its places filled in order.
QString Filled(QString text, const QStringList& args)
{
    // Each arg call fills the lowest-numbered place left, so args go in order: "%1 is %2 wide"
    // with {"a", "5"} gives "a is 5 wide".
    for (const QString& a : args)
        text = text.arg(a);
    return text;
}

// What loading bytes as a file named name raises.
QString LoadError(const QString& dir, const QString& name, const QByteArray& bytes)
{
    // The name's extension matters: under picture.png, PNG bytes give the unknown-extension text
    // with "png" filled in.
    const QString path = testsupport::writeFile(dir, name, bytes);
    TPicture picture;
    // Only std::exception is caught, and its what() text is read as UTF-8.
    try {
        picture.LoadFromFile(path);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    // A load that succeeds fails the test and gives an empty message.
    ADD_FAILURE() << name.toStdString() << " loaded";
    return QString();
}

} // namespace

TEST(KnownTexts, EveryReadersMessageShowsInTheInterfaceLanguage)
{
    FakeInitPictureFormatsLib();
    const QString dir = testsupport::freshDir(QStringLiteral("known-texts"));
    const QByteArray gif = ImageFixture(QStringLiteral("gif_plain.gif"));
    const struct {
        const char* name;
        QByteArray bytes;
        int id;
        QStringList args;
    } cases[] = {
        {"bad.gif", WithByte(gif, 2, 'X'), NotGIFString, {}},
        {"short.gif", gif.left(10), StreamReadErrorString, {}},
        {"bad.tif", WithByte(ImageFixture(QStringLiteral("tiff_rgb_le.tif")), 2, 43), InvalidTIFFString, {}},
        {"bad.pcx", WithByte(ImageFixture(QStringLiteral("pcx_rgb24.pcx")), 0, 11), NotPCXString, {}},
        {"bad.ppm", WithByte(ImageFixture(QStringLiteral("pnm_raw.ppm")), 0, 'X'), NotPPMString, {}},
        {"bad.rla", WithByte(ImageFixture(QStringLiteral("rla_matte.rla")), 21, 2), RLAChannelsString, {}},
        {"bad.sgi", WithByte(ImageFixture(QStringLiteral("sgi_rgb8_rle.sgi")), 1, 0), NotSGIString, {}},
        {"bad.psd", WithByte(ImageFixture(QStringLiteral("psd_rgb_raw.psd")), 0, '9'), NotPSDString, {}},
        {"bad.bmp", QByteArray("BM") + QByteArray(60, '\0'), InvalidBitmapString, {}},
        {"picture.png", QByteArray("\x89PNG"), UnknownExtensionString, {QStringLiteral("png")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case breaks a fixture at one byte or cuts it short, and expects the id of the text
        // that reader raises.
        const QString message = LoadError(dir, QString::fromLatin1(c.name), c.bytes);
        // The reader's English is the table's, so the lookup finds it.
        EXPECT_EQ(message, Filled(BuiltinString(unsigned(c.id)), c.args));
        // With no language loaded, the text comes back unchanged.
        EXPECT_EQ(TranslatedText(message), message);
        // The German library lives only for the rest of this pass, so the next pass's first checks
        // run in English again.
        testsupport::GermanLanguage german;
        ASSERT_TRUE(german.Loaded());
        const QString shown = TranslatedText(message);
        EXPECT_EQ(shown, Filled(LoadLangStr(c.id), c.args));
        // Rules out a library holding the English text, which would let the check above pass
        // trivially.
        EXPECT_NE(shown, message);
    }

    // The JPEG error keeps libjpeg's number.
    const QString jpeg = LoadError(dir, QStringLiteral("bad.jpg"), QByteArray("AB"));
    // The number varies with libjpeg's error, so it is captured and filled into the translated
    // text rather than fixed in the test.
    const QRegularExpressionMatch number =
        QRegularExpression(QStringLiteral("^JPEG error #(\\d+)$")).match(jpeg);
    ASSERT_TRUE(number.hasMatch()) << jpeg.toStdString();
    testsupport::GermanLanguage german;
    EXPECT_EQ(TranslatedText(jpeg), LoadLangStr(JPEGErrorString).arg(number.captured(1)));
}

// A picture over the pixel limit is called too large in the interface language, with its size
// and the limit, whichever reader read it.
TEST(KnownTexts, APictureOverThePixelLimitIsCalledTooLargeInTheLanguage)
{
    FakeInitPictureFormatsLib();
    const QString dir = testsupport::freshDir(QStringLiteral("known-texts-large"));
    struct Limit {
        // Limit puts the saved pixel limit back when the test ends, also when an ASSERT leaves
        // early.
        const int64_t saved = GraphicPixelLimit();
        ~Limit() { SetGraphicPixelLimit(saved); }
    } limit;
    for (const char* name : {"gif_plain.gif", "pcx_rgb24.pcx", "tiff_rgb_le.tif"}) {
        SCOPED_TRACE(name);
        // Each pass first restores the normal limit, so the whole picture loads and gives its real
        // size.
        SetGraphicPixelLimit(limit.saved);
        TPicture whole;
        whole.LoadFromFile(
            testsupport::writeFile(dir, QString::fromLatin1(name), ImageFixture(QString::fromLatin1(name))));
        // The too-large text takes width, height and the limit, in that order.
        const QStringList args{QString::number(whole.Width()), QString::number(whole.Height()),
                               QStringLiteral("20")};
        // With a limit of 20 pixels, a picture of, say, 5 by 5, that is 25 pixels, is refused.
        SetGraphicPixelLimit(20);
        const QString message =
            LoadError(dir, QString::fromLatin1(name), ImageFixture(QString::fromLatin1(name)));
        EXPECT_EQ(message, Filled(BuiltinString(unsigned(PictureTooLargeString)), args));
        testsupport::GermanLanguage german;
        ASSERT_TRUE(german.Loaded());
        EXPECT_EQ(TranslatedText(message), Filled(LoadLangStr(PictureTooLargeString), args));
        EXPECT_NE(TranslatedText(message), message);
    }
}

TEST(KnownTexts, ShownErrorsNameTheFileAndTranslateTheReasonBeneath)
{
    FakeInitPictureFormatsLib();
    const QString dir = testsupport::freshDir(QStringLiteral("known-texts-shown"));
    const QString gif = dir + QStringLiteral("/bad.gif");
    // The broken GIF's message, shown below through ShowFileException.
    const QString message = LoadError(dir, QStringLiteral("bad.gif"),
                                      WithByte(ImageFixture(QStringLiteral("gif_plain.gif")), 2, 'X'));
    // A save into a folder that is not there: the reason comes from the file helpers, the
    // system's beneath it.
    const QString target = dir + QStringLiteral("/missing/page.bmp");
    QString saveError;
    try {
        TBitmap(2, 2).SaveToFile(target);
    } catch (const std::exception& e) {
        saveError = QString::fromUtf8(e.what());
    }
    // Captures 1 the target, 2 the place where the temporary file was tried, and 3 the system's
    // reason.
    const QRegularExpressionMatch save =
        QRegularExpression(
            QStringLiteral(
                "^Cannot create file \"(.*)\"\\. Cannot create a temporary file beside (.*): (.*)$"))
            .match(saveError);
    ASSERT_TRUE(save.hasMatch()) << saveError.toStdString();
    EXPECT_EQ(save.captured(1), target);
    // The reason matches the built-in English text, which is what lets it be translated.
    EXPECT_EQ(save.captured(3), BuiltinString(NoSuchFileOrFolderString));

    testsupport::GermanLanguage german;
    testsupport::MessageRecorder recorder;
    // ShowFileException puts the native path on its own line above the translated reason.
    Application->ShowFileException(gif, std::runtime_error(message.toStdString()));
    // ShowException translates each nested text while the paths stay as given, and ends with a
    // period.
    Application->ShowException(std::runtime_error(saveError.toStdString()));
    // A question a reader asks goes the same way.
    MessageDlg(BuiltinString(TargaConvertString), mtWarning, mbOKCancel);
    // The recorder keeps the three texts in call order.
    ASSERT_EQ(recorder.texts.size(), 3);
    EXPECT_EQ(recorder.texts.at(0),
              QDir::toNativeSeparators(gif) + QLatin1Char('\n') + LoadLangStr(NotGIFString));
    EXPECT_EQ(recorder.texts.at(1),
              LoadLangStr(CannotCreateFileString)
                      .arg(target, LoadLangStr(CannotCreateTemporaryString)
                                       .arg(save.captured(2), LoadLangStr(NoSuchFileOrFolderString))) +
                  QLatin1Char('.'));
    EXPECT_EQ(recorder.texts.at(2), LoadLangStr(TargaConvertString));
}

// What the component stream reader raises for a damaged stream reads in the interface language,
// the reason after the offset too.
TEST(KnownTexts, ComponentStreamErrorsShowInTheInterfaceLanguage)
{
    // head is 9 bytes, so a stream that stops right after it ends early at offset 9.
    const QByteArray head("TPF0\x01T\x00\x01P", 9);
    QByteArray nested = head;
    // kMaxStreamDepth + 1 further bytes of 1 take the stream one step past the depth limit,
    // reported at offset 9 + kMaxStreamDepth.
    for (int i = 0; i <= kMaxStreamDepth; ++i)
        nested += '\x01';
    QByteArray many = head + '\x0B';
    // kMaxStreamNodes + 1 two-byte values, one more than the limit allows.
    for (int i = 0; i <= kMaxStreamNodes; ++i)
        many += QByteArray("\x01x", 2);
    const struct {
        QByteArray bytes;
        int id;
        QStringList args;
        int reason; // the reason after the offset, or 0
        QStringList reasonArgs;
    } cases[] = {
        {QByteArray("TPF1\x01T\x00\x00\x00", 9), StreamNoSignatureString, {}, 0, {}},
        {head, StreamEndsEarlyString, {QStringLiteral("9")}, 0, {}},
        {head + QByteArray("\x0C\xFF\xFF\xFF\x7F"
                           "abc",
                           8),
         StreamFormatAtString,
         {QStringLiteral("14")},
         StreamLengthLeftString,
         {QStringLiteral("2147483647"), QStringLiteral("3")}},
        {QByteArray("TPF0\xF2\x06"
                    "abcdef",
                    12),
         StreamFormatAtString,
         {QStringLiteral("5")},
         StreamIntegerString,
         {}},
        {head + QByteArray("\x0E\x02\x01\x09\x00\x00\x00", 7),
         StreamFormatAtString,
         {QStringLiteral("12")},
         StreamCollectionItemString,
         {}},
        {nested,
         StreamFormatAtString,
         {QString::number(9 + kMaxStreamDepth)},
         StreamNestingString,
         {QString::number(kMaxStreamDepth)}},
        {many, StreamTooManyValuesString, {QString::number(kMaxStreamNodes)}, 0, {}},
    };
    // For the length case the offset is 14, the 9 header bytes plus five more. Its reason sets the
    // declared 2147483647 against the 3 bytes "abc" that remain.
    for (const auto& c : cases) {
        QString message;
        // Only EReadError is caught; any other exception fails the test, and no exception leaves
        // message empty.
        try {
            ReadComponentStream(c.bytes);
        } catch (const EReadError& e) {
            message = e.Message();
        }
        QString english = Filled(BuiltinString(unsigned(c.id)), c.args);
        // The reason's text fills the place the outer text leaves after the offset.
        if (c.reason)
            english = english.arg(Filled(BuiltinString(unsigned(c.reason)), c.reasonArgs));
        EXPECT_EQ(message, english);
        testsupport::GermanLanguage german;
        ASSERT_TRUE(german.Loaded());
        QString shown = Filled(LoadLangStr(c.id), c.args);
        if (c.reason)
            shown = shown.arg(Filled(LoadLangStr(c.reason), c.reasonArgs));
        EXPECT_EQ(TranslatedText(message), shown);
        // Makes sure the German really differs from the English.
        EXPECT_NE(shown, english);
    }
}

TEST(KnownTexts, OnlyWholeKnownTextsChangeAndNamesStayAsTheyAre)
{
    testsupport::GermanLanguage german;
    const QString stream = BuiltinString(StreamReadErrorString);
    const struct {
        QString text, shown;
    } cases[] = {
        // A name that reads like a message is still a name; the reason after it is translated.
        {BuiltinString(CannotCreateFileString).arg(stream, stream),
         LoadLangStr(CannotCreateFileString).arg(stream, LoadLangStr(StreamReadErrorString))},
        {BuiltinString(UnknownExtensionString).arg(stream), LoadLangStr(UnknownExtensionString).arg(stream)},
        // Nested reasons, each in the language.
        {BuiltinString(ErrorReadingPropertyString)
             .arg(QStringLiteral("CImage"), QStringLiteral("Picture"), BuiltinString(PictureDataEmptyString)),
         LoadLangStr(ErrorReadingPropertyString)
             .arg(QStringLiteral("CImage"), QStringLiteral("Picture"), LoadLangStr(PictureDataEmptyString))},
        // Line by line where the whole is no known text.
        {QStringLiteral("/pictures/a.gif\n") + BuiltinString(NotGIFString),
         QStringLiteral("/pictures/a.gif\n") + LoadLangStr(NotGIFString)},
        // More or less than a known text is not one.
        {stream + QStringLiteral(" at 12"), stream + QStringLiteral(" at 12")},
        {QStringLiteral("Stream read"), QStringLiteral("Stream read")},
        {QStringLiteral("Connection refused"), QStringLiteral("Connection refused")},
        {QString(), QString()},
    };
    // A text changes only when it is a whole known text, or one with its places filled; the
    // filled-in names stay as they are.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TranslateKnownText(c.text), c.shown);
    }
}

TEST(KnownTexts, PictureFilterNamesTheFormatsInTheInterfaceLanguage)
{
    FakeInitPictureFormatsLib();
    // The filter alternates description and pattern, split at '|'.
    const QStringList english = GraphicFilter().split(QLatin1Char('|'));
    std::set<QString> englishNames;
    for (const TFileFormat& f : TPicture::FileFormats())
        englishNames.insert(f.Description);
    // At least 15 formats must be registered, so the check below covers many names.
    ASSERT_GE(englishNames.size(), 15u);

    testsupport::GermanLanguage german;
    const QStringList shown = GraphicFilter().split(QLatin1Char('|'));
    ASSERT_EQ(shown.size(), english.size());
    // The first description is rebuilt in German around the pattern list at index 1.
    EXPECT_EQ(shown.at(0), LoadLangStr(AllPicturesFilterString).arg(english.at(1)));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (i % 2) {
            EXPECT_EQ(shown.at(i), english.at(i)); // the patterns stay
            continue;
        }
        // name is everything before " (*.", so only the format's name is checked, not the pattern
        // shown with it.
        const QString name = shown.at(i).section(QStringLiteral(" (*."), 0, 0);
        // No description may still carry an English format name.
        EXPECT_EQ(englishNames.count(name), 0u) << name.toStdString();
    }
}

// The system's reasons beneath a file error, as the C library words them, read in the
// interface language too.
TEST(KnownTexts, TheSystemsReasonsShowInTheInterfaceLanguage)
{
    const struct {
        int error, id;
    } reasons[] = {{EACCES, PermissionDeniedString},   {EPERM, NotPermittedString},
                   {ENOENT, NoSuchFileOrFolderString}, {ENOSPC, NoSpaceLeftString},
                   {EROFS, ReadOnlyFileSystemString},  {EISDIR, IsAFolderString},
                   {ENOTDIR, NotAFolderString},        {EDQUOT, DiskQuotaString},
                   {ENAMETOOLONG, NameTooLongString}};
    testsupport::GermanLanguage german;
    ASSERT_TRUE(german.Loaded());
    for (const auto& r : reasons) {
        SCOPED_TRACE(r.id);
        // strerror's wording comes from the C library; the built-in table must hold the same
        // words, or the reason cannot be found for translation.
        const QString reason = QString::fromLocal8Bit(std::strerror(r.error));
        EXPECT_EQ(reason, BuiltinString(unsigned(r.id)));
        EXPECT_EQ(TranslateKnownText(reason), LoadLangStr(r.id));
    }
}

// A save into a folder that is there but takes no new file (/proc) gives that as the reason, in
// the interface language, and not the system's "No such file or directory".
TEST(KnownTexts, ASaveIntoAFolderThatTakesNoNewFileSaysSoInTheLanguage)
{
    // /proc exists yet takes no new file.
    const QString target = QStringLiteral("/proc/korvane-page.bmp");
    QString saveError;
    try {
        TBitmap(2, 2).SaveToFile(target);
    } catch (const std::exception& e) {
        saveError = QString::fromUtf8(e.what());
    }
    // The reason names the target through FolderTakesNoNewFileString instead of the system's
    // reason.
    ASSERT_EQ(saveError, BuiltinString(CannotCreateFileString)
                             .arg(target, BuiltinString(FolderTakesNoNewFileString).arg(target)));
    testsupport::GermanLanguage german;
    testsupport::MessageRecorder recorder;
    Application->ShowException(std::runtime_error(saveError.toStdString()));
    ASSERT_EQ(recorder.texts.size(), 1);
    EXPECT_EQ(
        recorder.texts.at(0),
        LoadLangStr(CannotCreateFileString).arg(target, LoadLangStr(FolderTakesNoNewFileString).arg(target)) +
            QLatin1Char('.'));
    EXPECT_FALSE(recorder.texts.at(0).contains(LoadLangStr(NoSuchFileOrFolderString)));
}

// A save over a pipe or a device (here through a link to one) is refused before a byte goes to
// it, saying that it is no plain file, in the interface language; the system's "Invalid argument"
// would say nothing true, and in English. The pipe and the device stay as they were.
TEST(KnownTexts, ASaveOverAPipeOrADeviceSaysItIsNoPlainFile)
{
    const QString dir = testsupport::freshDir(QStringLiteral("known-texts-no-plain"));
    // NoPlainFiles gives a pipe and a link to a device in dir, each named with the extension
    // passed.
    for (const QString& target : testsupport::NoPlainFiles(dir, QStringLiteral(".bmp"))) {
        SCOPED_TRACE(target.toStdString());
        QString saveError;
        try {
            TBitmap(2, 2).SaveToFile(target);
        } catch (const std::exception& e) {
            saveError = QString::fromUtf8(e.what());
        }
        const QString reason =
            BuiltinString(CannotReplacePathString).arg(target, BuiltinString(NoPlainFileReasonString));
        // The reason nests twice: the file cannot be created because the path cannot be replaced,
        // as it is no plain file.
        ASSERT_EQ(saveError, BuiltinString(CannotCreateFileString).arg(target, reason));
        testsupport::GermanLanguage german;
        testsupport::MessageRecorder recorder;
        Application->ShowException(std::runtime_error(saveError.toStdString()));
        ASSERT_EQ(recorder.texts.size(), 1);
        EXPECT_EQ(recorder.texts.at(0),
                  LoadLangStr(CannotCreateFileString)
                          .arg(target, LoadLangStr(CannotReplacePathString)
                                           .arg(target, LoadLangStr(NoPlainFileReasonString))) +
                      QLatin1Char('.'));
        // Rules out a German library that kept the English reason.
        EXPECT_NE(LoadLangStr(NoPlainFileReasonString), BuiltinString(NoPlainFileReasonString));
    }
    // The pipe is still there and still no regular file, so no file took its place.
    QFileInfo pipe(dir + QStringLiteral("/pipe.bmp"));
    EXPECT_FALSE(pipe.isFile());
    EXPECT_TRUE(pipe.exists());
    // The link still points to /dev/zero, so the save did not replace it.
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("/zero.bmp")).symLinkTarget(), QStringLiteral("/dev/zero"));
}
