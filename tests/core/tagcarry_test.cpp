/*
 * Checks that with C4_C6 set, pictures and common tag fields from a source come through the real
 * converter into each output format. It also checks that with C4_C6 clear the output and command
 * line are unchanged, that damaged tags never fail a conversion, that loudness fields go with a
 * volume change, that an oversized picture is left out of FLAC, and that a batch run with --output
 * does the same. The helpers tag sources through TagLib, make picture bytes with the converter
 * itself, and read outputs back through TagLib and through ffprobe's JSON. CommonFieldsFolded and
 * ByType bring both sides into one form before they are compared.
 */
#include "batchsupport.h"
#include "converter/commandline.h"
#include "converter/converter.h"
#include "formatrows.h"
#include "options/optionset.h"
#include "paths/pathtext.h"
#include "prooffixtures.h"
#include "run/conversionjob.h"
#include "run/outputnames.h"
#include "tags/tagcarry.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavpackfile.h>
#include <taglib/tpropertymap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

using namespace sorvane;
using batchsupport::Folder;
using batchsupport::RunToEnd;
namespace fs = std::filesystem;

namespace {

// Item indices handed to setItemIndex, as the shared row constants are.
constexpr int Ac3Row = 2;
constexpr int Mp2Row = 12;
constexpr int WmaRow = 33;
constexpr int LouderRow = 3; // a volume row other than "keep"

// The common fields as a tagged library has them, Japanese and two artists included.
TagLib::PropertyMap LibraryFields()
{
    // The encoding is given explicitly because TagLib reads a plain char pointer as Latin-1, which
    // would garble the Japanese text before it reached any file.
    const auto text = [](const char *utf8) { return TagLib::StringList(TagLib::String(utf8, TagLib::String::UTF8)); };
    TagLib::PropertyMap fields;
    fields.replace("TITLE", text("夜明けの歌 (Live)"));
    // Two values in one field show whether a format keeps a list; for WMA the test below expects
    // them joined by "; ".
    TagLib::StringList artists = text("山田 花子");
    artists.append("The Second Artist");
    fields.replace("ARTIST", artists);
    fields.replace("ALBUM", text("アルバム"));
    fields.replace("ALBUMARTIST", text("Various"));
    // Number and total are set as separate fields; CommonFieldsFolded puts them back together,
    // because formats store them either way.
    fields.replace("TRACKNUMBER", text("3"));
    fields.replace("TRACKTOTAL", text("12"));
    fields.replace("DISCNUMBER", text("1"));
    fields.replace("DISCTOTAL", text("2"));
    fields.replace("DATE", text("2001"));
    fields.replace("GENRE", text("J-Pop"));
    fields.replace("COMPOSER", text("作曲者"));
    fields.replace("COMMENT", text("a comment"));
    // The embedded newline checks that multi-line text survives unchanged.
    fields.replace("LYRICS", text("一行目\nline two"));
    return fields;
}

TagLib::PropertyMap FieldsOf(const fs::path &file)
{
    // Audio properties are not read. A file TagLib cannot open gives an empty map, so the
    // comparisons fail instead of dereferencing null.
    const TagLib::FileRef ref(file.c_str(), false);
    return ref.isNull() ? TagLib::PropertyMap() : ref.file()->properties();
}

void SetFields(const fs::path &file, const TagLib::PropertyMap &fields)
{
    TagLib::FileRef ref(file.c_str(), false);
    // ASSERT inside a void helper ends only this helper; the calling test keeps running after a
    // failed open or save.
    ASSERT_FALSE(ref.isNull()) << file;
    ref.file()->setProperties(fields);
    ASSERT_TRUE(ref.save()) << file;
}

// A small picture made by the real converter: "mjpeg" or "png".
QByteArray PictureBytes(const char *codec, const char *colour)
{
    Folder folder;
    // The extension follows the codec so the converter picks the right image container from the
    // file name.
    const fs::path file = folder / (std::string("picture.") + (std::string(codec) == "png" ? "png" : "jpg"));
    const prooffixtures::ChildResult made = prooffixtures::RunChild(PathFromQt(FindConverter()),
        {"-nostdin", "-v", "error", "-f", "lavfi", "-i", std::string("color=c=") + colour + ":s=48x48:d=1", "-frames:v",
         "1", "-c:v", codec, file.native()});
    // EXPECT rather than ASSERT: a failed run is reported, and the read below then returns
    // whatever bytes exist, which may be none.
    EXPECT_EQ(made.exitCode, 0) << made.standardError.constData();
    // The bytes are read before Folder goes out of scope and takes the file with it.
    return testsupport::ReadBytes(file);
}

const std::vector<EmbeddedPicture> &CoverPictures()
{
    // Static, so the converter runs only once per test process. The two pictures differ in type,
    // MIME type, codec and description language, so a swap or loss of any of these shows.
    static const std::vector<EmbeddedPicture> pictures{
        {3, "image/jpeg", "表紙", PictureBytes("mjpeg", "red")},
        {4, "image/png", "back", PictureBytes("png", "blue")},
    };
    return pictures;
}

// The attached pictures another reader, the converter's own, finds in a file.
int AttachedPicturesSeenByTheConverter(const fs::path &file)
{
    // ffprobe is looked up in the same folder as the converter.
    const QString probe = QFileInfo(FindConverter()).dir().filePath(QStringLiteral("ffprobe"));
    const prooffixtures::ChildResult shown = prooffixtures::RunChild(PathFromQt(probe),
        {"-v", "error", "-show_streams", "-of", "json", file.native()});
    int pictures = 0;
    // Sums the attached_pic disposition over all streams; output that does not parse gives no
    // streams and so a count of 0.
    for (const QJsonValue &stream : QJsonDocument::fromJson(shown.standardOutput).object().value("streams").toArray())
        pictures += stream.toObject().value("disposition").toObject().value("attached_pic").toInt();
    return pictures;
}

ConversionResult Convert(const OptionSet &options, const fs::path &source, const fs::path &output)
{
    ConversionJob job(options, source, output, FindConverter());
    return RunToEnd(job);
}

// Pictures into a WavPack source's APE tag, as "COVER ART (FRONT)" and
// "COVER ART (BACK)" items: a file name, a NUL, the bytes.
void EmbedApePictures(const fs::path &file)
{
    TagLib::WavPack::File wavPack(file.c_str(), false);
    for (const EmbeddedPicture &picture : CoverPictures()) {
        // Type 4 becomes the back item and every other type the front item, so only the two types
        // in CoverPictures are told apart.
        const TagLib::String key = picture.type == 4 ? "COVER ART (BACK)" : "COVER ART (FRONT)";
        TagLib::ByteVector value(picture.description.toUtf8().constData(), unsigned(picture.description.toUtf8().size()));
        value.append('\0');
        value.append(TagLib::ByteVector(picture.data.constData(), unsigned(picture.data.size())));
        // APETag(true) creates the tag when the file has none, so the items land even on a bare
        // tone.
        wavPack.APETag(true)->setData(key, value);
    }
    ASSERT_TRUE(wavPack.save());
}

// One output format in the matrix. The last two flags default to true, so only an entry that says
// otherwise (WMA below) loosens those checks.
struct Output
{
    int row;
    const char *extension;
    bool keepsPictureDetails;   // type and description; MP4 keeps the bytes alone
    bool holdsTwoArtists = true; // WMA's author is one text
    bool holdsTotals = true;     // WMA has no track or disc total
};

// The common fields with each total folded into its number ("3" and "12"
// become "3/12"), as formats keep them either way.
std::map<std::string, TagLib::StringList> CommonFieldsFolded(TagLib::PropertyMap fields)
{
    // Example: TRACKNUMBER "3" with TRACKTOTAL "12" becomes "3/12". A number without a total is
    // left alone, and the total is erased either way, so neither side keeps a separate total.
    for (const auto &[number, total] : {std::pair{"TRACKNUMBER", "TRACKTOTAL"}, std::pair{"DISCNUMBER", "DISCTOTAL"}}) {
        if (fields.contains(number) && fields.contains(total))
            fields.replace(number, TagLib::StringList(fields[number].front() + "/" + fields[total].front()));
        fields.erase(total);
    }
    std::map<std::string, TagLib::StringList> common;
    // Every one of the eleven names is always present in the result, an empty list where the file
    // has none, so fields.at below never throws.
    for (const char *name : {"TITLE", "ARTIST", "ALBUM", "ALBUMARTIST", "TRACKNUMBER", "DISCNUMBER", "DATE", "GENRE",
                             "COMPOSER", "COMMENT", "LYRICS"})
        common[name] = fields[name];
    return common;
}

std::vector<EmbeddedPicture> ByType(std::vector<EmbeddedPicture> pictures)
{
    // Sorting by type then bytes lets pictures be compared whatever order a format stores them in.
    std::sort(pictures.begin(), pictures.end(),
              [](const auto &a, const auto &b) { return std::tie(a.type, a.data) < std::tie(b.type, b.data); });
    return pictures;
}

} // namespace

// Every source format TagLib reads pictures from that the converter writes,
// to every output format the catalogue writes well: the pictures' bytes,
// types, MIME types and descriptions, and the common fields, come through.
TEST(TagCarry, PicturesAndFieldsComeThroughEveryFormat)
{
    Folder dir;
    // The m4a rows do not keep picture details, and WMA also holds one artist and no totals; every
    // other row is checked in full.
    const Output outputs[] = {
        {Mp3Row, ".mp3", true},     {AacRow, ".m4a", false},  {AlacRow, ".m4a", false}, {FlacRow, ".flac", true},
        {VorbisRow, ".ogg", true}, {OpusRow, ".opus", true}, {WmaRow, ".wma", true, false, false},
    };
    for (const char *sourceExtension : {".flac", ".mp3", ".m4a", ".ogg", ".opus", ".wma", ".wv"}) {
        const fs::path source = dir / (std::string("source") + sourceExtension);
        testsupport::MakeTone(source, 0.5);
        SetFields(source, LibraryFields());
        // WavPack pictures are written as APE items by the helper above, not through
        // EmbedPictures.
        if (source.extension() == ".wv")
            EmbedApePictures(source);
        else
            ASSERT_TRUE(EmbedPictures(source, CoverPictures())) << source;
        // Expectations come from what the source reads back, not from LibraryFields, so anything
        // the source format itself changes is not blamed on the output.
        const auto fields = CommonFieldsFolded(FieldsOf(source));
        const std::vector<EmbeddedPicture> sourcePictures = EmbeddedPictures(source);
        ASSERT_EQ(sourcePictures.size(), CoverPictures().size());
        for (const Output &out : outputs) {
            SCOPED_TRACE(std::string(sourceExtension) + " to row " + std::to_string(out.row));
            OptionSet options;
            options.C3_01.setItemIndex(out.row);
            options.C4_C6 = true;
            const fs::path output = dir / "out" / (std::string("song") + out.extension);
            fs::create_directories(output.parent_path());
            const ConversionResult result = Convert(options, source, output);
            ASSERT_EQ(result.outcome, ConversionOutcome::Converted) << result.reason.toStdString();

            // MP4 keeps a picture's bytes alone: there each is a front cover without words.
            const auto asKept = [&out](std::vector<EmbeddedPicture> pictures) {
                for (EmbeddedPicture &picture : pictures) {
                    if (!out.keepsPictureDetails)
                        picture = {3, picture.mimeType, {}, picture.data};
                }
                return ByType(std::move(pictures));
            };
            const std::vector<EmbeddedPicture> pictures = EmbeddedPictures(output);
            EXPECT_TRUE(asKept(pictures) == asKept(sourcePictures));
            // Counted separately because sizes can differ even when the sorted, reduced lists
            // compare equal only by accident of duplicates; the ffprobe count checks that the
            // converter sees every picture TagLib does.
            EXPECT_EQ(pictures.size(), sourcePictures.size());
            EXPECT_EQ(AttachedPicturesSeenByTheConverter(output), int(pictures.size()));

            const TagLib::PropertyMap carried = FieldsOf(output);
            for (const auto &[name, values] : CommonFieldsFolded(carried)) {
                const bool number = name == "TRACKNUMBER" || name == "DISCNUMBER";
                if (number && !out.holdsTotals) {
                    // Without totals only the number is expected: "3/12" compares as "3".
                    EXPECT_EQ(values.toString(), fields.at(name).toString().split("/").front()) << name;
                } else if (name == "ARTIST" && !out.holdsTwoArtists) {
                    // A single-text artist is expected as "山田 花子; The Second Artist".
                    EXPECT_EQ(values.toString(), fields.at(name).toString("; ")) << name;
                } else {
                    EXPECT_EQ(values, fields.at(name)) << name << ": " << values.toString(" | ").to8Bit(true);
                }
            }
            // The converter's own copies under other names are gone.
            for (const auto &[name, values] : carried)
                EXPECT_FALSE(name == "DESCRIPTION" || name == "USLT" || name.startsWith("LYRICS-")) << name.to8Bit(true);
            // unsupportedData lists the names TagLib could not map to a property. They are
            // uppercased because their case varies by format.
            for (const TagLib::String &name : carried.unsupportedData()) {
                const TagLib::String upper = name.upper();
                EXPECT_FALSE(upper == "TITLE" || upper == "DATE" || upper == "AUTHOR" || upper.startsWith("LYRICS-"))
                    << name.to8Bit(true);
            }
            if (out.row == Mp3Row) { // the comment as players read it
                // Checked at the frame level: a COMM frame must exist, and no TXXX frame may carry
                // the comment under a COMMENT description.
                TagLib::MPEG::File mp3(output.c_str(), false);
                EXPECT_FALSE(mp3.ID3v2Tag()->frameList("COMM").isEmpty());
                for (const TagLib::ID3v2::Frame *frame : mp3.ID3v2Tag()->frameList("TXXX"))
                    EXPECT_NE(static_cast<const TagLib::ID3v2::UserTextIdentificationFrame *>(frame)->description().upper(),
                              "COMMENT");
            }
            // The same output name is reused for each row, so it is removed before the next
            // conversion.
            fs::remove(output);
        }
        fs::remove(source);
    }
}

// The box clear: the program as it was, the converter's output untouched
// and its command line the same.
TEST(TagCarry, BoxClearLeavesTheConvertersOutput)
{
    Folder dir;
    const fs::path source = dir / "source.flac";
    testsupport::MakeTone(source, 0.5);
    ASSERT_TRUE(EmbedPictures(source, CoverPictures()));
    OptionSet options;
    options.C3_01.setItemIndex(Mp3Row);
    // The arguments are taken before conversion with C4_C6 clear; they must match the ones built
    // after it is set, so C4_C6 never reaches the converter's command line.
    const QList<QByteArray> line = BuildCommandLine(options, source, dir / "a.mp3").argumentBytes();
    ASSERT_EQ(Convert(options, source, dir / "a.mp3").outcome, ConversionOutcome::Converted);
    // With C4_C6 clear the MP3 output has no pictures, which is the converter's own behaviour
    // here.
    EXPECT_TRUE(EmbeddedPictures(dir / "a.mp3").empty());
    options.C4_C6 = true;
    EXPECT_EQ(BuildCommandLine(options, source, dir / "a.mp3").argumentBytes(), line);
}

// Formats without pictures, sources without them, and damaged or hostile
// tags: the output is converted as before, and the conversion is no failure.
TEST(TagCarry, NothingToCarryOrDamagedTagsNeverFailAConversion)
{
    Folder dir;
    const fs::path plain = dir / "plain.flac";
    testsupport::MakeTone(plain, 0.5);
    const fs::path pictured = dir / "pictured.flac";
    testsupport::MakeTone(pictured, 0.5);
    ASSERT_TRUE(EmbedPictures(pictured, CoverPictures()));

    // A FLAC picture block whose picture claims 4 GB, after the stream info.
    QByteArray lying = testsupport::ReadBytes(plain);
    const QByteArray mime = "image/jpeg";
    QByteArray body;
    const auto number = [&body](quint32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            body.append(char((value >> shift) & 0xFF));
    };
    // The picture block body, big-endian per the FLAC format: type, MIME length and MIME, an empty
    // description, the four image dimension fields as zero, then a data length far beyond the
    // bytes that follow.
    number(3);
    number(quint32(mime.size()));
    body.append(mime);
    number(0);
    for (int i = 0; i < 4; ++i)
        number(0);
    number(0xFFFFFFFF);
    body.append("\xFF\xD8\xFF\xE0" + QByteArray(60, 'j')); // what follows is all the "picture" there is
    // Byte 4 is the header of the first metadata block after the four-byte marker, and its top bit
    // marks the last block. That flag moves to the inserted block so the chain still ends
    // properly.
    const bool streamInfoWasLast = (quint8(lying[4]) & 0x80) != 0;
    lying[4] = char(quint8(lying[4]) & 0x7F);
    QByteArray block;
    // Block type 6 is PICTURE, followed by the body length in 24 bits.
    block.append(char(6 | (streamInfoWasLast ? 0x80 : 0)));
    block.append(char((body.size() >> 16) & 0xFF)).append(char((body.size() >> 8) & 0xFF)).append(char(body.size() & 0xFF));
    // Inserted after the marker, the STREAMINFO header and its 34-byte body, so the picture block
    // directly follows STREAMINFO.
    lying.insert(4 + 4 + 34, block + body);
    testsupport::WriteBytes(dir / "lying.flac", lying);

    // An MP3 whose ID3v2 picture frame claims far more than its tag holds.
    const fs::path mp3 = dir / "plain.mp3";
    testsupport::MakeTone(mp3, 0.5);
    // The frame header's size field claims more than the 14 bytes of frame that follow it.
    QByteArray frame("APIC\x07\xFF\xFF\x7F\x00\x00", 10);
    frame.append("\x00image/png\x00\x03\x00", 14);
    QByteArray tag("ID3\x04\x00\x00\x00\x00\x00", 9);
    // The tag size covers only this 24-byte frame, so whatever the frame claims beyond that runs
    // into the audio.
    tag.append(char(frame.size()));
    testsupport::WriteBytes(dir / "truncated.mp3", tag + frame + testsupport::ReadBytes(mp3));

    const fs::path empty = dir / "emptypicture.flac";
    testsupport::MakeTone(empty, 0.5);
    // A picture with no bytes at all, which the case below expects to be dropped.
    ASSERT_TRUE(EmbedPictures(empty, {{3, "image/jpeg", "", QByteArray()}}));
    const fs::path many = dir / "many.flac";
    testsupport::MakeTone(many, 0.5);
    // Fifty copies of the same picture; all fifty are expected in the output.
    ASSERT_TRUE(EmbedPictures(many, std::vector<EmbeddedPicture>(50, CoverPictures()[1])));

    const struct
    {
        fs::path source;
        int row;
        std::size_t pictures;
    } cases[] = {
        {pictured, Mp2Row, 0}, {pictured, Ac3Row, 0}, {plain, Mp3Row, 0},     {dir / "lying.flac", Mp3Row, 0},
        {dir / "truncated.mp3", FlacRow, 0}, {empty, Mp3Row, 0}, {many, Mp3Row, 50},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source.filename().string() + " to row " + std::to_string(c.row));
        OptionSet options;
        options.C3_01.setItemIndex(c.row);
        options.C4_C6 = true;
        // OutputExtension may give nothing, and then the name falls back to .wav.
        const fs::path output = dir / "out" / ("song" + OutputExtension(options).value_or(".wav"));
        fs::create_directories(output.parent_path());
        const ConversionResult result = Convert(options, c.source, output);
        EXPECT_EQ(result.outcome, ConversionOutcome::Converted) << result.reason.toStdString();
        EXPECT_EQ(EmbeddedPictures(output).size(), c.pictures);
        fs::remove(output);
    }
}

// A volume change makes the loudness fields copied from the source wrong:
// they go, whether or not the box is ticked; kept volume keeps them.
TEST(TagCarry, LoudnessFieldsGoWithAVolumeChange)
{
    Folder dir;
    const fs::path source = dir / "source.flac";
    testsupport::MakeTone(source, 0.5);
    TagLib::PropertyMap fields = LibraryFields();
    fields.replace("REPLAYGAIN_TRACK_GAIN", TagLib::StringList("-6.00 dB"));
    fields.replace("R128_TRACK_GAIN", TagLib::StringList("-1536"));
    SetFields(source, fields);
    for (const int row : {Mp3Row, VorbisRow, OpusRow, WmaRow}) {
        // Volume index 0 keeps the volume; LouderRow changes it.
        for (const int volume : {0, LouderRow}) {
            for (const bool box : {false, true}) {
                SCOPED_TRACE("row " + std::to_string(row) + ", volume " + std::to_string(volume) + (box ? ", box" : ""));
                OptionSet options;
                options.C3_01.setItemIndex(row);
                options.C3_05.setItemIndex(volume);
                options.C4_C6 = box;
                const fs::path output = dir / "out" / ("song" + OutputExtension(options).value_or(".wav"));
                fs::create_directories(output.parent_path());
                ASSERT_EQ(Convert(options, source, output).outcome, ConversionOutcome::Converted);
                const TagLib::PropertyMap carried = FieldsOf(output);
                QStringList loudness;
                for (const auto &[name, values] : carried) {
                    // Both the mapped properties and the unmapped names are searched, so no format
                    // can hide a loudness field under a name TagLib does not know.
                    if (name.startsWith("REPLAYGAIN_") || name.startsWith("R128_"))
                        loudness.append(QString::fromStdString(name.to8Bit(true)));
                }
                for (const TagLib::String &name : carried.unsupportedData()) {
                    if (name.upper().startsWith("REPLAYGAIN_") || name.upper().startsWith("R128_"))
                        loudness.append(QString::fromStdString(name.to8Bit(true)));
                }
                if (volume != 0) {
                    EXPECT_TRUE(loudness.isEmpty()) << loudness.join(' ').toStdString();
                } else {
                    // Two is the REPLAYGAIN and R128 pair written into the source.
                    EXPECT_EQ(loudness.size(), 2) << "the converter copies them and nothing takes them away";
                }
                // Only loudness fields go; the title must remain in every case.
                EXPECT_EQ(carried["TITLE"], fields["TITLE"]) << "the other fields stay";
                fs::remove(output);
            }
        }
    }
}

// A FLAC picture block holds at most 16 MiB: a larger scan from an MP3 is
// left out of a FLAC output, which stays whole, and goes into an MP3 one.
TEST(TagCarry, PictureTooLargeForFlacIsLeftOut)
{
    Folder dir;
    const fs::path source = dir / "source.mp3";
    testsupport::MakeTone(source, 0.5);
    // Just over 17 MiB, more than a FLAC block's 24-bit length can count, so it can never fit in a
    // picture block.
    QByteArray scan = "\xFF\xD8\xFF\xE0" + QByteArray(17 * 1024 * 1024, 's') + "\xFF\xD9";
    ASSERT_TRUE(EmbedPictures(source, {{3, "image/jpeg", "scan", scan}, CoverPictures()[1]}));
    OptionSet options;
    options.C4_C6 = true;
    options.C3_01.setItemIndex(FlacRow);
    ASSERT_EQ(Convert(options, source, dir / "a.flac").outcome, ConversionOutcome::Converted);
    // Only the back cover remains, with all its details, and the FLAC file is still readable.
    EXPECT_EQ(EmbeddedPictures(dir / "a.flac"), std::vector<EmbeddedPicture>{CoverPictures()[1]});
    EXPECT_EQ(AttachedPicturesSeenByTheConverter(dir / "a.flac"), 1) << "the converter reads the file whole";
}

// A run on a name decided by a plan (--output) takes the same step.
TEST(TagCarry, DecidedOutputTakesTheStepToo)
{
    Folder dir;
    const fs::path source = dir / "source.flac";
    testsupport::MakeTone(source, 0.5);
    ASSERT_TRUE(EmbedPictures(source, CoverPictures()));
    // The batch program runs as a child process with an empty settings file, so only the two --set
    // values choose the format and turn on C4_C6.
    const prooffixtures::ChildResult run = prooffixtures::RunChild(prooffixtures::BatchPath(),
        {"--settings", testsupport::EmptySettingsFile, "--set", "C3_01=" + std::to_string(Mp3Row), "--set", "C4_C6=1",
         "--output", (dir / "decided.mp3").native(), source.native()});
    ASSERT_EQ(run.exitCode, 0) << run.standardError.constData();
    // Compared without ByType, so the pictures must come through in their original order as well
    // as whole.
    EXPECT_EQ(EmbeddedPictures(dir / "decided.mp3"), CoverPictures());
}
