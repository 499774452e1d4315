#include "tags/tagcarry.h"

#include "options/optionset.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <algorithm>
#include <mutex>
#include <array>
#include <string_view>
#include <vector>

namespace sorvane {

namespace {

using TagLib::ByteVector;
using TagLib::String;

constexpr int FrontCover = 3;
constexpr int BackCover = 4;

// Pictures as TagLib holds them: the bytes are shared, not copied.
struct Picture
{
    int type = FrontCover;
    String mimeType;
    String description;
    ByteVector data;
};
using Pictures = std::vector<Picture>;

// The outputs whose formats hold pictures and fields that players read.
constexpr std::array<std::string_view, 12> TaggedExtensions{".mp3", ".m4a", ".mp4", ".m4b", ".flac", ".ogg",
                                                           ".oga",  ".opus", ".wma", ".wav", ".aif", ".aiff"};

// The fields carried from the source, under TagLib's common names.
const TagLib::StringList &CommonFields()
{
    static const TagLib::StringList fields = [] {
        TagLib::StringList list;
        for (const char *name : {"TITLE", "ARTIST", "ALBUM", "ALBUMARTIST", "TRACKNUMBER", "TRACKTOTAL", "DISCNUMBER",
                                 "DISCTOTAL", "DATE", "GENRE", "COMPOSER", "COMMENT", "LYRICS"})
            list.append(name);
        return list;
    }();
    return fields;
}

String MimeTypeOf(const ByteVector &data)
{
    if (data.startsWith(ByteVector("\xFF\xD8\xFF", 3)))
        return "image/jpeg";
    if (data.startsWith(ByteVector("\x89PNG", 4)))
        return "image/png";
    if (data.startsWith("GIF8"))
        return "image/gif";
    if (data.startsWith("BM"))
        return "image/bmp";
    return {};
}

// Reading the source's pictures, one way for each family of tags.

// What is carried at most: a picture larger than a scan at print size, or
// more pictures than any library keeps, come from damaged or hostile tags.
constexpr unsigned LargestPicture = 16 * 1024 * 1024;
constexpr unsigned AllPicturesAtMost = 64 * 1024 * 1024;
constexpr std::size_t MostPictures = 64;

// Whether the bytes can be a whole image: a JPEG, PNG or GIF must end as its
// format ends (a damaged tag gives a picture cut short); other kinds pass.
bool LooksWhole(const ByteVector &data)
{
    if (data.size() < 16)
        return false;
    if (data.startsWith(ByteVector("\xFF\xD8\xFF", 3))) // its end marker, maybe with padding after
        return data.mid(data.size() - std::min(data.size(), 64u)).find(ByteVector("\xFF\xD9", 2)) >= 0;
    if (data.startsWith(ByteVector("\x89PNG", 4)))
        return data.endsWith(ByteVector("IEND\xAE\x42\x60\x82", 8));
    if (data.startsWith("GIF8"))
        return data.endsWith(ByteVector("\x3B", 1));
    return true;
}

// Picture types are 0 to 20; any other number counts as "other".
int KnownType(unsigned type)
{
    return type <= 20 ? int(type) : 0;
}

void Take(Pictures &pictures, Picture picture)
{
    unsigned total = 0;
    for (const Picture &taken : pictures)
        total += taken.data.size();
    if (pictures.size() < MostPictures && picture.data.size() <= LargestPicture
        && total + picture.data.size() <= AllPicturesAtMost && LooksWhole(picture.data)) {
        picture.type = KnownType(unsigned(picture.type));
        pictures.push_back(std::move(picture));
    }
}

Pictures FromFlacPictures(const TagLib::List<TagLib::FLAC::Picture *> &list)
{
    Pictures pictures;
    for (const TagLib::FLAC::Picture *picture : list)
        Take(pictures, {picture->type(), picture->mimeType(), picture->description(), picture->data()});
    return pictures;
}

Pictures FromId3v2(const TagLib::ID3v2::Tag *tag)
{
    Pictures pictures;
    if (!tag)
        return pictures;
    for (const TagLib::ID3v2::Frame *frame : tag->frameList("APIC")) {
        if (const auto *apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frame))
            Take(pictures, {apic->type(), apic->mimeType(), apic->description(), apic->picture()});
    }
    return pictures;
}

Pictures FromMp4(const TagLib::MP4::Tag *tag)
{
    Pictures pictures;
    if (!tag || !tag->contains("covr"))
        return pictures;
    for (const TagLib::MP4::CoverArt &art : tag->item("covr").toCoverArtList())
        Take(pictures, {FrontCover, MimeTypeOf(art.data()), {}, art.data()});
    return pictures;
}

Pictures FromAsf(const TagLib::ASF::Tag *tag)
{
    Pictures pictures;
    if (!tag || !tag->contains("WM/Picture"))
        return pictures;
    for (const TagLib::ASF::Attribute &attribute : tag->attribute("WM/Picture")) {
        const TagLib::ASF::Picture picture = attribute.toPicture();
        if (picture.isValid())
            Take(pictures, {picture.type(), picture.mimeType(), picture.description(), picture.picture()});
    }
    return pictures;
}

// APE tags keep a picture as "COVER ART (FRONT)" and the like: a file name, a
// NUL, then the bytes.
Pictures FromApe(const TagLib::APE::Tag *tag)
{
    Pictures pictures;
    if (!tag)
        return pictures;
    for (const auto &[key, item] : tag->itemListMap()) {
        if (!key.upper().startsWith("COVER ART") || item.type() != TagLib::APE::Item::Binary)
            continue;
        const ByteVector value = item.binaryData();
        const int nul = value.find('\0');
        if (nul < 0)
            continue;
        const ByteVector data = value.mid(nul + 1);
        const int type = key.upper() == "COVER ART (FRONT)" ? FrontCover : key.upper() == "COVER ART (BACK)" ? BackCover : 0;
        Take(pictures, {type, MimeTypeOf(data), String(value.mid(0, nul), String::UTF8), data});
    }
    return pictures;
}

Pictures SourcePictures(TagLib::File *file)
{
    using namespace TagLib;
    if (auto *flac = dynamic_cast<FLAC::File *>(file))
        return FromFlacPictures(flac->pictureList());
    if (auto *mpeg = dynamic_cast<MPEG::File *>(file))
        return FromId3v2(mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr);
    if (auto *wav = dynamic_cast<RIFF::WAV::File *>(file))
        return FromId3v2(wav->hasID3v2Tag() ? wav->ID3v2Tag() : nullptr);
    if (auto *aiff = dynamic_cast<RIFF::AIFF::File *>(file))
        return FromId3v2(aiff->hasID3v2Tag() ? aiff->tag() : nullptr);
    if (auto *mp4 = dynamic_cast<MP4::File *>(file))
        return FromMp4(mp4->tag());
    if (auto *vorbis = dynamic_cast<Ogg::Vorbis::File *>(file))
        return FromFlacPictures(vorbis->tag()->pictureList());
    if (auto *opus = dynamic_cast<Ogg::Opus::File *>(file))
        return FromFlacPictures(opus->tag()->pictureList());
    if (auto *oggFlac = dynamic_cast<Ogg::FLAC::File *>(file))
        return oggFlac->tag() ? FromFlacPictures(oggFlac->tag()->pictureList()) : Pictures();
    if (auto *asf = dynamic_cast<ASF::File *>(file))
        return FromAsf(asf->tag());
    if (auto *ape = dynamic_cast<APE::File *>(file))
        return FromApe(ape->APETag());
    if (auto *wavPack = dynamic_cast<WavPack::File *>(file))
        return FromApe(wavPack->APETag());
    return {};
}

// Writing them into the output, one way for each family of tags.

void AddToId3v2(TagLib::ID3v2::Tag *tag, const Pictures &pictures)
{
    for (const Picture &picture : pictures) {
        auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setTextEncoding(String::UTF8);
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::Type(picture.type));
        frame->setMimeType(picture.mimeType);
        frame->setDescription(picture.description);
        frame->setPicture(picture.data);
        tag->addFrame(frame);
    }
}

// A FLAC metadata block's length has 24 bits (TagLib 1.13 writes a longer
// one wrong, which would leave the output unreadable).
bool FitsFlacBlock(const Picture &picture)
{
    const std::size_t block = 32 + picture.mimeType.data(String::UTF8).size()
        + picture.description.data(String::UTF8).size() + picture.data.size();
    return block <= 0xFFFFFF;
}

TagLib::FLAC::Picture *NewFlacPicture(const Picture &picture)
{
    auto *block = new TagLib::FLAC::Picture;
    block->setType(TagLib::FLAC::Picture::Type(picture.type));
    block->setMimeType(picture.mimeType);
    block->setDescription(picture.description);
    block->setData(picture.data);
    return block;
}

void AddToMp4(TagLib::MP4::Tag *tag, const Pictures &pictures)
{
    TagLib::MP4::CoverArtList covers;
    for (const Picture &picture : pictures) {
        const String mime = picture.mimeType.isEmpty() ? MimeTypeOf(picture.data) : picture.mimeType;
        const auto format = mime == "image/jpeg" ? TagLib::MP4::CoverArt::JPEG
            : mime == "image/png"                ? TagLib::MP4::CoverArt::PNG
            : mime == "image/gif"                ? TagLib::MP4::CoverArt::GIF
            : mime == "image/bmp"                ? TagLib::MP4::CoverArt::BMP
                                                 : TagLib::MP4::CoverArt::Unknown;
        covers.append(TagLib::MP4::CoverArt(format, picture.data));
    }
    tag->setItem("covr", covers);
}

void AddToAsf(TagLib::ASF::Tag *tag, const Pictures &pictures)
{
    for (const Picture &picture : pictures) {
        TagLib::ASF::Picture asf;
        asf.setType(TagLib::ASF::Picture::Type(picture.type));
        asf.setMimeType(picture.mimeType);
        asf.setDescription(picture.description);
        asf.setPicture(picture.data);
        tag->addAttribute("WM/Picture", TagLib::ASF::Attribute(asf));
    }
}

// False for an output whose tags hold no pictures.
bool AddPictures(TagLib::File *file, const Pictures &pictures)
{
    using namespace TagLib;
    if (auto *mpeg = dynamic_cast<MPEG::File *>(file))
        AddToId3v2(mpeg->ID3v2Tag(true), pictures);
    else if (auto *wav = dynamic_cast<RIFF::WAV::File *>(file))
        AddToId3v2(wav->ID3v2Tag(), pictures);
    else if (auto *aiff = dynamic_cast<RIFF::AIFF::File *>(file))
        AddToId3v2(aiff->tag(), pictures);
    else if (auto *flac = dynamic_cast<FLAC::File *>(file))
        std::for_each(pictures.begin(), pictures.end(), [flac](const Picture &p) {
            if (FitsFlacBlock(p))
                flac->addPicture(NewFlacPicture(p));
        });
    else if (auto *oggFlac = dynamic_cast<Ogg::FLAC::File *>(file); oggFlac && oggFlac->tag())
        std::for_each(pictures.begin(), pictures.end(), [oggFlac](const Picture &p) { oggFlac->tag()->addPicture(NewFlacPicture(p)); });
    else if (auto *vorbis = dynamic_cast<Ogg::Vorbis::File *>(file))
        std::for_each(pictures.begin(), pictures.end(), [vorbis](const Picture &p) { vorbis->tag()->addPicture(NewFlacPicture(p)); });
    else if (auto *opus = dynamic_cast<Ogg::Opus::File *>(file))
        std::for_each(pictures.begin(), pictures.end(), [opus](const Picture &p) { opus->tag()->addPicture(NewFlacPicture(p)); });
    else if (auto *mp4 = dynamic_cast<MP4::File *>(file))
        AddToMp4(mp4->tag(), pictures);
    else if (auto *asf = dynamic_cast<ASF::File *>(file))
        AddToAsf(asf->tag(), pictures);
    else
        return false;
    return true;
}

// The fields.

bool IsLoudnessField(const String &name)
{
    const String upper = name.upper();
    return upper.find("REPLAYGAIN_") >= 0 || upper.find("R128_") >= 0;
}

// The names the converter gives a common field in some formats: a comment
// becomes "DESCRIPTION", lyrics "LYRICS-XXX" (with the language).
bool IsConvertersNameFor(const String &name, const String &field)
{
    if (field == "COMMENT")
        return name == "DESCRIPTION";
    if (field == "LYRICS")
        return name.startsWith("LYRICS-") || name == "UNSYNCEDLYRICS" || name == "USLT";
    return false;
}

// The source's common fields over the output's; the converter's copy of one
// under another name, holding exactly its values, goes when the source has
// no field of that name itself.
void TakeCommonFields(const TagLib::PropertyMap &source, TagLib::PropertyMap &output)
{
    TagLib::StringList copies;
    for (const auto &[name, values] : output) {
        if (source.contains(name))
            continue;
        const bool copy = std::any_of(CommonFields().begin(), CommonFields().end(), [&](const String &field) {
            return IsConvertersNameFor(name, field) && source.contains(field) && source[field] == values;
        });
        if (copy)
            copies.append(name);
    }
    for (const String &name : copies)
        output.erase(name);
    for (const String &field : CommonFields()) {
        if (source.contains(field))
            output.replace(field, source[field]);
    }
}

// The converter's copies of common fields that TagLib has no common name
// for: an MP3 comment as a "TXXX:COMMENT" frame, which players do not show as
// the comment; WMA attributes beside the standard ones ("title", "Author",
// "date", "lyrics-XXX"). They go; the fields are written the standard way.
// Whether any went.
bool DropConvertersOwnCopies(TagLib::File *file, const TagLib::PropertyMap &source)
{
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file); mpeg && mpeg->hasID3v2Tag() && source.contains("COMMENT")) {
        TagLib::ID3v2::Tag *tag = mpeg->ID3v2Tag();
        std::vector<TagLib::ID3v2::Frame *> copies;
        for (TagLib::ID3v2::Frame *frame : tag->frameList("TXXX")) {
            const auto *text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame *>(frame);
            if (text && text->description().upper() == "COMMENT")
                copies.push_back(frame);
        }
        for (TagLib::ID3v2::Frame *frame : copies)
            tag->removeFrame(frame);
        return !copies.empty();
    }
    if (dynamic_cast<TagLib::ASF::File *>(file)) {
        TagLib::StringList copies;
        const TagLib::PropertyMap fields = file->properties();
        for (const String &name : fields.unsupportedData()) {
            const String upper = name.upper();
            const bool copy = upper == "TITLE" || upper == "AUTHOR" || upper == "DESCRIPTION" || upper == "DATE"
                || upper == "LYRICS" || upper.startsWith("LYRICS-");
            if (copy)
                copies.append(name);
        }
        file->removeUnsupportedProperties(copies);
        return !copies.isEmpty();
    }
    return false;
}

// MP4 keeps a number and its total in one field ("3/12"): the totals go there.
void FoldTotals(TagLib::PropertyMap &fields)
{
    for (const auto &[number, total] : {std::pair<const char *, const char *>{"TRACKNUMBER", "TRACKTOTAL"},
                                        std::pair<const char *, const char *>{"DISCNUMBER", "DISCTOTAL"}}) {
        if (fields.contains(number) && fields.contains(total) && !fields[number].isEmpty() && !fields[total].isEmpty()
            && fields[number].front().find("/") < 0)
            fields.replace(number, TagLib::StringList(fields[number].front() + "/" + fields[total].front()));
        fields.erase(total);
    }
}

// WMA keeps one artist text: several artists go into it as one.
void JoinArtists(TagLib::PropertyMap &fields)
{
    if (fields.contains("ARTIST") && fields["ARTIST"].size() > 1)
        fields.replace("ARTIST", TagLib::StringList(fields["ARTIST"].toString("; ")));
}

bool ChangeFields(TagLib::File *file, TagLib::PropertyMap wanted)
{
    if (wanted == file->properties())
        return false;
    if (dynamic_cast<TagLib::MP4::File *>(file))
        FoldTotals(wanted);
    if (dynamic_cast<TagLib::ASF::File *>(file))
        JoinArtists(wanted);
    file->setProperties(wanted);
    return true;
}

// Takes them out of `fields`, and those TagLib has no common name for out of
// the file; whether it did the latter.
bool DropLoudnessFields(TagLib::File *file, TagLib::PropertyMap &fields)
{
    TagLib::StringList names;
    for (const auto &[name, values] : fields) {
        if (IsLoudnessField(name))
            names.append(name);
    }
    for (const String &name : names)
        fields.erase(name);
    TagLib::StringList raw;
    for (const String &name : fields.unsupportedData()) {
        if (IsLoudnessField(name))
            raw.append(name);
    }
    if (raw.isEmpty())
        return false;
    file->removeUnsupportedProperties(raw);
    return true;
}

// Writes the measured loudness fields: through the property map where the
// format has names for them, else as MP4's freeform iTunes items and ASF's
// attributes of those names, as the common scanners write them.
bool SetLoudnessFields(TagLib::File *file, TagLib::PropertyMap &wanted, const std::map<QString, QString> &fields)
{
    const auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file);
    const auto *asf = dynamic_cast<TagLib::ASF::File *>(file);
    for (const auto &[name, value] : fields) {
        const String key(name.toStdString(), String::UTF8);
        const String text(value.toStdString(), String::UTF8);
        if (mp4)
            mp4->tag()->setItem("----:com.apple.iTunes:" + key, TagLib::MP4::Item(TagLib::StringList(text)));
        else if (asf)
            asf->tag()->setAttribute(key, TagLib::ASF::Attribute(text));
        else
            wanted.replace(key, text);
    }
    return !fields.empty() && (mp4 || asf);
}

bool HoldsTags(const std::filesystem::path &output)
{
    std::string extension = output.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return std::find(TaggedExtensions.begin(), TaggedExtensions.end(), extension) != TaggedExtensions.end();
}

// Writes the tags alone: an MP3 gets no ID3v1 tag it did not have.
bool Save(TagLib::File *file)
{
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file))
        return mpeg->save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
    return file->save();
}

String Text(const QString &text)
{
    return String(text.toStdString(), String::UTF8);
}

QString Text(const String &text)
{
    return QString::fromStdString(text.to8Bit(true));
}

} // namespace

TagCarry TagCarryOf(const OptionSet &options)
{
    return {options.C4_C6, EffectiveRow(options.C3_05) != 0, {}};
}

bool CarryTags(const std::filesystem::path &source, const std::filesystem::path &output, TagCarry carry)
{
    if (!carry.any() || !HoldsTags(output))
        return true;
    // TagLib fills some of its tables the first time they are used, unguarded:
    // one step at a time in the whole program.
    static std::mutex taglib;
    const std::lock_guard<std::mutex> alone(taglib);
    Pictures pictures;
    TagLib::PropertyMap sourceFields;
    if (carry.picturesAndFields) {
        const TagLib::FileRef in(source.c_str(), false);
        if (!in.isNull()) {
            pictures = SourcePictures(in.file());
            sourceFields = in.file()->properties();
        }
    }
    const TagLib::FileRef out(output.c_str(), false);
    if (out.isNull() || out.file()->readOnly())
        return true;
    TagLib::File *file = out.file();
    bool changed = carry.picturesAndFields && !sourceFields.isEmpty() && DropConvertersOwnCopies(file, sourceFields);
    const TagLib::PropertyMap before = file->properties();
    TagLib::PropertyMap wanted = before;
    if (carry.picturesAndFields)
        TakeCommonFields(sourceFields, wanted);
    changed = ((carry.dropLoudness || !carry.loudnessFields.empty()) && DropLoudnessFields(file, wanted)) || changed;
    const bool ownFields = SetLoudnessFields(file, wanted, carry.loudnessFields);
    changed = ChangeFields(file, wanted) || ownFields || changed;
    if (!pictures.empty())
        changed = AddPictures(file, pictures) || changed;
    return !changed || Save(file);
}

std::vector<EmbeddedPicture> EmbeddedPictures(const std::filesystem::path &file)
{
    std::vector<EmbeddedPicture> pictures;
    const TagLib::FileRef ref(file.c_str(), false);
    if (ref.isNull())
        return pictures;
    for (const Picture &picture : SourcePictures(ref.file()))
        pictures.push_back({picture.type, Text(picture.mimeType), Text(picture.description),
                            QByteArray(picture.data.data(), qsizetype(picture.data.size()))});
    return pictures;
}

bool EmbedPictures(const std::filesystem::path &file, const std::vector<EmbeddedPicture> &pictures)
{
    const TagLib::FileRef ref(file.c_str(), false);
    if (ref.isNull() || ref.file()->readOnly())
        return false;
    Pictures taglibPictures;
    for (const EmbeddedPicture &picture : pictures)
        taglibPictures.push_back({picture.type, Text(picture.mimeType), Text(picture.description),
                                  ByteVector(picture.data.constData(), unsigned(picture.data.size()))});
    return AddPictures(ref.file(), taglibPictures) && Save(ref.file());
}

} // namespace sorvane
