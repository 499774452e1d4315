#pragma once

#include "failures.h"
#include "loudness/truepeak.h"

#include <QByteArray>
#include <QString>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sorvane {

struct LoudnessState;

class OptionList;
class OptionSet;

// What the volume list's levelling rows ask for: each source brought to a
// loudness of its own (Track) or shared with its folder (Album), or the
// audio left as it is and ReplayGain fields written.
enum class Levelling { None, Track, Album, ReplayGain };

struct LevellingChoice
{
    Levelling kind = Levelling::None;
    double target = 0; // LUFS, for Track and Album
};
LevellingChoice LevellingOf(const OptionList &volumes);
LevellingChoice LevellingOf(const OptionSet &options);

// The true peak a levelled source may reach, in dBTP.
inline constexpr double PeakCeiling = -1.0;
// ReplayGain 2.0's reference loudness, and that of Opus's R128 fields (RFC 7845).
inline constexpr double ReplayGainReference = -18.0;
inline constexpr double OpusReference = -23.0;

// A loudness measurement by ITU-R BS.1770 / EBU R128: the integrated
// loudness in LUFS (minus infinity for silence) and the true peak, linear
// (1.0 is full scale). Keeps what it was measured from, so that the loudness
// of several sources together can be taken from their blocks.
class Loudness
{
public:
    Loudness() = default;
    double integrated() const { return m_integrated; }
    double truePeak() const { return m_truePeak; }
    double truePeakDecibels() const;
    bool silent() const;

    // The loudness of `parts` played one after another, from all their
    // blocks together (not an average), with the highest true peak.
    static Loudness together(const std::vector<const Loudness *> &parts);
    // A measurement made elsewhere, from its figures alone.
    static Loudness fromFigures(double integrated, double truePeak);
    // The figures without the blocks, which take memory.
    Loudness figuresOnly() const { return fromFigures(m_integrated, m_truePeak); }

private:
    friend class LoudnessMeasure;
    double m_integrated = -std::numeric_limits<double>::infinity();
    double m_truePeak = 0;
    std::shared_ptr<LoudnessState> m_state;
};

// Takes decoded audio, as WAV bytes of 32-bit float samples in the order
// they come (the converter's "-c:a pcm_f32le -f wav" on a pipe: its header,
// then the samples to the end), and measures it. The channels are weighted
// by the WAV's channel mask (the low-frequency channel not at all).
class LoudnessMeasure
{
public:
    LoudnessMeasure();
    ~LoudnessMeasure();
    // False, with error() set, once the bytes are no such WAV.
    bool add(const QByteArray &bytes);
    // The measurement, once every byte is in; nothing, with error() set, when
    // no audio came.
    std::optional<Loudness> finish();
    QString error() const { return m_error; }

private:
    bool readHeader();
    bool startMeasuring(int channels, long rate, unsigned mask);
    void measure(const char *bytes, qsizetype size);
    void addFrames(const char *bytes, qsizetype frames);

    QByteArray m_pending; // the header, or a frame cut at the end of what came
    std::vector<float> m_samples;
    bool m_inData = false;
    int m_channels = 0;
    std::shared_ptr<LoudnessState> m_state;
    std::optional<TruePeakMeter> m_truePeak;
    QString m_error;
};

// The gain one source gets, in dB, towards `target` LUFS: the difference,
// lowered where the true peak would pass PeakCeiling. Nothing for silence.
struct LevellingGain
{
    double decibels = 0;
    bool held = false; // lowered for the peak: the source stays below the target
};
std::optional<LevellingGain> GainTowards(double target, const Loudness &loudness);

// The converter's filter for a gain: "volume=-3.21dB".
QByteArray VolumeFilter(double decibels);

// What one source's levelling comes to: its own and its album's loudness.
struct SourceLoudness
{
    Loudness track;
    Loudness album;
};

// The gain a levelling choice gives a source: towards its target from the
// source's own loudness (Track) or its album's (Album); nothing for the
// other choices and for silence.
std::optional<LevellingGain> LevelledGain(const LevellingChoice &choice, const SourceLoudness &loudness);

// A source's loudness as one word for a plan's record and --loudness:
// "-20.5312,0.912345,-19.8000,0.950000" (its integrated loudness and true peak,
// then its album's; "-inf" for silence), and back (nothing when malformed).
QByteArray LoudnessFigures(const SourceLoudness &loudness);
std::optional<SourceLoudness> LoudnessFromFigures(const QByteArray &figures);

// The ReplayGain fields for an output (the names its format uses, as TagLib
// names them): REPLAYGAIN_TRACK_GAIN, _PEAK, REPLAYGAIN_ALBUM_GAIN, _PEAK
// against ReplayGainReference, or for Opus R128_TRACK_GAIN and
// R128_ALBUM_GAIN in Q7.8 against OpusReference.
std::map<QString, QString> ReplayGainFields(const SourceLoudness &loudness, bool opus);
// Whether the options keep the source's format (a copy, no encoding) with a
// row that changes the volume: a copy takes no gain.
bool CopiesWithLevelling(const OptionSet &options);
// Why a source cannot convert with the options' levelling row, kind None
// when it can: a copy takes no gain; a source without its loudness fails
// with why it was not measured (`notMeasured`), or LoudnessNotMeasured.
FailureReason LevellingRefusal(const OptionSet &options, const std::optional<SourceLoudness> &loudness,
                               const FailureReason &notMeasured);
// Whether the options' format is Opus, whose loudness fields are R128_*.
bool WritesOpus(const OptionSet &options);

} // namespace sorvane
