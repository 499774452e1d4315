/*
 * Measures the true peak of interleaved float audio. add splits a block into channels and takes
 * each channel's sample peak. Below 192000 Hz it also runs the polyphase filter the constructor
 * builds, which interpolates the points between samples. Each channel carries its last m_history
 * samples into the next call, so a block's first points see what came before it. peak reports the
 * larger of the two running maxima.
 */
#include "loudness/truepeak.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace sorvane {

namespace {

constexpr int FilterTaps = 49;
constexpr double NegligibleCoefficient = 1e-6;
constexpr std::size_t StretchLength = 512;

int OversamplingOf(long rate)
{
    // 44100 gives 4, 96000 gives 2 and 192000 gives 1. With 1 no phase is built, and only the
    // sample peak counts.
    return rate < 96000 ? 4 : rate < 192000 ? 2 : 1;
}

// The largest magnitude among `values`, in lanes the processor takes at once.
float MaxMagnitude(const float *values, std::size_t count)
{
    constexpr std::size_t Lanes = 8;
    float lanes[Lanes] = {};
    std::size_t i = 0;
    for (; i + Lanes <= count; i += Lanes)
        for (std::size_t lane = 0; lane < Lanes; ++lane)
            lanes[lane] = std::max(lanes[lane], std::abs(values[i + lane]));
    for (; i < count; ++i)
        lanes[0] = std::max(lanes[0], std::abs(values[i]));
    return *std::max_element(std::begin(lanes), std::end(lanes));
}

// points[i] += coefficient * samples[i], for one tap over a whole stretch.
void AddScaled(float *__restrict points, const float *__restrict samples, float coefficient, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        points[i] += coefficient * samples[i];
}

} // namespace

TruePeakMeter::TruePeakMeter(int channels, long rate)
{
    const int factor = OversamplingOf(rate);
    if (factor > 1) {
        m_phases.resize(std::size_t(factor));
        for (int tap = 0; tap < FilterTaps; ++tap) {
            const double offset = tap - (FilterTaps - 1) / 2.0;
            const double x = offset * std::numbers::pi / factor;
            const double sinc = std::abs(offset) > NegligibleCoefficient ? std::sin(x) / x : 1.0;
            const double hann = 0.5 * (1 - std::cos(2 * std::numbers::pi * tap / (FilterTaps - 1)));
            // Tap t lands in phase t % factor with delay t / factor. For factor 4, tap 24 (offset
            // 0, with sinc and Hann both 1) sits in phase 0 with delay 6. The other taps at
            // offsets that are multiples of 4 have a near-zero sine and are dropped.
            if (std::abs(sinc * hann) > NegligibleCoefficient)
                m_phases[std::size_t(tap % factor)].push_back({float(sinc * hann), std::size_t(tap / factor)});
        }
        // This is the largest delay a tap can have (12 for factor 4), so reads in add never reach
        // before the buffer.
        m_history = std::size_t((FilterTaps - 1) / factor);
    }
    m_recent.assign(std::size_t(channels), std::vector<float>(m_history, 0.0f));
}

void TruePeakMeter::add(const float *frames, std::size_t count)
{
    const std::size_t channels = m_recent.size();
    for (std::size_t channel = 0; channel < channels; ++channel) {
        std::vector<float> &samples = m_recent[channel];
        samples.resize(m_history + count);
        for (std::size_t i = 0; i < count; ++i)
            samples[m_history + i] = frames[i * channels + channel];
        m_samplePeak = std::max(m_samplePeak, MaxMagnitude(samples.data() + m_history, count));
        // A stretch of points at a time stays in the processor's nearest cache.
        for (std::size_t start = 0; start < count; start += StretchLength) {
            const std::size_t length = std::min(StretchLength, count - start);
            for (const std::vector<Tap> &phase : m_phases) {
                float points[StretchLength] = {};
                for (const Tap &tap : phase)
                    AddScaled(points, samples.data() + m_history + start - tap.delay, tap.coefficient, length);
                m_oversampledPeak = std::max(m_oversampledPeak, MaxMagnitude(points, length));
            }
        }
        // Keeps the last m_history samples as the next call's lead-in; when count is smaller,
        // these include older history.
        std::copy(samples.end() - std::ptrdiff_t(m_history), samples.end(), samples.begin());
        samples.resize(m_history);
    }
}

double TruePeakMeter::peak() const
{
    return std::max(m_samplePeak, m_oversampledPeak);
}

} // namespace sorvane
