#pragma once

#include "run/batchrun.h"

#include <QString>

#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace sorvane {

// The progress window's texts as plain functions.

// Size in bytes of a file that can be opened for reading; -1 otherwise
// (missing, unreadable, a folder).
qint64 FileSizeOf(const std::filesystem::path &file);
// "5300KB -> 1234KB": both sizes divided by 1000, cut toward zero (-1 shows as 0).
QString SizesLine(qint64 sourceSize, qint64 outputSize);
// The bar's text: position * 100 / (maximum - minimum), rounded half to even, then " %".
QString PercentText(int position, int minimum, int maximum);
// "a.wav -> a.mp3": the name parts of the source and output paths.
QString NamesLine(const std::filesystem::path &source, const std::filesystem::path &output);
// "45 %": a fraction in whole percents, cut toward zero; "-- %" when it is unknown.
QString FractionText(std::optional<double> fraction);
// "残り時間 約 1 分 23 秒", or "残り時間 計算中" while the run cannot tell yet.
QString TimeLeftText(std::optional<std::chrono::seconds> left);
// "測定中 3/10": the run measuring its sources' loudness before converting, and how far.
QString MeasuringText(std::pair<int, int> measured);
// The window's hint during a run: a line for each running conversion, its
// names and how far it is, then the whole run's percentage and time left.
// Every line begins with a space, as every hint does.
QString ProgressHint(const std::vector<RunningConversion> &running, double runFraction,
                     std::optional<std::chrono::seconds> left);

} // namespace sorvane
