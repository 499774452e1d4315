/*
 * Measures the loudness of decoded audio that arrives as WAV bytes of 32-bit float samples, and
 * turns measurements into gains, converter filters, stored figures and ReplayGain fields.
 * LoudnessMeasure::add() collects bytes in m_pending until readHeader() finds the data chunk.
 * startMeasuring() then creates the libebur128 state and a true-peak meter, and measure() feeds
 * them whole frames, carrying a cut frame over in m_pending. finish() reads the integrated
 * loudness and hands the same shared LoudnessState to the Loudness it returns, so together() can
 * later pool several measurements' blocks; figuresOnly() drops them. The free functions map the
 * volume list's rows to a LevellingChoice and derive gains from it.
 */
#include "loudness/loudness.h"

#include "options/optionset.h"

#include <ebur128.h>

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace sorvane {

// A measurement's blocks, kept for the loudness of several together.
struct LoudnessState
{
    // Takes ownership of a state from ebur128_init(); copying is deleted so the destructor
    // destroys each state once, and Loudness and LoudnessMeasure share it through shared_ptr
    // instead.
    explicit LoudnessState(ebur128_state *measuring) : state(measuring) {}
    ~LoudnessState() { ebur128_destroy(&state); }
    LoudnessState(const LoudnessState &) = delete;
    LoudnessState &operator=(const LoudnessState &) = delete;

    ebur128_state *state;
};

namespace {

// The volume list's levelling rows, after the eight of the catalogue.
constexpr int FirstLevellingRow = 8;
// Indexed by the volume list's row minus FirstLevellingRow: row 8 is Track at -14 LUFS, and row 12
// is ReplayGain, whose target is not used.
const LevellingChoice LevellingRows[] = {
    {Levelling::Track, -14}, {Levelling::Track, -18}, {Levelling::Track, -23},
    {Levelling::Album, -14}, {Levelling::ReplayGain, 0},
};

// WAV's format tags and the channel mask's bits (as WAVEFORMATEXTENSIBLE has them).
constexpr quint16 FloatFormat = 3;
constexpr quint16 ExtensibleFormat = 0xFFFE;

// Maps one set bit of a WAV channel mask to a libebur128 channel; every bit not listed, the
// low-frequency one included, gives EBUR128_UNUSED, so that channel adds nothing to the loudness.
int ChannelOfMaskBit(unsigned bit)
{
    switch (bit) {
    case 0x1: return EBUR128_LEFT;            // front left
    case 0x2: return EBUR128_RIGHT;           // front right
    case 0x4: return EBUR128_CENTER;          // front centre
    case 0x8: return EBUR128_UNUSED;          // low frequency
    case 0x10: return EBUR128_LEFT_SURROUND;  // back left
    case 0x20: return EBUR128_RIGHT_SURROUND; // back right
    case 0x40: return EBUR128_Mp030;          // front left of centre
    case 0x80: return EBUR128_Mm030;          // front right of centre
    case 0x100: return EBUR128_Mp180;         // back centre
    case 0x200: return EBUR128_Mp090;         // side left
    case 0x400: return EBUR128_Mm090;         // side right
    default: return EBUR128_UNUSED;           // the ones above the listener do not count
    }
}

// A linear level to decibels: 1.0 gives 0 dB, 0.5 about -6.02 dB, and 0 gives minus infinity.
double Decibels(double linear)
{
    return 20 * std::log10(linear);
}

QString Fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

// Rows before FirstLevellingRow, or past the table, give the default choice, kind None: row 7
// gives -1 and row 13 gives 5, and both give None.
LevellingChoice LevellingOf(const OptionList &volumes)
{
    const int row = EffectiveRow(volumes) - FirstLevellingRow;
    return row >= 0 && row < int(std::size(LevellingRows)) ? LevellingRows[row] : LevellingChoice{};
}

LevellingChoice LevellingOf(const OptionSet &options)
{
    return LevellingOf(options.C3_05);
}

double Loudness::truePeakDecibels() const
{
    return Decibels(m_truePeak);
}

bool Loudness::silent() const
{
    // Integrated loudness starts at minus infinity and stays there when libebur128 gives no
    // figure, so silence and a failed measurement both count as silent.
    return !std::isfinite(m_integrated);
}

// Only parts that still keep their blocks add to the pooled loudness; parts built from figures add
// only their true peak. When no part has blocks, or libebur128 fails, the result keeps minus
// infinity and is silent. No entry of `parts` may be null.
Loudness Loudness::together(const std::vector<const Loudness *> &parts)
{
    std::vector<ebur128_state *> states;
    Loudness album;
    for (const Loudness *part : parts) {
        if (part->m_state)
            states.push_back(part->m_state->state);
        album.m_truePeak = std::max(album.m_truePeak, part->m_truePeak);
    }
    double integrated = 0;
    if (!states.empty() && ebur128_loudness_global_multiple(states.data(), states.size(), &integrated) == EBUR128_SUCCESS)
        album.m_integrated = integrated;
    return album;
}

Loudness Loudness::fromFigures(double integrated, double truePeak)
{
    Loudness loudness;
    loudness.m_integrated = integrated;
    loudness.m_truePeak = truePeak;
    return loudness;
}

LoudnessMeasure::LoudnessMeasure() = default;
LoudnessMeasure::~LoudnessMeasure() = default;

// Once m_error is set, every call returns false. Before the data chunk, true means that the header
// is still incomplete and more bytes are wanted.
bool LoudnessMeasure::add(const QByteArray &bytes)
{
    if (!m_error.isEmpty())
        return false;
    if (m_inData) {
        measure(bytes.constData(), bytes.size());
        return true;
    }
    m_pending += bytes;
    if (!readHeader())
        return m_error.isEmpty();
    // m_pending is emptied before measure() runs, because measure() treats whatever m_pending
    // holds as the start of a cut frame; the samples that came after the header are passed in
    // instead.
    const QByteArray first = std::exchange(m_pending, QByteArray());
    measure(first.constData(), first.size());
    return true;
}

// Reads the header's chunks up to the samples; false while more bytes are
// needed, or with m_error set when they are no WAV of float samples.
bool LoudnessMeasure::readHeader()
{
    // 12 bytes hold "RIFF", the RIFF size and "WAVE"; the chunks start after them.
    if (m_pending.size() < 12)
        return false;
    if (!m_pending.startsWith("RIFF") || m_pending.mid(8, 4) != "WAVE") {
        m_error = QStringLiteral("the decoded audio is no WAV");
        return false;
    }
    qsizetype at = 12;
    int channels = 0;
    long rate = 0;
    unsigned mask = 0;
    // Each chunk is an 8-byte header, a 4-byte id and a little-endian size, then its body; the
    // loop waits until the header of the next chunk has come.
    while (m_pending.size() >= at + 8) {
        const QByteArray id = m_pending.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(m_pending.constData() + at + 4);
        if (id == "data") {
            m_pending.remove(0, at + 8); // the samples run to the end, whatever the size says
            return startMeasuring(channels, rate, mask);
        }
        // A chunk other than data is read only once all its bytes are in; until then the header
        // stays in m_pending and is read again from the start.
        if (m_pending.size() < at + 8 + qsizetype(size))
            return false;
        // The fmt fields sit at these offsets: format tag 0, channels 2, sample rate 4, bits per
        // sample 14, and, in the extensible form of at least 24 bytes, the channel mask at 20.
        if (id == "fmt " && size >= 16) {
            const char *fmt = m_pending.constData() + at + 8;
            const quint16 format = qFromLittleEndian<quint16>(fmt);
            const quint16 bits = qFromLittleEndian<quint16>(fmt + 14);
            const bool extensible = format == ExtensibleFormat && size >= 24;
            if ((format != FloatFormat && !extensible) || bits != 32) {
                m_error = QStringLiteral("the decoded audio is not in 32-bit float");
                return false;
            }
            channels = qFromLittleEndian<quint16>(fmt + 2);
            rate = long(qFromLittleEndian<quint32>(fmt + 4));
            mask = extensible ? qFromLittleEndian<quint32>(fmt + 20) : 0;
        }
        // Chunks are padded to an even length: a chunk of 17 bytes is followed by the next one 8 +
        // 17 + 1 = 26 bytes on.
        at += 8 + qsizetype(size) + (size & 1);
    }
    return false;
}

bool LoudnessMeasure::startMeasuring(int channels, long rate, unsigned mask)
{
    // Also reached when the data chunk came before any fmt chunk, since channels and rate are then
    // still 0.
    if (channels <= 0 || rate <= 0) {
        m_error = QStringLiteral("the decoded audio has no channels");
        return false;
    }
    // EBUR128_MODE_I keeps only what integrated loudness needs.
    ebur128_state *measuring = ebur128_init(unsigned(channels), unsigned(rate), EBUR128_MODE_I);
    if (!measuring) {
        m_error = QStringLiteral("no memory to measure the loudness");
        return false;
    }
    m_state = std::make_shared<LoudnessState>(measuring);
    // Without a mask the channels are in the usual order: left, right,
    // centre, low frequency, the surrounds; one channel is one speaker.
    int channel = 0;
    // The set bits of the mask, lowest first, name the channels in their order. Mask 0x60F on six
    // channels gives left, right, centre, unused (low frequency), side left and side right. The
    // walk stops after the last channel, or once the shifted bit runs out to 0. Channels beyond
    // the mask's bits keep the map that ebur128_init() gave them.
    for (unsigned bit = 1; mask != 0 && channel < channels && bit != 0; bit <<= 1)
        if (mask & bit)
            ebur128_set_channel(m_state->state, unsigned(channel++), ChannelOfMaskBit(bit));
    m_truePeak.emplace(channels, rate);
    m_channels = channels;
    m_inData = true;
    return true;
}

// Measures the whole frames among `bytes`; a frame cut at their end waits
// for the rest of it.
void LoudnessMeasure::measure(const char *bytes, qsizetype size)
{
    // A frame holds one float per channel: 8 bytes for stereo. Example: 3 bytes waiting and 20
    // coming in gives missing = 5. That completes one frame, and of the 15 bytes left one frame
    // (8) is measured and 7 wait.
    const qsizetype frameBytes = qsizetype(sizeof(float)) * m_channels;
    if (!m_pending.isEmpty()) {
        // Taking at most `size` bytes covers a chunk too short to complete the waiting frame; its
        // bytes are appended, and the function returns until more come.
        const qsizetype missing = std::min(frameBytes - m_pending.size(), size);
        m_pending.append(bytes, missing);
        bytes += missing;
        size -= missing;
        if (m_pending.size() < frameBytes)
            return;
        addFrames(m_pending.constData(), 1);
        m_pending.clear();
    }
    const qsizetype frames = size / frameBytes;
    addFrames(bytes, frames);
    m_pending.append(bytes + frames * frameBytes, size - frames * frameBytes);
}

// The bytes may begin at any offset in a QByteArray, so they are copied into m_samples as floats
// before either meter reads them; libebur128 and the true-peak meter get the same frames.
void LoudnessMeasure::addFrames(const char *bytes, qsizetype frames)
{
    if (frames == 0)
        return;
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the samples are read as they come, little-endian");
    m_samples.resize(std::size_t(frames) * std::size_t(m_channels)); // aligned, and kept from chunk to chunk
    std::memcpy(m_samples.data(), bytes, m_samples.size() * sizeof(float));
    ebur128_add_frames_float(m_state->state, m_samples.data(), std::size_t(frames));
    m_truePeak->add(m_samples.data(), std::size_t(frames));
}

std::optional<Loudness> LoudnessMeasure::finish()
{
    // When no data chunk was reached, the error set while reading the header is kept; only when
    // there was none is the missing audio given as the reason.
    if (!m_inData) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("no decoded audio came");
        return std::nullopt;
    }
    Loudness loudness;
    double integrated = 0;
    if (ebur128_loudness_global(m_state->state, &integrated) == EBUR128_SUCCESS)
        loudness.m_integrated = integrated;
    loudness.m_truePeak = m_truePeak->peak();
    // The result shares the blocks, so they stay alive after this measure is gone, until every
    // Loudness holding them is dropped or reduced to its figures.
    loudness.m_state = m_state;
    return loudness;
}

// Example: target -14 and integrated -20 want +6 dB. A true peak of 0.8 is about -1.94 dBTP, which
// allows only -1 - (-1.94) = 0.94 dB, so the gain is 0.94 and held. Silence gets no gain.
std::optional<LevellingGain> GainTowards(double target, const Loudness &loudness)
{
    if (loudness.silent())
        return std::nullopt;
    const double wanted = target - loudness.integrated();
    // A true peak of 0 sets no ceiling, so such a gain is never held.
    const double allowed = loudness.truePeak() > 0 ? PeakCeiling - loudness.truePeakDecibels() : wanted;
    return wanted <= allowed ? LevellingGain{wanted, false} : LevellingGain{allowed, true};
}

// ReplayGain and None give no gain, because with them the audio itself is not changed.
std::optional<LevellingGain> LevelledGain(const LevellingChoice &choice, const SourceLoudness &loudness)
{
    if (choice.kind == Levelling::Track)
        return GainTowards(choice.target, loudness.track);
    if (choice.kind == Levelling::Album)
        return GainTowards(choice.target, loudness.album);
    return std::nullopt;
}

// The gain is rounded to two decimals: -3.214 gives "volume=-3.21dB".
QByteArray VolumeFilter(double decibels)
{
    return "volume=" + QByteArray::number(decibels, 'f', 2) + "dB";
}

// Integrated loudness is written to 4 decimals and the peak to 6, a silent one as the literal
// "-inf", which LoudnessFromFigures() reads back.
QByteArray LoudnessFigures(const SourceLoudness &loudness)
{
    const auto figures = [](const Loudness &measured) {
        return (measured.silent() ? QByteArray("-inf") : QByteArray::number(measured.integrated(), 'f', 4)) + ','
            + QByteArray::number(measured.truePeak(), 'f', 6);
    };
    return figures(loudness.track) + ',' + figures(loudness.album);
}

// Exactly four comma-separated numbers: "-inf" is accepted only for an integrated loudness (the
// even positions). A peak must be finite and at least 0, and NaN is refused everywhere. Failing
// any of these gives nothing.
std::optional<SourceLoudness> LoudnessFromFigures(const QByteArray &figures)
{
    const QList<QByteArray> parts = figures.split(',');
    if (parts.size() != 4)
        return std::nullopt;
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = true;
        numbers[i] = i % 2 == 0 && parts[i] == "-inf" ? -std::numeric_limits<double>::infinity() : parts[i].toDouble(&ok);
        if (!ok || std::isnan(numbers[i]) || (i % 2 == 1 && (numbers[i] < 0 || !std::isfinite(numbers[i]))))
            return std::nullopt;
    }
    return SourceLoudness{Loudness::fromFigures(numbers[0], numbers[1]), Loudness::fromFigures(numbers[2], numbers[3])};
}

// A silent scope writes no fields. Example for integrated -20: ReplayGain gives "2.00 dB" (-18 -
// -20) and the linear peak; Opus gives (-23 - -20) * 256 = -768 and writes no peak field.
std::map<QString, QString> ReplayGainFields(const SourceLoudness &loudness, bool opus)
{
    std::map<QString, QString> fields;
    const auto add = [&](const QString &scope, const Loudness &measured) {
        if (measured.silent())
            return;
        if (opus) {
            // Q7.8 is decibels times 256, rounded and clamped to the signed 16-bit range.
            const long q78 = std::lround((OpusReference - measured.integrated()) * 256);
            fields[QStringLiteral("R128_%1_GAIN").arg(scope)] = QString::number(std::clamp(q78, -32768L, 32767L));
            return;
        }
        fields[QStringLiteral("REPLAYGAIN_%1_GAIN").arg(scope)]
            = Fixed(ReplayGainReference - measured.integrated(), 2) + QStringLiteral(" dB");
        fields[QStringLiteral("REPLAYGAIN_%1_PEAK").arg(scope)] = Fixed(measured.truePeak(), 6);
    };
    add(QStringLiteral("TRACK"), loudness.track);
    add(QStringLiteral("ALBUM"), loudness.album);
    return fields;
}

// Row 0 of C3_01 is the row taken as a copy here. ReplayGain does not count, since it writes only
// fields and changes no audio.
bool CopiesWithLevelling(const OptionSet &options)
{
    const Levelling kind = LevellingOf(options).kind;
    return EffectiveRow(options.C3_01) == 0 && (kind == Levelling::Track || kind == Levelling::Album);
}

// The copy refusal comes first, even when the loudness is known. After it, no levelling or a
// measured loudness gives an empty reason, and only then is a missing measurement refused.
FailureReason LevellingRefusal(const OptionSet &options, const std::optional<SourceLoudness> &loudness,
                               const FailureReason &notMeasured)
{
    if (CopiesWithLevelling(options))
        return ReasonOf(FailureKind::CopyWithChanges); // nothing to measure for
    if (LevellingOf(options).kind == Levelling::None || loudness)
        return {};
    return notMeasured.kind != FailureKind::None ? notMeasured : ReasonOf(FailureKind::LoudnessNotMeasured);
}

// Any row but 0 whose column 1 reads "libopus", in any case.
bool WritesOpus(const OptionSet &options)
{
    return EffectiveRow(options.C3_01) != 0
        && options.C3_01.selectedColumn(1).compare(QLatin1StringView("libopus"), Qt::CaseInsensitive) == 0;
}

} // namespace sorvane
