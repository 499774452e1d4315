#include "converter/converterprogress.h"

#include "options/optionset.h"

#include <algorithm>

namespace sorvane {
namespace {

// The lines that matter are short; a longer one is kept only up to here.
constexpr qsizetype MaxLineLength = 1000;

double Seconds(int hours, int minutes, int seconds)
{
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

bool AllDigits(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits, or digits, a point and digits.
bool IsDecimal(QByteArrayView text)
{
    const qsizetype point = text.indexOf('.');
    return point < 0 ? AllDigits(text) : AllDigits(text.first(point)) && AllDigits(text.sliced(point + 1));
}

// "HH:MM:SS.ss" as seconds; the hours may have more digits. A time before
// the start ("-00:00:00.02") counts as 0. Anything else ("N/A") is none.
std::optional<double> ClockSeconds(QByteArrayView text)
{
    const bool negative = text.startsWith('-');
    const QList<QByteArray> parts = text.sliced(negative ? 1 : 0).toByteArray().split(':');
    if (parts.size() != 3 || !AllDigits(parts[0]) || !AllDigits(parts[1]) || !IsDecimal(parts[2]))
        return std::nullopt;
    if (negative)
        return 0.0;
    return parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
}

// The value after "name=" up to the next blank, the blanks after "=" skipped.
QByteArrayView FieldValue(QByteArrayView line, QByteArrayView name)
{
    qsizetype at = line.indexOf(name);
    while (at > 0 && line[at - 1] != ' ')
        at = line.indexOf(name, at + 1);
    if (at < 0)
        return {};
    qsizetype begin = at + name.size();
    while (begin < line.size() && line[begin] == ' ')
        ++begin;
    qsizetype end = begin;
    while (end < line.size() && line[end] != ' ')
        ++end;
    return line.sliced(begin, end - begin);
}

// A status line begins with the frame count, or with the size for sound alone.
bool IsStatusLine(QByteArrayView line)
{
    return line.startsWith("frame=") || line.startsWith("size=") || line.startsWith("Lsize=");
}

} // namespace

std::optional<TimeRange> TimeRangeOf(const OptionSet &options)
{
    if (!options.C4_C5)
        return std::nullopt;
    const auto &f = options.C4_01;
    return TimeRange{Seconds(f[0], f[1], f[2]), Seconds(f[3], f[4], f[5])};
}

std::optional<double> ExpectedLength(std::optional<double> duration, std::optional<TimeRange> range)
{
    if (!range)
        return duration;
    if (!duration)
        return range->length;
    return std::clamp(*duration - range->start, 0.0, range->length);
}

ConverterProgress::ConverterProgress(std::optional<TimeRange> range) : m_range(range)
{
}

bool ConverterProgress::append(QByteArrayView chunk)
{
    bool changed = false;
    for (const char c : chunk) {
        if (c == '\n' || c == '\r')
            changed = takeLine() || changed;
        else if (m_line.size() < MaxLineLength)
            m_line.append(c);
    }
    return changed;
}

bool ConverterProgress::takeLine()
{
    const QByteArray line = m_line.trimmed();
    m_line.clear();
    if (line.startsWith("Duration: ") && !m_durationRead) {
        m_durationRead = true;
        const QByteArrayView value = QByteArrayView(line).sliced(10);
        const qsizetype comma = value.indexOf(',');
        m_duration = ClockSeconds(comma < 0 ? value : value.first(comma));
        return m_duration.has_value();
    }
    if (!IsStatusLine(line))
        return false;
    const std::optional<double> time = ClockSeconds(FieldValue(line, "time="));
    if (!time || *time <= m_written)
        return false;
    m_written = *time;
    return true;
}

std::optional<double> ConverterProgress::fraction() const
{
    const std::optional<double> expected = expectedLength();
    if (!expected || *expected <= 0)
        return std::nullopt;
    return std::min(m_written / *expected, 1.0);
}

} // namespace sorvane
