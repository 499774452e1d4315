#pragma once

#include "sources/foldersearch.h"
#include "sources/sourcelist.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <vector>

namespace sorvane {

// The prompt line's texts before and after the list holds sources.
QString DropPrompt();
QString GoPrompt();

// What one path gives the source list: a regular file (or a link to one) as
// given, unchanged; every file of a folder, searched to any depth, with its
// absolute path; nothing for a path that names nothing or names no file, nor
// for a conversion's hidden partial file, nor for a path that holds a NUL
// byte (see HoldsNul: it names no file of its own).
// `unreadable`, when given, receives the folders the search could not read.
std::vector<std::filesystem::path> TakeSourcePath(const std::filesystem::path &path,
                                                  std::vector<UnreadableFolder> *unreadable = nullptr);

// What many paths give: their files, in the order of the paths, and a report
// on each path that gave no file or holds folders that could not be read.
struct PathReport
{
    std::filesystem::path path;
    bool gaveFiles = false;
    std::vector<UnreadableFolder> unreadable;
};
struct TakenPaths
{
    std::vector<std::filesystem::path> files;
    std::vector<PathReport> reports;
};
TakenPaths TakeSourcePaths(std::vector<std::filesystem::path> paths);

// The paths a list names, as the file system's bytes: one a line, or with
// `separator` '\0' one per NUL-ended entry (the last one may lack its end).
// Nothing is trimmed; an empty entry names nothing and is passed over. An
// entry that holds a NUL byte (a NUL-ended list read by lines) is kept as it
// is: taking it gives no file.
std::vector<std::filesystem::path> PathsFromList(const QByteArray &list, char separator);

// The local files of dropped URLs as the file system's bytes (names that are
// not UTF-8 arrive percent-encoded). Other URLs are ignored.
std::vector<std::filesystem::path> PathsFromUrls(const QList<QUrl> &urls);

// The source list with the prompt line and the Go button that follow it.
class SourceIntake : public QObject
{
    Q_OBJECT
public:
    explicit SourceIntake(QObject *parent = nullptr);

    SourceList &sources() { return m_sources; }
    const SourceList &sources() const { return m_sources; }
    const QString &prompt() const { return m_prompt; }
    bool goEnabled() const { return m_goEnabled; }

    // Takes each path in order (dropped or named on the command line); once the
    // list holds anything, the Go prompt shows and Go is enabled.
    void takePaths(const std::vector<std::filesystem::path> &paths);
    // The clear button: no sources, the drop prompt, Go disabled.
    void clear();
    // Text written by others into the prompt line (the end of a batch run).
    void setPrompt(const QString &text);
    // While a batch run walks the list, takes are refused and change nothing.
    void setRefusingDrops(bool refusing) { m_refusingDrops = refusing; }

Q_SIGNALS:
    void promptChanged(const QString &text);
    void goEnabledChanged(bool enabled);

private:
    void setGoEnabled(bool enabled);

    SourceList m_sources;
    QString m_prompt;
    bool m_goEnabled = false;
    bool m_refusingDrops = false;
};

} // namespace sorvane
