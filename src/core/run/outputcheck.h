#pragma once

#include "failures.h"

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

namespace sorvane {

// What the converter said of an output it finished.
struct ConverterAccount
{
    bool encodedNothing = false;       // it encoded no audio at all
    std::optional<double> writtenSeconds; // how much audio it says it wrote
    bool timeRange = false;            // it was asked for a part of the source
};

// Why the output the converter finished at `file` is not a whole recording
// (kind None when it is one): the file is empty; the converter encoded nothing, or the
// file's headers (in the formats whose headers this program reads) say it
// holds no audio; or the headers give less than half the length the
// converter says it wrote. A file whose headers cannot be read is taken on
// the converter's word. Reads the headers only, never the audio.
FailureReason IncompleteOutputReason(const std::filesystem::path &file, const ConverterAccount &account);

// Whether `output`, converted from `source` elsewhere (on another machine)
// and brought here, can stand as this source's conversion: a file of its own,
// not a link; a whole recording by the checks above; with the source's date
// (to the second), as a conversion gives it, so that an older output of the
// same name does not pass for a new one.
bool ArrivedWhole(const std::filesystem::path &source, const std::filesystem::path &output);

// The outputs that the OK records among `records` name, by their sources
// (paths as bytes): records as sorvane-batch prints them, NUL-ended fields
// with `null`, else TAB-separated lines. Other records are passed over.
std::unordered_map<std::string, std::string> OutputsInRecords(const QByteArray &records, bool null);

// Outputs converted elsewhere (on other machines) for some sources, as their
// records name them: paths spelled in any way, kept by FileKey().
class OutputsMadeElsewhere
{
public:
    OutputsMadeElsewhere() = default;
    explicit OutputsMadeElsewhere(const std::unordered_map<std::string, std::string> &outputBySource);

    bool empty() const { return m_outputs.empty(); }
    // Whether an output was made elsewhere for `source`, whole or not.
    bool hasSource(const std::filesystem::path &source) const;
    // Whether `output` is the conversion of `source` made elsewhere and here whole (ArrivedWhole()).
    bool owns(const std::filesystem::path &source, const std::filesystem::path &output) const;

private:
    std::unordered_map<std::string, std::string> m_outputs; // by source, as FileKey() bytes
};

} // namespace sorvane
