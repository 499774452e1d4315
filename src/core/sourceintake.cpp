/*
 * Turns dropped or listed paths into source files and keeps the prompt and the Go state in step
 * with the source list. Paths come from a byte list split on a separator, or from local file URLs,
 * and keep the names' raw bytes. Each path's status is looked up through a FolderLookup that one
 * take shares: a folder expands to the files SearchFolder finds, and a regular file that is not a
 * partial name is taken as it is. SourceIntake gathers a whole take, merges it into the list once,
 * and signals only real changes.
 */
#include "sourceintake.h"

#include "foldersearch.h"
#include "partialfile.h"
#include "pathtext.h"

#include <QByteArray>

#include <iterator>

namespace fs = std::filesystem;

namespace sorvane {

QString DropPrompt()
{
    return QStringLiteral("変換元の音声/動画ファイル or フォルダをドロップしてください。");
}

QString GoPrompt()
{
    return QStringLiteral("Ｇｏ！ボタンで変換処理を開始します。");
}

std::vector<fs::path> TakeSourcePath(const fs::path &path, std::vector<UnreadableFolder> *unreadable)
{
    std::vector<fs::path> found;
    FolderLookup lookup;
    // Copied, because the worker takes its path by rvalue and moves it into the result.
    TakeSourcePath(fs::path(path), found, lookup, unreadable);
    return found;
}

bool TakeSourcePath(fs::path &&path, std::vector<fs::path> &found, FolderLookup &lookup,
                    std::vector<UnreadableFolder> *unreadable)
{
    const fs::file_status status = lookup.status(PathByteString(path));
    if (fs::is_directory(status)) {
        std::vector<fs::path> files = SearchFolder(path, unreadable);
        found.insert(found.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
        // True only when the folder gave at least one file, so an empty or unreadable folder
        // counts as nothing taken.
        return !files.empty();
    }
    // A missing path, a device, or a partial file's name is refused.
    if (!fs::is_regular_file(status) || IsPartialName(path))
        return false;
    found.push_back(std::move(path));
    return true;
}

std::vector<fs::path> PathsFromList(const QByteArray &list, char separator)
{
    std::vector<fs::path> paths;
    for (qsizetype start = 0; start < list.size();) {
        qsizetype end = list.indexOf(separator, start);
        if (end < 0)
            end = list.size();
        // Empty pieces are skipped: "a\n\nb\n" gives two paths, and a trailing separator adds no
        // empty one.
        if (end > start)
            paths.push_back(PathFromByteString(std::string(list.constData() + start, std::size_t(end - start))));
        start = end + 1;
    }
    return paths;
}

std::vector<fs::path> PathsFromUrls(const QList<QUrl> &urls)
{
    std::vector<fs::path> paths;
    for (const QUrl &url : urls) {
        // A file URL that names another host is skipped.
        const bool onThisMachine = url.host().isEmpty() || url.host() == QLatin1String("localhost");
        if (!url.isLocalFile() || !onThisMachine)
            continue;
        // QUrl keeps bytes that are not UTF-8 percent-encoded; decoding the
        // encoded path gives the name's bytes back (toLocalFile would not).
        const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
        paths.push_back(PathFromBytes(QByteArray::fromPercentEncoding(encoded)));
    }
    return paths;
}

SourceIntake::SourceIntake(QObject *parent) : QObject(parent), m_prompt(DropPrompt())
{
}

void SourceIntake::takePaths(const std::vector<fs::path> &paths)
{
    // While drops are refused, or for an empty take, nothing changes and no signal is sent.
    if (m_refusingDrops || paths.empty())
        return;
    // One merge for the whole take: the prompt and Go state after each path
    // end the same as after the last one, since the list only grows.
    std::vector<fs::path> found;
    FolderLookup lookup;
    for (const fs::path &path : paths)
        TakeSourcePath(fs::path(path), found, lookup);
    m_sources.add(std::move(found));
    // The list's count is tested, not the take's, so a take that finds nothing leaves an empty
    // list with the drop prompt and Go disabled.
    if (m_sources.count() > 0) {
        setPrompt(GoPrompt());
        setGoEnabled(true);
    }
}

void SourceIntake::clear()
{
    m_sources.clear();
    setPrompt(DropPrompt());
    setGoEnabled(false);
}

void SourceIntake::setPrompt(const QString &text)
{
    // Equal text sends no signal, so listeners see only real changes.
    if (text == m_prompt)
        return;
    m_prompt = text;
    Q_EMIT promptChanged(m_prompt);
}

void SourceIntake::setGoEnabled(bool enabled)
{
    if (enabled == m_goEnabled)
        return;
    m_goEnabled = enabled;
    Q_EMIT goEnabledChanged(m_goEnabled);
}

} // namespace sorvane
