/*
 * Judges whether a converter's output is a whole recording and whether outputs converted on
 * another machine may stand for sources here. IncompleteOutputReason checks the file size, the
 * header length and the length the converter reports. ArrivedWhole adds link and timestamp checks
 * and reuses it with an empty account. OutputsInRecords parses batch records into a
 * source-to-output map, which OutputsMadeElsewhere stores as FileKey bytes so that owns and
 * hasSource can match paths spelled differently.
 */
#include "run/outputcheck.h"

#include "paths/filekeys.h"
#include "paths/pathtext.h"
#include "system/platform.h"
#include "tags/audiolength.h"

#include <QList>

#include <algorithm>
#include <chrono>

namespace sorvane {

FailureReason IncompleteOutputReason(const std::filesystem::path &file, const ConverterAccount &account)
{
    std::error_code error;
    // A size that cannot be read does not count as empty; the header checks still run.
    if (std::filesystem::file_size(file, error) == 0 && !error)
        return ReasonOf(FailureKind::EmptyOutput);
    // encodedNothing forces a length of 0 so the no-audio branch applies without reading headers;
    // an unreadable header gives no length and skips both checks below.
    const std::optional<double> length = account.encodedNothing ? 0 : HeaderLength(file);
    if (length && *length <= 0)
        return ReasonOf(account.timeRange ? FailureKind::NoAudioInRange : FailureKind::NoAudio);
    // Example: a converter reporting 120 s with a header giving 50 s fails, since 50 < 60; a 70 s
    // header passes. Both numbers are put into the message with one decimal.
    if (length && account.writtenSeconds && *length < *account.writtenSeconds / 2)
        return {FailureKind::OutputCutShort,
                FailureText(FailureKind::OutputCutShort).arg(*account.writtenSeconds, 0, 'f', 1).arg(*length, 0, 'f', 1)};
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
    // A difference of one second or more in either direction rejects the output.
    if (apart >= std::chrono::seconds(1) || apart <= -std::chrono::seconds(1))
        return false;
    // The default account has no written length and encodedNothing false, so only an empty file or
    // a zero header length rejects here.
    return IncompleteOutputReason(output, {}).kind == FailureKind::None;
}

OutputsMadeElsewhere::OutputsMadeElsewhere(const std::unordered_map<std::string, std::string> &outputBySource)
{
    // Keys go through FileKey so different spellings collapse; a source named twice keeps the
    // output inserted last.
    for (const auto &[source, output] : outputBySource)
        m_outputs.insert_or_assign(PathByteString(FileKey(PathFromByteView(source))),
                                   PathByteString(FileKey(PathFromByteView(output))));
}

bool OutputsMadeElsewhere::owns(const std::filesystem::path &source, const std::filesystem::path &output) const
{
    // Skips computing FileKey when nothing was made elsewhere.
    if (m_outputs.empty())
        return false;
    const auto made = m_outputs.find(PathByteString(FileKey(source)));
    // ArrivedWhole reads the file system, so it is reached only after both keys match.
    return made != m_outputs.end() && made->second == PathByteString(FileKey(output)) && ArrivedWhole(source, output);
}

bool OutputsMadeElsewhere::hasSource(const std::filesystem::path &source) const
{
    return !m_outputs.empty() && m_outputs.contains(PathByteString(FileKey(source)));
}

std::unordered_map<std::string, std::string> OutputsInRecords(const QByteArray &records, bool null)
{
    std::unordered_map<std::string, std::string> outputs;
    const auto take = [&outputs](const QList<QByteArray> &fields) {
        // Only records of exactly three fields that start with OK are kept.
        if (fields.size() == 3 && fields[0] == "OK")
            outputs.insert_or_assign(fields[1].toStdString(), fields[2].toStdString());
    };
    if (!null) {
        // Lines with another field count, including an empty last line, are dropped by `take`.
        for (const QByteArray &line : records.split('\n'))
            take(line.split('\t'));
        return outputs;
    }
    QList<QByteArray> fields = records.split('\0');
    fields.removeLast(); // what follows the last NUL: nothing, or a torn record
    for (qsizetype at = 0; at < fields.size();) {
        const bool short_ = fields[at] == "ORPHAN" || fields[at] == "REMOVED"; // two fields, the others three
        // Record length depends on its tag; the clamp lets a truncated final record come up short
        // so `take` drops it.
        const qsizetype count = std::min<qsizetype>(short_ ? 2 : 3, fields.size() - at);
        take(fields.mid(at, count));
        at += count;
    }
    return outputs;
}

} // namespace sorvane
