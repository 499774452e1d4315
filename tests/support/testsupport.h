#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <filesystem>
#include <map>
#include <string>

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

// A settings file with nothing in it: every option as it starts, no list row chosen.
inline constexpr const char *EmptySettingsFile = TEST_SOURCE_DIR "/fixtures/empty-settings.ini";

// The fake converters: shell scripts in tests/fakes, each playing `ffmpeg`
// with a fault the real one cannot show (or a success it shows too slowly).
// The head of each script says what it does and which settings it reads;
// tests/fakes/common.sh has those every fake reads, such as FAKE_PARTIAL
// (part of an output written first) and FAKE_MARKER (a file made once it runs).
enum class Fake {
    Hang,            // hangs, as one process or waiting for a child
    Crash,           // kills itself with SIGSEGV
    ExitCode,        // ends at once with a given status and message
    WriteJunk,       // succeeds with an output that is no audio
    PrintProgress,   // prints progress lines, then has the real converter write a tone
    Hold,            // waits for a release file, then copies its input as its output
    Encoders,        // writes with the encoders it is given, and fails on others
    BadInterpreter,  // cannot be started: names an interpreter that does not exist
    // Each of these plays the faults of a single test.
    FaultByName,     // fails, crashes or floods by its source's name
    SlowByName,      // takes longer for earlier sources; one crashes
    HangByName,      // hangs (silently or talking) by its source's name
    ChangeSources,   // replaces the sources waiting for their turn
    BitRate320kOnly, // writes at 320 kb/s only, slowly failing otherwise
    Mp3FlacGsm,      // writes MP3, FLAC and GSM, the last at 8 kHz only
};
// A fake's settings by their names, such as {"FAKE_MARKER", file.native()};
// the values are bytes, as paths are.
using FakeSettings = std::map<std::string, std::string>;

// Writes `fake` as `folder`/ffmpeg, with its settings in ffmpeg.conf beside
// it (which the script reads, whatever environment its caller gives it), and
// returns its path. Trial conversions run through its script like any other.
fs::path WriteFakeConverter(const fs::path &folder, Fake fake, const FakeSettings &settings = {});

// A folder on PATH's front that holds the fake converter tests install.
fs::path FakeConverterFolder();
// Whether a fake converter answers the program's trial conversions (their
// files lie in a "sorvane-trials-" folder) as one that writes every format,
// or runs them through its script like any other conversion.
enum class Trials { WritesEveryFormat, AsScripted };
// Writes `fake` as the `ffmpeg` in FakeConverterFolder().
void InstallFakeConverter(Fake fake, const FakeSettings &settings = {}, Trials trials = Trials::WritesEveryFormat);
void RemoveFakeConverter();

} // namespace testsupport
