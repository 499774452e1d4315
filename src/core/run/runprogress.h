#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>
#include <vector>

namespace sorvane {

class ConverterProgress;

// A fraction from 0 to 1 in whole percents, cut toward zero (100 only when
// complete), without the float's error below the percent.
int WholePercent(double fraction);

// How far a whole run is, from 0 to 1, and the time left.
//
// Each source weighs what its conversion has to write: its expected length,
// known from the start when its headers tell it, else once its converter
// has told the source's duration (which also corrects the headers' word);
// before that its size, turned into seconds at the rate (seconds per byte)
// of the sources whose length is known, or, while none is, its size alone.
// A source that has ended weighs in whole, whatever its outcome.
//
// The fraction shown never falls. When a better estimate finds more left to
// do, the fraction stays where it is and the rest of the way is spread over
// what is left, so it still reaches 1 exactly when every source has ended.
class RunProgress
{
public:
    // The pace of the run is told only after this long.
    static constexpr std::chrono::seconds TimeLeftAfter{3};

    // `expectedLengths`, when given, holds what each source's conversion
    // writes as far as is known before it starts.
    explicit RunProgress(std::vector<qint64> sourceSizes = {},
                         const std::vector<std::optional<double>> &expectedLengths = {});

    // The converter of source `index` has told the duration or how far it is.
    void update(int index, const ConverterProgress &progress);
    // Source `index` is done with: converted, failed, refused or stopped.
    void end(int index);
    // The run is over: whatever has not ended counts as done.
    void endAll();

    double fraction() const { return m_shown; }
    // What is left at the pace of the run so far, `elapsed` since it began;
    // unknown at first.
    std::optional<std::chrono::seconds> timeLeft(std::chrono::milliseconds elapsed) const;

private:
    struct Source
    {
        qint64 size = 0;
        std::optional<double> length; // what its conversion writes, in seconds, once known
        double written = 0;
        bool ended = false;
    };

    void learnLength(Source &source, double length);
    double estimate() const;
    void refresh();

    std::vector<Source> m_sources;
    std::size_t m_ended = 0;
    // Sums over the sources whose length is known, and over the others.
    double m_knownLengths = 0;
    double m_knownWritten = 0;
    double m_knownSizes = 0;
    double m_otherSizes = 0;
    double m_otherEndedSizes = 0;
    double m_estimate = 0;
    double m_shown = 0;
};

} // namespace sorvane
