/*
 * Tracks how far a whole run is. Each source weighs either its expected length in seconds or,
 * while that is unknown, its byte size. learnLength moves a source from the size sums to the
 * length sums. update and end add what was written or finished, and after each change refresh
 * recomputes the estimate and advances the shown fraction, which only ever rises. timeLeft
 * extrapolates the shown fraction over the elapsed time.
 */
#include "run/runprogress.h"

#include "converter/converterprogress.h"

#include <algorithm>
#include <cmath>

namespace sorvane {

int WholePercent(double fraction)
{
    // The 1e-9 lifts float error back over the percent. 0.29 * 100 is 28.999999999999996 in a
    // double, and without the nudge it would floor to 28 instead of 29.
    return int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100 + 1e-9));
}

RunProgress::RunProgress(std::vector<qint64> sourceSizes, const std::vector<std::optional<double>> &expectedLengths)
{
    m_sources.reserve(sourceSizes.size());
    for (std::size_t index = 0; index < sourceSizes.size(); ++index) {
        Source &source = m_sources.emplace_back();
        // A size of -1 (a file that cannot be read) weighs nothing at all.
        source.size = std::max<qint64>(sourceSizes[index], 0);
        m_otherSizes += double(source.size);
        // expectedLengths may be shorter than the size list or empty; the sources beyond it start
        // with only their size.
        if (index < expectedLengths.size() && expectedLengths[index])
            learnLength(source, *expectedLengths[index]);
    }
}

void RunProgress::learnLength(Source &source, double length)
{
    // Learning a length again only corrects the lengths sum. The first time, the source's size
    // also moves from the unknown pool to the known one, so each byte is counted in exactly one
    // pool.
    if (source.length) {
        m_knownLengths += length - *source.length;
    } else {
        m_otherSizes -= double(source.size);
        m_knownSizes += double(source.size);
        m_knownLengths += length;
    }
    source.length = length;
}

void RunProgress::update(int index, const ConverterProgress &progress)
{
    Source &source = m_sources.at(std::size_t(index));
    const std::optional<double> length = progress.expectedLength();
    // A late report for an ended source is ignored, so it cannot undo the full weight that end()
    // gave it.
    if (source.ended || !length)
        return;
    // The converter's duration corrects the headers; its guess from the time range alone does not.
    if ((progress.duration() || !source.length) && source.length != length)
        learnLength(source, *length);
    // Capping at the length keeps a source's written seconds, and thus m_knownWritten, from
    // passing what it weighs.
    const double written = std::min(progress.written(), *source.length);
    m_knownWritten += written - source.written;
    source.written = written;
    refresh();
}

void RunProgress::end(int index)
{
    Source &source = m_sources.at(std::size_t(index));
    if (source.ended)
        return;
    source.ended = true;
    ++m_ended;
    // Ending counts the source as wholly done. With a known length its written seconds jump to
    // that length; without one, its size joins the ended sizes and is converted at the current
    // rate in estimate().
    if (source.length) {
        m_knownWritten += *source.length - source.written;
        source.written = *source.length;
    } else {
        m_otherEndedSizes += double(source.size);
    }
    refresh();
}

void RunProgress::endAll()
{
    for (std::size_t index = 0; index < m_sources.size(); ++index)
        end(int(index));
    // m_shown is set to 1 here even if refresh() did not already do so.
    m_shown = 1;
}

// Done over all to do, in seconds where any length is known, else in bytes.
double RunProgress::estimate() const
{
    // Rate example: known lengths of 600 s over 60,000,000 bytes give 1e-5 s per byte, so an
    // unknown 10,000,000-byte source weighs 100 s. With no length known yet, the rate of 1 leaves
    // everything in bytes.
    const double secondsPerByte = m_knownSizes > 0 ? m_knownLengths / m_knownSizes : 1;
    const double total = m_knownLengths + m_otherSizes * secondsPerByte;
    // When nothing weighs anything (all sizes zero, no lengths), the share of ended sources stands
    // in for the estimate.
    if (total <= 0)
        return double(m_ended) / double(m_sources.size());
    return std::clamp((m_knownWritten + m_otherEndedSizes * secondsPerByte) / total, 0.0, 1.0);
}

void RunProgress::refresh()
{
    if (m_ended == m_sources.size()) {
        m_shown = 1;
        return;
    }
    const double estimate = this->estimate();
    // A rise is applied to the distance still to go, scaled by how much remained of the old
    // estimate. With shown 0.5 and the estimate going from 0.6 to 0.7, shown grows by 0.5 * 0.1 /
    // 0.4 = 0.125 to 0.625. When the estimate falls, shown stays put and only m_estimate drops, so
    // later gains spread the rest of the way.
    if (estimate > m_estimate)
        m_shown += (1 - m_shown) * (estimate - m_estimate) / (1 - m_estimate);
    m_estimate = estimate;
}

std::optional<std::chrono::seconds> RunProgress::timeLeft(std::chrono::milliseconds elapsed) const
{
    if (m_shown >= 1)
        return std::chrono::seconds(0);
    if (elapsed < TimeLeftAfter || m_shown <= 0)
        return std::nullopt;
    // Linear extrapolation from the pace so far: 60 s elapsed at 0.25 shown leaves 60 * 0.75 /
    // 0.25 = 180 s.
    const double seconds = std::chrono::duration<double>(elapsed).count() * (1 - m_shown) / m_shown;
    return std::chrono::seconds(qRound64(seconds));
}

} // namespace sorvane
