#include "batchsupport.h"
#include "converter/converter.h"
#include "loudness/loudnessmeter.h"
#include "options/optionset.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace sorvane;
using batchsupport::Folder;
namespace fs = std::filesystem;

namespace {

// Makes `file` from one of the converter's test sources and filters.
void MakeSignal(const fs::path &file, const QString &lavfi, const QStringList &output = {})
{
    QProcess ffmpeg;
    ffmpeg.start(FindConverter(), QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", lavfi} + output
                                      + QStringList{QString::fromStdString(file.string())});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
}

struct Measured
{
    std::optional<Loudness> loudness;
    FailureReason failure;
};

Measured Measure(const fs::path &file, const OptionSet &options = OptionSet())
{
    LoudnessMeter meter(FindConverter(), options, file);
    Measured measured;
    QObject::connect(&meter, &LoudnessMeter::finished, [&](const std::optional<Loudness> &l, const FailureReason &f) {
        measured = {l, f};
    });
    QSignalSpy finished(&meter, &LoudnessMeter::finished);
    meter.start();
    EXPECT_TRUE(finished.wait(60000)) << "the measuring did not end";
    return measured;
}

// The integrated loudness and true peak (dBTP) the converter's own ebur128 filter gives.
std::pair<double, double> ConvertersFigures(const fs::path &file)
{
    QProcess ffmpeg;
    ffmpeg.start(FindConverter(), {"-nostdin", "-hide_banner", "-i", QString::fromStdString(file.string()), "-vn", "-af",
                                   "ebur128=peak=true:framelog=verbose", "-f", "null", "-"});
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
    const QString summary = log.mid(log.lastIndexOf(u"Summary:"));
    const auto figure = [&](const QString &pattern) {
        const QRegularExpressionMatch match = QRegularExpression(pattern).match(summary);
        return match.hasMatch() ? match.captured(1).toDouble() : NAN;
    };
    return {figure(QStringLiteral(R"(I:\s+(-?[\d.]+) LUFS)")), figure(QStringLiteral(R"(Peak:\s+(-?[\d.]+) dBFS)"))};
}

} // namespace

// Known signals: the loudness and true peak agree with the converter's own
// meter within 0.1 LU; a 1 kHz stereo sine at -23 dBFS is -23.0 LUFS (EBU
// Tech 3341, case 1); one channel is one speaker; the low-frequency channel
// of a 5.1 mix does not count.
TEST(Loudness, KnownSignalsMeasureAsTheConvertersMeter)
{
    Folder folder;
    const double sineAmplitude = std::pow(10.0, -23.0 / 20);
    struct Case
    {
        const char *name;
        QString lavfi;
        QStringList output;
        std::optional<double> expected;
    } cases[] = {
        {"tech3341.wav", QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=20,volume=%1").arg(sineAmplitude * 8),
         {"-af", "pan=stereo|c0=c0|c1=c0"}, -23.0}, // the sine source peaks at 1/8
        {"pink.flac", QStringLiteral("anoisesrc=color=pink:amplitude=0.3:duration=15:seed=7"), {"-ac", "2"}, {}},
        {"mono.wav", QStringLiteral("sine=frequency=440:duration=10"), {}, {}},
        {"surround.wav", QStringLiteral("anoisesrc=color=pink:amplitude=0.2:duration=10:seed=3"),
         {"-af", "pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeSignal(folder / c.name, c.lavfi, c.output);
        const Measured measured = Measure(folder / c.name);
        ASSERT_TRUE(measured.loudness) << measured.failure.text.toStdString();
        const auto [integrated, peak] = ConvertersFigures(folder / c.name);
        EXPECT_NEAR(measured.loudness->integrated(), integrated, 0.1);
        EXPECT_NEAR(measured.loudness->truePeakDecibels(), peak, 0.2);
        if (c.expected) {
            EXPECT_NEAR(measured.loudness->integrated(), *c.expected, 0.1);
        }
    }
}
