#pragma once

#include <QByteArray>
#include <QList>

#include <cstdio>
#include <filesystem>

namespace sorvane {
struct ConversionResult;
struct OutputDecision;
class OptionSet;
} // namespace sorvane

// Writes the bytes as they are.
void Print(std::FILE *stream, const QByteArray &bytes);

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
    explicit RecordPrinter(RecordFormat format) : m_format(format) {}

    // OK source output, or FAILED source reason.
    void result(const sorvane::ConversionResult &result) const;
    // PLAN source output, or REFUSED source reason.
    void plan(const std::filesystem::path &source, const sorvane::OutputDecision &decision) const;
    // The converter command line for the planned source: its text, or with
    // `shell` its arguments quoted for a POSIX shell; JSON gives the plan's
    // fields and the argument list. A refusal goes to standard error (JSON:
    // a REFUSED object). False for a refused source.
    bool dryRun(const sorvane::OptionSet &options, const std::filesystem::path &source,
                const sorvane::OutputDecision &decision, bool shell) const;
    void summary(const QByteArray &text) const;

private:
    void record(const QList<QByteArray> &fields) const;

    RecordFormat m_format;
};

// The argument quoted for a POSIX shell: as it is when every byte is plainly
// safe, otherwise between single quotes (a single quote written as '\'').
QByteArray ShellQuoted(const QByteArray &argument);
