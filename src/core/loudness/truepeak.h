#pragma once

#include <cstddef>
#include <vector>

namespace sorvane {

// The true peak of interleaved float frames as ITU-R BS.1770 (Annex 2) and
// the field's meters take it: each channel oversampled, four times below
// 96 kHz and twice below 192 kHz, through a 49-tap Hann-windowed sinc, and
// the largest magnitude among the oversampled and the original samples
// (linear: 1.0 is full scale). The filter is libebur128's, in single
// precision: the figure agrees with that library's to a millionth. It is
// worked a stretch of samples at a time, one tap over the whole stretch after
// another, so that it runs on the processor's vector instructions.
class TruePeakMeter
{
public:
    TruePeakMeter(int channels, long rate);
    void add(const float *frames, std::size_t count);
    double peak() const;

private:
    struct Tap
    {
        float coefficient;
        std::size_t delay; // in samples
    };

    std::vector<std::vector<Tap>> m_phases;   // one filter per oversampled point between two samples
    std::size_t m_history = 0;                // the samples before a block that its first points need
    std::vector<std::vector<float>> m_recent; // each channel's last samples, then a block's
    float m_samplePeak = 0;
    float m_oversampledPeak = 0;
};

} // namespace sorvane
