// Times the trial conversions that find out which format rows the installed
// converter writes: every row with every option kept as the source has it
// (a first start; the most trials), from an empty cache. Prints the time and
// the number of trials with 1, 2 and 3 trials at once, the ratio of the
// default (one per core, at least 2) to one at a time (target: at most 0.7
// on 2 cores), its time (target: at most 4 s on 2 cores), and the time of a
// second start that finds every verdict in the cache (target: no trial, at
// most 50 ms). Medians of 3 rounds. Each round also prints the trials'
// processor time and the machine's load: on a machine busy with other work
// the times say little, the processor time still does.
#include "converter/capabilities.h"
#include "converter/converter.h"
#include "options/optionset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace sorvane;

namespace {

constexpr int Rounds = 3;

struct Figure
{
    double seconds;
    int trials;
    double processorSeconds; // of the trials, however busy the machine is
};

// The processor time of the children waited for so far (Linux: /proc, in
// units of 1/100 s).
double ChildrenProcessorSeconds()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(13).toLongLong() + fields.value(14).toLongLong()) / 100.0; // cutime, cstime
}

QByteArray LoadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').value(0) : QByteArray("?");
}

// Follows every row with fresh or cached verdicts and waits for the last one.
Figure Measure(const QString &converter, const QString &cacheFile, int trialsAtOnce)
{
    const double processorBefore = ChildrenProcessorSeconds();
    QElapsedTimer clock;
    clock.start();
    FormatCapabilities capabilities(converter, cacheFile, trialsAtOnce);
    const OptionSet options;
    capabilities.follow(options);
    if (capabilities.pending()) {
        QEventLoop loop;
        QObject::connect(&capabilities, &FormatCapabilities::allDecided, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    const int trials = capabilities.trialsStarted();
    return {seconds, trials, ChildrenProcessorSeconds() - processorBefore};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString converter = FindConverter();
    if (converter.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(ConverterNotFoundMessage()));
        return 1;
    }
    QTemporaryDir folder;
    const QString cacheFile = folder.filePath(QStringLiteral("formats.json"));
    const int defaultAtOnce = FormatCapabilities::DefaultTrialsAtOnce();

    double serial = 0;
    double parallel = 0;
    for (int atOnce : {1, 2, 3}) {
        std::vector<double> times;
        int trials = 0;
        for (int round = 0; round < Rounds; ++round) {
            QFile::remove(cacheFile);
            const Figure figure = Measure(converter, cacheFile, atOnce);
            times.push_back(figure.seconds);
            trials = figure.trials;
            std::printf("  %d at once, round %d: %.2f s, %d trials, %.2f s of processor time, load %s\n", atOnce,
                        round + 1, figure.seconds, figure.trials, figure.processorSeconds, LoadAverage().constData());
        }
        const double median = Median(times);
        std::printf("%d at once: median %.2f s for %d trials%s\n", atOnce, median, trials,
                    atOnce == defaultAtOnce ? " (the default here)" : "");
        if (atOnce == 1)
            serial = median;
        if (atOnce == defaultAtOnce)
            parallel = median;
    }
    std::vector<double> cached;
    int cachedTrials = 0;
    for (int round = 0; round < Rounds; ++round) {
        const Figure figure = Measure(converter, cacheFile, defaultAtOnce);
        cached.push_back(figure.seconds);
        cachedTrials += figure.trials;
    }
    std::printf("every row, first start: %.2f s (target <= 4 s); ratio to one at a time %.2f (target <= 0.7)\n",
                parallel, parallel / serial);
    std::printf("second start from the cache: %.1f ms, %d trials (target <= 50 ms, none)\n", Median(cached) * 1000,
                cachedTrials);
    return 0;
}
