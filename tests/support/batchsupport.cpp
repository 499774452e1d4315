/*
 * Helpers for batch-run tests: a temporary folder held as a std::filesystem path, a fixture that
 * makes one short tone and copies it to each source name, and functions that drive a ConversionJob
 * or BatchRun through the event loop until its finished signal. Others find the partial file a
 * running conversion writes and stop a run once that file holds bytes. The timer StopWhenWriting
 * returns must stay alive while RunToEnd spins the loop, or the stop never fires.
 */
#include "batchsupport.h"

#include "paths/pathtext.h"
#include "testsupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace batchsupport {

Folder::Folder()
    : m_path(sorvane::PathFromQt(m_dir.path()))
{
}

Folder::~Folder()
{
    // Removal errors are dropped so the destructor cannot throw; QTemporaryDir is destroyed
    // afterwards and finds its folder already gone.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

void ToneTest::SetUp()
{
    testsupport::MakeTone(tone(), 0.2);
}

fs::path ToneTest::place(const fs::path &file) const
{
    fs::create_directories(file.parent_path());
    fs::copy_file(tone(), file);
    return file;
}

std::set<std::string> Entries(const fs::path &folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

fs::file_time_type FileTime(std::chrono::sys_days day, std::chrono::nanoseconds sinceMidnight)
{
    return std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(day) + sinceMidnight);
}

sorvane::ConversionResult RunToEnd(sorvane::ConversionJob &job)
{
    std::optional<sorvane::ConversionResult> result;
    QObject::connect(&job, &sorvane::ConversionJob::finished, [&](const sorvane::ConversionResult &r) { result = r; });
    QSignalSpy finished(&job, &sorvane::ConversionJob::finished);
    job.start();
    // The job may send finished from inside start(), so the spy is waited on only when it is still
    // empty.
    if (finished.isEmpty()) {
        EXPECT_TRUE(finished.wait(60000)) << "the conversion did not end";
    }
    // When no finished signal came, a default ConversionResult is returned after the failed
    // expectation.
    return result.value_or(sorvane::ConversionResult{});
}

sorvane::BatchReport RunToEnd(sorvane::BatchRun &run)
{
    std::optional<sorvane::BatchReport> report;
    QObject::connect(&run, &sorvane::BatchRun::finished, [&](const sorvane::BatchReport &r) { report = r; });
    QSignalSpy finished(&run, &sorvane::BatchRun::finished);
    run.start();
    EXPECT_TRUE(finished.wait(60000)) << "the run did not end";
    return report.value_or(sorvane::BatchReport{});
}

void MakeDatedTone(const fs::path &file, double seconds, fs::file_time_type time)
{
    testsupport::MakeTone(file, seconds);
    fs::last_write_time(file, time);
}

fs::path PartialOf(const sorvane::BatchRun &run, int index)
{
    for (const sorvane::RunningConversion &running : run.running())
        if (running.index == index)
            return running.item.PartialPath;
    return {};
}

std::unique_ptr<QTimer> StopWhenWriting(std::function<fs::path()> partial, std::function<bool()> stop, bool &asked)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QObject::connect(timer.get(), &QTimer::timeout, [timer = timer.get(), partial, stop, &asked] {
        std::error_code missing;
        // On error file_size returns the all-ones value, which is above zero, so the error check
        // keeps a not yet created file from counting; stopping the timer first makes stop run
        // once.
        if (fs::file_size(partial(), missing) > 0 && !missing) {
            timer->stop();
            asked = stop();
        }
    });
    timer->start();
    return timer;
}

} // namespace batchsupport
