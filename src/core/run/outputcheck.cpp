#include "run/outputcheck.h"

#include "paths/filekeys.h"
#include "paths/pathtext.h"
#include "system/platform.h"
#include "tags/audiolength.h"

#include <chrono>

namespace sorvane {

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

OutputsMadeElsewhere::OutputsMadeElsewhere(const std::unordered_map<std::string, std::string> &outputBySource)
{
    for (const auto &[source, output] : outputBySource)
        m_outputs.insert_or_assign(PathByteString(FileKey(PathFromByteView(source))),
                                   PathByteString(FileKey(PathFromByteView(output))));
}

bool OutputsMadeElsewhere::owns(const std::filesystem::path &source, const std::filesystem::path &output) const
{
    if (m_outputs.empty())
        return false;
    const auto made = m_outputs.find(PathByteString(FileKey(source)));
    return made != m_outputs.end() && made->second == PathByteString(FileKey(output)) && ArrivedWhole(source, output);
}

} // namespace sorvane
