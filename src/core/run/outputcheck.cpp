#include "run/outputcheck.h"

#include "system/platform.h"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/oggfile.h>

#include <chrono>

namespace sorvane {

namespace {

// The length in seconds that the file's headers give, 0 for headers that say
// there is no audio; nothing for a format whose headers are not read here,
// and for an Ogg stream of length 0: a short one on a single page has the
// same position at its start and its end.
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
    return properties->lengthInMilliseconds() / 1000.0;
}

} // namespace

FailureReason IncompleteOutputReason(const std::filesystem::path &file, const ConverterAccount &account)
{
    std::error_code error;
    if (std::filesystem::file_size(file, error) == 0 && !error)
        return ReasonOf(FailureKind::EmptyOutput);
    const std::optional<double> length = account.encodedNothing ? 0 : HeaderLength(file);
    if (length && *length <= 0)
        return ReasonOf(account.timeRange ? FailureKind::NoAudioInRange : FailureKind::NoAudio);
    if (length && account.writtenSeconds && *length < *account.writtenSeconds / 2)
        return {FailureKind::OutputCutShort,
                ShortOutputReason.arg(*account.writtenSeconds, 0, 'f', 1).arg(*length, 0, 'f', 1)};
    return {};
}

bool ArrivedWhole(const std::filesystem::path &source, const std::filesystem::path &output)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(output, error)))
        return false;
    const std::optional<SizeAndTime> sourceFacts = FileSizeAndTime(source);
    const std::optional<SizeAndTime> outputFacts = FileSizeAndTime(output);
    if (!sourceFacts || !outputFacts)
        return false;
    const auto apart = outputFacts->modified - sourceFacts->modified;
    if (apart >= std::chrono::seconds(1) || apart <= -std::chrono::seconds(1))
        return false;
    return IncompleteOutputReason(output, {}).kind == FailureKind::None;
}

} // namespace sorvane
