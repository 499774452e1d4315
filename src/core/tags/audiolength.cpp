/*
 * Reads audio lengths from file headers through TagLib's fast property reading, without decoding
 * audio; HeaderLengths splits the list into index ranges and fills one result slot per file from
 * each range.
 */
#include "tags/audiolength.h"

#include "sources/workparts.h"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/oggfile.h>

namespace sorvane {

namespace {

// A few hundred headers are worth a thread of their own.
constexpr std::size_t SmallestPartOfHeaders = 256;

} // namespace

std::optional<double> HeaderLength(const std::filesystem::path &file)
{
    const TagLib::FileRef ref(file.c_str(), true, TagLib::AudioProperties::Fast);
    if (ref.isNull())
        return ref.file() ? std::optional<double>(0) : std::nullopt;
    const TagLib::AudioProperties *properties = ref.audioProperties();
    if (!properties || properties->sampleRate() <= 0)
        return 0;
    if (properties->lengthInMilliseconds() <= 0 && dynamic_cast<const TagLib::Ogg::File *>(ref.file()))
        return std::nullopt;
    // E.g. 183456 ms gives 183.456 seconds.
    return properties->lengthInMilliseconds() / 1000.0;
}

std::vector<std::optional<double>> HeaderLengths(const std::vector<std::filesystem::path> &files)
{
    // Sized up front so each range writes only its own slots, never resizing the vector.
    std::vector<std::optional<double>> lengths(files.size());
    WorkInParts(files.size(), PartCount(files.size(), SmallestPartOfHeaders),
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    for (std::size_t index = begin; index < end; ++index)
                        lengths[index] = HeaderLength(files[index]);
                });
    return lengths;
}

} // namespace sorvane
