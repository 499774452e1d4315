// Reads the lengths of 100,000 sources from their headers, as a run of
// several conversions at once does before it starts, on a warm cache: five
// small files of five formats (FLAC, MP3, WAV, M4A, Ogg Vorbis) made with
// ffmpeg, hard-linked 20,000 times each into 100 folders. Prints the time a
// source and its ratio to the target (at most 1 ms a source).
// Usage: header_lengths_bench
#include "paths/pathtext.h"
#include "tags/audiolength.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace sorvane;
namespace fs = std::filesystem;

namespace {

constexpr int Folders = 100;
constexpr int FilesPerFolder = 1000;
const char *const Formats[] = {"flac", "mp3", "wav", "m4a", "ogg"};

bool MakeTone(const fs::path &file)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("sine=duration=3"), QtPath(file)});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const fs::path root = PathFromQt(dir.path());
    for (const char *format : Formats) {
        if (!MakeTone(root / (std::string("tone.") + format))) {
            std::fprintf(stderr, "ffmpeg could not make a %s file\n", format);
            return 1;
        }
    }
    std::vector<fs::path> sources;
    for (int folder = 0; folder < Folders; ++folder) {
        const fs::path sub = root / ("Album " + std::to_string(folder));
        fs::create_directory(sub);
        for (int file = 0; file < FilesPerFolder; ++file) {
            const char *format = Formats[file % std::size(Formats)];
            sources.push_back(sub / (std::to_string(file) + " song." + format));
            fs::create_hard_link(root / (std::string("tone.") + format), sources.back());
        }
    }
    HeaderLengths(sources); // the cache warmed
    QElapsedTimer clock;
    clock.start();
    const std::vector<std::optional<double>> lengths = HeaderLengths(sources);
    const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
    std::size_t known = 0;
    for (const std::optional<double> &length : lengths)
        known += length && *length > 2.9 ? 1 : 0;
    const double perSource = milliseconds / double(sources.size());
    std::printf("header lengths of %zu sources (%zu read as 3 s): %.0f ms, %.3f ms a source, ratio %.2f to the target "
                "of 1 ms\n",
                sources.size(), known, milliseconds, perSource, perSource / 1.0);
    return known == sources.size() ? 0 : 1;
}
