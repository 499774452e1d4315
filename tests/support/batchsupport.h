#pragma once

#include "run/batchrun.h"
#include "run/conversionjob.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace batchsupport {

namespace fs = std::filesystem;

// A temporary folder as a path. Removed with std::filesystem, which (unlike
// QDir) also sees names that are not UTF-8.
class Folder
{
public:
    Folder();
    ~Folder();
    const fs::path &path() const { return m_path; }
    fs::path operator/(const fs::path &name) const { return m_path / name; }

private:
    QTemporaryDir m_dir;
    fs::path m_path;
};

// A test that needs sources under many names: one short tone, made once and
// copied to each name (making each with the converter would pass the name
// through it before the program under test does).
class ToneTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // Copies the tone to `file`, making its folders; returns `file`.
    fs::path place(const fs::path &file) const;
    fs::path tone() const { return m_tone / "tone.wav"; }

    Folder m_tone; // holds the tone; free for a test's own scratch files
};

// The names in a folder, hidden ones included.
std::set<std::string> Entries(const fs::path &folder);

// A modification time with a fraction of a second, as a calendar moment.
fs::file_time_type FileTime(std::chrono::sys_days day, std::chrono::nanoseconds sinceMidnight);

// Runs the job or the run to its end in the event loop.
sorvane::ConversionResult RunToEnd(sorvane::ConversionJob &job);
sorvane::BatchReport RunToEnd(sorvane::BatchRun &run);

// A sine tone of `seconds` at `file`, dated `time`.
void MakeDatedTone(const fs::path &file, double seconds, fs::file_time_type time);

// The file the converter of source `index` is writing, or empty when it runs none.
fs::path PartialOf(const sorvane::BatchRun &run, int index);

// Watches `partial()` and calls `stop` once the converter has written part of
// it, so the stop lands in the middle of a conversion; `asked` gets what
// `stop` returned. Runs while the returned timer lives.
std::unique_ptr<QTimer> StopWhenWriting(std::function<fs::path()> partial, std::function<bool()> stop, bool &asked);

} // namespace batchsupport
