/*
 * Builds the progress window's texts from plain values: file sizes, percentages, the names of a
 * source and its output, and the time left. ProgressHint joins them into the hint: one line per
 * running conversion (NamesLine plus FractionText) and a last line with the run's FractionText and
 * TimeLeftText. FractionText goes through WholePercent, so every percent shown is cut the same
 * way.
 */
#include "run/progress.h"

#include "paths/pathtext.h"

#include <QCoreApplication>

#include <fstream>

namespace sorvane {

qint64 FileSizeOf(const std::filesystem::path &file)
{
    std::error_code error;
    // An empty path is refused before any file system call, and a folder is ruled out before the
    // open test.
    if (file.empty() || std::filesystem::is_directory(file, error))
        return -1;
    // The open test makes a file that exists but cannot be read count as -1, even though file_size
    // could still report its size.
    if (!std::ifstream(file, std::ios::binary).is_open())
        return -1;
    // This catches a file that vanished between the open test and this call, which comes back as
    // -1.
    const auto size = std::filesystem::file_size(file, error);
    return error ? -1 : qint64(size);
}

QString SizesLine(qint64 sourceSize, qint64 outputSize)
{
    return QStringLiteral("%1KB -> %2KB").arg(sourceSize / 1000).arg(outputSize / 1000);
}

QString PercentText(int position, int minimum, int maximum)
{
    const qint64 range = qint64(maximum) - minimum;
    if (range <= 0)
        return QStringLiteral("0 %");
    // qBound keeps a stray position inside the range, and qint64 keeps maximum - minimum and the
    // times-100 product from overflowing an int. For example, position 3 in 0..8 gives scaled 300,
    // percent 37 and remainder 4. Twice the remainder equals the range of 8 and 37 is odd, so the
    // text shows 38 %. Position 5 gives 62 with the same tie, and 62 stays because it is even.
    const qint64 scaled = (qint64(qBound(minimum, position, maximum)) - minimum) * 100;
    qint64 percent = scaled / range;
    const qint64 twiceRemainder = (scaled % range) * 2;
    if (twiceRemainder > range || (twiceRemainder == range && percent % 2 == 1))
        ++percent;
    return QStringLiteral("%1 %").arg(percent);
}

QString NamesLine(const std::filesystem::path &source, const std::filesystem::path &output)
{
    return ReadablePath(source.filename()) + QStringLiteral(" -> ") + ReadablePath(output.filename());
}

QString FractionText(std::optional<double> fraction)
{
    if (!fraction)
        return QStringLiteral("-- %");
    return QStringLiteral("%1 %").arg(WholePercent(*fraction));
}

QString TimeLeftText(std::optional<std::chrono::seconds> left)
{
    if (!left)
        return QCoreApplication::translate("Messages", "残り時間 計算中");
    const qint64 seconds = left->count();
    // Past an hour the seconds are dropped: 3725 s shows as 1 hour and 3725 / 60 % 60 = 2 minutes.
    if (seconds >= 3600)
        return QCoreApplication::translate("Messages", "残り時間 約 %1 時間 %2 分").arg(seconds / 3600).arg(seconds / 60 % 60);
    if (seconds >= 60)
        return QCoreApplication::translate("Messages", "残り時間 約 %1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
    return QCoreApplication::translate("Messages", "残り時間 約 %1 秒").arg(seconds);
}

QString MeasuringText(std::pair<int, int> measured)
{
    return QCoreApplication::translate("Messages", "測定中 %1/%2").arg(measured.first).arg(measured.second);
}

QString ProgressHint(const std::vector<RunningConversion> &running, double runFraction,
                     std::optional<std::chrono::seconds> left)
{
    QStringList lines;
    for (const RunningConversion &conversion : running)
        lines.append(u' ' + NamesLine(conversion.item.SourcePath, conversion.item.OutputPath) + QStringLiteral("  ")
                     + FractionText(conversion.fraction));
    // The whole-run line always comes last, after the lines of the running conversions, even when
    // none is running.
    lines.append(QCoreApplication::translate("Messages", " 全体 ") + FractionText(runFraction) + QStringLiteral("  ") + TimeLeftText(left));
    return lines.join(u'\n');
}

} // namespace sorvane
