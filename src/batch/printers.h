#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>

namespace sorvane {
struct ConversionResult;
struct OutputDecision;
class OptionSet;
} // namespace sorvane

// Writes the bytes as they are, unchecked: for standard error, whose
// failures could be told nowhere.
void Print(std::FILE *stream, const QByteArray &bytes);

// Standard output, every write and flush checked. After the first that
// fails (a full disk, a reader that has gone) nothing more is written, the
// system's error is kept and the failure handler is called, once, so the
// caller can stop its work.
class StandardOutput
{
public:
    void write(QByteArrayView bytes);
    // Sends on what is buffered; false when this or an earlier write failed.
    bool flush();

    // The error code of the failed write; 0 while every write went through.
    int error() const { return m_error; }
    void onFailure(std::function<void()> handler) { m_onFailure = std::move(handler); }

private:
    bool check(bool done);

    int m_error = 0;
    std::function<void()> m_onFailure;
};

// How the records go out on standard output.
enum class RecordFormat {
    Lines, // fields separated by TAB, each record ended by a newline
    Null,  // every field ended by NUL, so any name comes through whole
    Json,  // one JSON object a line
};

// One record per source, in the chosen format, on standard output; the
// summary goes there too with Lines and to standard error otherwise, so the
// records stay the only thing a script reads.
class RecordPrinter
{
public:
    RecordPrinter(RecordFormat format, StandardOutput &output) : m_format(format), m_output(output) {}

    // OK source output, FAILED source reason, or SKIPPED source output (the
    // folder-sync mode's output is up to date); sent on at the next flush.
    void result(const sorvane::ConversionResult &result) const;
    // PLAN source output, REFUSED source reason, or SKIPPED source output; a
    // PLAN record with the source's measured loudness when there is one (a
    // fourth field; JSON: "loudness").
    void plan(const std::filesystem::path &source, const sorvane::OutputDecision &decision,
              const QByteArray &loudness = {}) const;
    // The converter command line for the planned source: its text, or with
    // `shell` its arguments quoted for a POSIX shell; JSON gives the plan's
    // fields and the argument list. A refusal goes to standard error (JSON:
    // a REFUSED object). False for a refused source.
    bool dryRun(const sorvane::OptionSet &options, const std::filesystem::path &source,
                const sorvane::OutputDecision &decision, bool shell, std::optional<double> gainDecibels = {}) const;
    // ORPHAN output or REMOVED output: a folder-sync output whose source is gone.
    void orphan(const char *status, const std::filesystem::path &output) const;
    // Only while every record came through.
    void summary(const QByteArray &text) const;

private:
    void skipped(const std::filesystem::path &source, const std::filesystem::path &output) const;
    void record(std::initializer_list<QByteArrayView> fields) const;
    void json(const QJsonObject &object) const;

    RecordFormat m_format;
    StandardOutput &m_output;
    mutable QByteArray m_record; // the one being written, kept for its room
};

