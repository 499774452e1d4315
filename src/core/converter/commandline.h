#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <filesystem>
#include <optional>

namespace sorvane {

class OptionSet;

// A converter command line made of pieces. Each piece carries its text (with
// its own leading space) and the arguments it stands for, so the text shown to
// people and the argument list the process gets can never disagree.
class CommandLine
{
public:
    void add(const QByteArray &text, const QList<QByteArray> &arguments);

    // The whole line as bytes; paths appear exactly as the file system names them.
    QByteArray text() const;
    // The arguments after the program name, for QProcess.
    QStringList arguments() const;
    // The same as the file system's bytes.
    QList<QByteArray> argumentBytes() const;

private:
    struct Piece
    {
        QByteArray text;
        QList<QByteArray> arguments;
    };
    QList<Piece> m_pieces;
};

// The program name the line begins with.
QString ConverterName();

// Builds the converter command line for one source from the options, piece by
// piece. Lists without a chosen row count as their row 0. Nothing is cut.
// With a levelling row of the volume list, the source's measured gain
// (`gainDecibels`) is the volume piece: " -af volume=-3.21dB".
CommandLine BuildCommandLine(const OptionSet &options, const std::filesystem::path &source,
                             const std::filesystem::path &output,
                             std::optional<double> gainDecibels = std::nullopt);

// The line that decodes what a conversion of `source` with `options` would
// encode (the same stream, range and channels) to standard output as WAV of
// 32-bit float samples, for measuring its loudness.
CommandLine MeasureCommandLine(const OptionSet &options, const std::filesystem::path &source);

// The path as the converter must get it: a relative path gets "./" in front,
// so that a name like "-x.wav" or "pipe:1.wav" is read as a file, not as an
// option or a protocol.
std::filesystem::path PlainFilePath(const std::filesystem::path &path);

// The line the converter is started with to turn `source` into `output`,
// each given as PlainFilePath().
CommandLine ConverterCommandLine(const OptionSet &options, const std::filesystem::path &source,
                                 const std::filesystem::path &output,
                                 std::optional<double> gainDecibels = std::nullopt);

// ASCII-only lower case: A-Z become a-z, everything else stays.
QString AsciiLower(QString text);

// The argument quoted for a POSIX shell: as it is when every byte is plainly
// safe, otherwise between single quotes (a single quote written as '\'').
QByteArray ShellQuoted(const QByteArray &argument);

} // namespace sorvane
