#include "sources/sourceintake.h"

#include "paths/folderlookup.h"
#include "paths/pathtext.h"
#include "run/partialfile.h"
#include "sources/foldersearch.h"
#include "sources/workparts.h"

#include <QByteArray>
#include <QCoreApplication>

#include <iterator>

namespace fs = std::filesystem;

namespace sorvane {

QString DropPrompt()
{
    return QCoreApplication::translate("Messages", "変換元の音声/動画ファイル or フォルダをドロップしてください。");
}

QString GoPrompt()
{
    return QCoreApplication::translate("Messages", "Ｇｏ！ボタンで変換処理を開始します。");
}

namespace {

// Appends what `path` gives to `found`, looking it up through `lookup` (a
// file is moved in, a folder's files are added); false when it gives
// nothing, and then `path` is left as it was.
bool TakeSourcePath(fs::path &&path, std::vector<fs::path> &found, FolderLookup &lookup,
                    std::vector<UnreadableFolder> *unreadable)
{
    if (HoldsNul(path))
        return false;
    const fs::file_status status = lookup.status(PathByteString(path));
    if (fs::is_directory(status)) {
        std::vector<fs::path> files = SearchFolder(path, unreadable);
        found.insert(found.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
        return !files.empty();
    }
    if (!fs::is_regular_file(status) || IsWorkFileName(path))
        return false;
    found.push_back(std::move(path));
    return true;
}

// Takes paths[begin, end) into `taken`, each file moved in.
void TakePart(std::vector<fs::path> &paths, std::size_t begin, std::size_t end, TakenPaths &taken)
{
    FolderLookup lookup;
    std::vector<UnreadableFolder> unreadable;
    for (std::size_t index = begin; index < end; ++index) {
        const bool gaveFiles = TakeSourcePath(std::move(paths[index]), taken.files, lookup, &unreadable);
        if (!gaveFiles || !unreadable.empty())
            taken.reports.push_back({std::move(paths[index]), gaveFiles, std::move(unreadable)});
        unreadable.clear();
    }
}

} // namespace

std::vector<fs::path> TakeSourcePath(const fs::path &path, std::vector<UnreadableFolder> *unreadable)
{
    std::vector<fs::path> found;
    FolderLookup lookup;
    TakeSourcePath(fs::path(path), found, lookup, unreadable);
    return found;
}

TakenPaths TakeSourcePaths(std::vector<fs::path> paths)
{
    // Looking paths up is most of the work for a long list: it is taken in
    // parts side by side, and the parts joined in order.
    const std::size_t partCount = PartCount(paths.size(), SmallestPartOfPaths);
    std::vector<TakenPaths> parts(partCount);
    WorkInParts(paths.size(), partCount, [&paths, &parts](std::size_t part, std::size_t begin, std::size_t end) {
        TakePart(paths, begin, end, parts[part]);
    });
    TakenPaths taken = std::move(parts.front());
    for (std::size_t part = 1; part < partCount; ++part) {
        TakenPaths &more = parts[part];
        taken.files.insert(taken.files.end(), std::make_move_iterator(more.files.begin()),
                           std::make_move_iterator(more.files.end()));
        taken.reports.insert(taken.reports.end(), std::make_move_iterator(more.reports.begin()),
                             std::make_move_iterator(more.reports.end()));
        more = {};
    }
    return taken;
}

std::vector<fs::path> PathsFromList(const QByteArray &list, char separator)
{
    std::vector<std::string_view> entries;
    for (qsizetype start = 0; start < list.size();) {
        qsizetype end = list.indexOf(separator, start);
        if (end < 0)
            end = list.size();
        if (end > start)
            entries.emplace_back(list.constData() + start, std::size_t(end - start));
        start = end + 1;
    }
    // Making a path object is most of the work for a long list: the paths
    // are made in parts side by side.
    std::vector<fs::path> paths(entries.size());
    WorkInParts(entries.size(), PartCount(entries.size(), SmallestPartOfPaths),
                [&entries, &paths](std::size_t, std::size_t begin, std::size_t end) {
                    for (std::size_t index = begin; index < end; ++index)
                        paths[index] = PathFromByteView(entries[index]);
                });
    return paths;
}

std::vector<fs::path> PathsFromUrls(const QList<QUrl> &urls)
{
    std::vector<fs::path> paths;
    for (const QUrl &url : urls) {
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
    if (m_refusingDrops || paths.empty())
        return;
    // One merge for the whole take: the prompt and Go state after each path
    // end the same as after the last one, since the list only grows.
    m_sources.add(TakeSourcePaths(paths).files);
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
