#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <filesystem>

namespace testsupport {

namespace fs = std::filesystem;

// Writes `seconds` of a sine tone to `file` with the real converter; the
// container follows the file's extension.
void MakeTone(const fs::path &file, double seconds = 1.0);

// A short MP3 tone made once with the real converter, followed by `label`:
// a whole MP3 as the program checks its outputs, told apart by its label.
// Fake converters copy such sources as their outputs.
QByteArray AudioBytes(const QByteArray &label);

// Whole files by their byte names (QFile cannot open names that are not UTF-8).
QByteArray ReadBytes(const fs::path &file);
void WriteBytes(const fs::path &file, QByteArrayView bytes);

struct ProcessResult
{
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};
// Runs a program to its end (up to two minutes) and returns what it printed.
ProcessResult Run(const QString &program, const QStringList &arguments, const QStringList &extraEnvironment = {});

// The built headless front end.
QString BatchProgram();

// A settings file with nothing in it: every option as it starts, no list row chosen.
inline constexpr const char *EmptySettingsFile = TEST_SOURCE_DIR "/fixtures/empty-settings.ini";

// A folder on PATH's front that holds fake converters written by tests.
fs::path FakeConverterFolder();
// Whether a fake converter answers the program's trial conversions (their
// files lie in a "sorvane-trials-" folder) as one that writes every format,
// or runs them through its script like any other conversion.
enum class Trials { WritesEveryFormat, AsScripted };
// Installs a shell script as the fake `ffmpeg` in FakeConverterFolder().
void InstallFakeConverter(const QByteArray &script, Trials trials = Trials::WritesEveryFormat);
void RemoveFakeConverter();
// A fake converter that writes part of its output, then creates `marker`
// (so a test knows it runs) and hangs.
QByteArray HangingConverter(const fs::path &marker);
// A fake converter that prints `lines` (shell words, each a printf format)
// to standard error one after another, `pause` seconds apart, then has the
// real converter write its output: ten seconds of a tone, in the format the
// output's name asks for.
QByteArray PrintingConverter(const QByteArray &lines, double pause = 0.05);

} // namespace testsupport
