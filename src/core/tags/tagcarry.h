#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <map>
#include <vector>

namespace sorvane {

class OptionSet;

// What happens to an output's tags between the converter's end and the
// output taking its name. The converter copies most of the source's tags
// itself but drops every picture (-vn), and loses or renames some fields.
struct TagCarry
{
    // CheckBox6: the source's pictures, and the common fields the converter lost.
    bool picturesAndFields = false;
    // A volume change makes the loudness fields copied from the source wrong.
    bool dropLoudness = false;
    // Loudness fields measured for this output (ReplayGain), in place of any
    // the converter copied; by their names as TagLib's property maps have them.
    std::map<QString, QString> loudnessFields;

    bool any() const { return picturesAndFields || dropLoudness || !loudnessFields.empty(); }
};
TagCarry TagCarryOf(const OptionSet &options);

// Carries tags from `source` into `output` (the converter's finished file) as
// `carry` says, with TagLib. Pictures keep their bytes, type, description and
// MIME type as far as the output's format holds them; the common fields
// (title, artists, album, album artist, track and disc numbers with totals,
// date, genre, composer, comment, lyrics) are made the source's where the
// converter dropped or changed them, and its copies under other names go.
// A source whose tags cannot be read, an output format without pictures or
// tags, and damaged tags all leave the output as the converter made it.
// False only when the output could not be written, which may have left it
// damaged.
bool CarryTags(const std::filesystem::path &source, const std::filesystem::path &output, TagCarry carry);

// A picture in a file's tags: its type (3 the front cover, 4 the back, as
// ID3v2 and FLAC number them), MIME type, description and bytes.
struct EmbeddedPicture
{
    int type = 3;
    QString mimeType;
    QString description;
    QByteArray data;

    bool operator==(const EmbeddedPicture &) const = default;
};
// The pictures in `file`'s tags, in their order; none when it cannot be read.
std::vector<EmbeddedPicture> EmbeddedPictures(const std::filesystem::path &file);
// Adds `pictures` to `file`'s tags. False when its format holds no pictures
// or it could not be written.
bool EmbedPictures(const std::filesystem::path &file, const std::vector<EmbeddedPicture> &pictures);

} // namespace sorvane
