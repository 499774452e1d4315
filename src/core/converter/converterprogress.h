#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace sorvane {

class OptionSet;

// The part of the source a conversion takes when the time range is on, in seconds.
struct TimeRange
{
    double start = 0;
    double length = 0;
};

// The range the options ask for, or none when the time range is off.
std::optional<TimeRange> TimeRangeOf(const OptionSet &options);

// How long the output of a source of `duration` seconds will be: the whole
// duration, or with a time range the range's length or what is left of the
// source after its start, whichever is shorter. Without a duration a range's
// length is the best guess; without either the length is unknown.
std::optional<double> ExpectedLength(std::optional<double> duration, std::optional<TimeRange> range);

// How far one conversion is, read from what the converter writes to its
// standard error: the input's "Duration:" line, then status lines with
// "time=", the length written so far; lines end with CR or LF.
// Bytes may come in chunks that split a line anywhere; memory stays bounded.
class ConverterProgress
{
public:
    explicit ConverterProgress(std::optional<TimeRange> range = std::nullopt);

    // Takes the next bytes; true when the duration or the length written changed.
    bool append(QByteArrayView chunk);

    // The source's duration in seconds, once read and when the converter knows it.
    std::optional<double> duration() const { return m_duration; }
    std::optional<double> expectedLength() const { return ExpectedLength(m_duration, m_range); }
    // Seconds of output written so far.
    double written() const { return m_written; }
    // From 0 to 1, never falling; unknown while the expected length is unknown or zero.
    std::optional<double> fraction() const;

private:
    bool takeLine();

    std::optional<TimeRange> m_range;
    std::optional<double> m_duration;
    bool m_durationRead = false;
    double m_written = 0;
    QByteArray m_line;
};

} // namespace sorvane
