#pragma once

#include "failures.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;

namespace sorvane {

class CommandLine;

// Where the converter is looked for, in order: the program's own folder, then PATH.
QStringList ConverterSearchFolders();
// The converter's full path, or empty when it is in none of the search folders.
QString FindConverter();
// A sentence for people: which program was looked for and where.
QString ConverterNotFoundMessage();

// The converter's version from what `-version` printed ("ffmpeg version
// 5.1.6-0+deb12u1 Copyright ..." gives "5.1.6-0+deb12u1"), or empty text.
QString ConverterVersion(const QByteArray &versionOutput);

// Sets up a converter process: the argument list as given (no shell), no
// window, standard input and output on the null device so it never waits for
// an answer, the current folder and environment inherited.
void PrepareConverterProcess(QProcess &process, const QString &program, const CommandLine &line);

// The last lines a process wrote to an error stream, read as they come. CR and
// LF both end a line (the converter redraws its status line with CR); memory
// stays bounded however much is written. Of all the lines, those that tell
// an output is not whole are kept apart: the converter may say so and still
// exit with 0.
class ErrorTail
{
public:
    static constexpr int MaxLines = 12;
    static constexpr int MaxLineLength = 2000;

    void append(const QByteArray &chunk);
    QStringList lines() const;
    // The first line saying the output could not be written or closed (a
    // full disk while the last bytes went out), or empty text.
    QString writeFailure() const { return QString::fromUtf8(m_writeFailure); }
    // Whether the converter said it encoded nothing (a time range that begins
    // after the source's end).
    bool encodedNothing() const { return m_encodedNothing; }

private:
    void endLine();

    QList<QByteArray> m_lines;
    QByteArray m_partial;
    QByteArray m_writeFailure;
    bool m_encodedNothing = false;
};

// A file the converter was given, and how a reason calls it instead.
struct NamedFile
{
    QString argument;
    QString name;
};

// Why the converter failed, in its own words: the informative line among the
// last lines it wrote, not the closing "Conversion failed!" nor the
// descriptions and summaries around it, nor the "file: error" echo of a
// message just before. A message spread over several lines from one
// component gives its first line, without the "[component @ 0x...]" tags.
// Warnings it gives on the way (a format guessed with a low score) are passed
// over. Every file it was given is called by its name. Empty when no line is left.
QString ConverterReason(const QStringList &lines, const QList<NamedFile> &files);

// The cause the converter's last lines show, as far as the program tells
// causes apart (a source that is no media file, no audio, settings that do
// not go together, a missing encoder, no access, a full disk, a missing
// file), or ConverterSaid. `files` begin with the source.
FailureKind ConverterFailureKind(const QStringList &lines, const QList<NamedFile> &files);

} // namespace sorvane
