#include "sources/sourcelist.h"

#include "paths/pathparts.h"
#include "paths/pathtext.h"
#include "sources/workparts.h"

#include <QLocale>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace fs = std::filesystem;

namespace sorvane {

namespace {

// The user's locale; a collator for the C locale sorts by code point, which is
// no order for people, so Japanese stands in for it.
QLocale SortLocale()
{
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::Japanese, QLocale::Japan) : system;
}

QCollator SortCollator(const QLocale &locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// UTF-8 bytes compare in code-point order.
int CompareCodePoints(const QString &a, const QString &b)
{
    return a.toUtf8().compare(b.toUtf8());
}

const fs::path::string_type &Native(const fs::path &path)
{
    return path.native();
}

const fs::path::string_type &Native(const fs::path::string_type &path)
{
    return path;
}

const fs::path::string_type &Native(const fs::path *path)
{
    return path->native();
}

template <typename Entry>
bool Less(const Entry &a, const Entry &b)
{
    if (const int order = a.key.compare(b.key))
        return order < 0;
    if (const int order = CompareCodePoints(a.text, b.text))
        return order < 0;
    return Native(a.path) < Native(b.path);
}

// Two sorted runs of entries as one, each taken over and freed.
template <typename Entry>
std::vector<Entry> Merged(std::vector<Entry> first, std::vector<Entry> second)
{
    std::vector<Entry> merged;
    merged.reserve(first.size() + second.size());
    std::merge(std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()),
               std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()),
               std::back_inserter(merged), Less<Entry>);
    return merged;
}

// A bound of a folder's run of paths, as the whole list sorts it.
struct Bound
{
    fs::path::string_type path;
    QString text;
    QCollatorSortKey key;
};

// The paths of one folder, spelled alike, in the list.
struct FolderRun
{
    std::vector<std::size_t> members; // their places in the list, then in their order
    std::optional<Bound> first;
    std::optional<Bound> last;
    bool textsAlike = true; // whether each path's text begins with the same folder text
};

// Below this many paths a folder on average, sorting folder by folder costs
// more than it saves.
constexpr std::size_t PathsPerFolderWorthIt = 8;

// Paths whose texts begin with the same folder text, and whose bytes with the
// same folder, sort as their names do: the folder's text ends in a separator,
// which begins no contraction or context of the collator's (ICU's), so the
// keys of the whole paths compare as the names' keys. The run is sorted by
// its names' keys, a fraction of the paths' length.
void SortRun(FolderRun &run, const std::vector<fs::path> &paths, const QCollator &collator)
{
    struct Named
    {
        const fs::path *path;
        QString text;
        QCollatorSortKey key; // of the name alone
    };
    std::vector<Named> named;
    named.reserve(run.members.size());
    QString folderText;
    for (const std::size_t index : run.members) {
        QString text = ReadablePath(paths[index]);
        const qsizetype nameStart = text.lastIndexOf(u'/') + 1;
        if (named.empty())
            folderText = text.first(nameStart);
        else if (QStringView(text).first(nameStart) != folderText)
            run.textsAlike = false;
        QCollatorSortKey key = collator.sortKey(text.sliced(nameStart));
        named.push_back({&paths[index], std::move(text), std::move(key)});
    }
    std::sort(named.begin(), named.end(), Less<Named>);
    for (std::size_t at = 0; at < named.size(); ++at)
        run.members[at] = std::size_t(named[at].path - paths.data());
    const auto bound = [&](const Named &end) {
        return Bound{end.path->native(), end.text, collator.sortKey(end.text)};
    };
    run.first.emplace(bound(named.front()));
    run.last.emplace(bound(named.back()));
}

// The list sorted folder by folder, side by side, where the folders' runs
// then follow one another whole; nothing where the paths of two folders
// interleave (two that differ only in case, a folder and one inside it:
// then the names' keys were made for nothing), where the folders hold too
// few paths to gain, or where one folder holds too many for the others to
// keep every core busy. `paths` is taken over only when the sorted list is
// given.
std::optional<std::vector<fs::path>> SortedFolderByFolder(std::vector<fs::path> &paths, const QLocale &locale)
{
    std::vector<FolderRun> runs;
    std::unordered_map<std::string_view, std::size_t> runOfFolder;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const auto [run, added] = runOfFolder.try_emplace(FolderPart(paths[index].native(), NativePathRule), runs.size());
        if (added)
            runs.emplace_back();
        runs[run->second].members.push_back(index);
    }
    const std::size_t parts = PartCount(paths.size(), SmallestPartOfPaths);
    const auto longest = std::ranges::max_element(runs, {}, [](const FolderRun &run) { return run.members.size(); });
    if (runs.empty() || runs.size() * PathsPerFolderWorthIt > paths.size()
        || (parts > 1 && longest->members.size() * parts > paths.size()))
        return std::nullopt;
    WorkInParts(runs.size(), parts,
                [&](std::size_t, std::size_t begin, std::size_t end) {
                    const QCollator collator = SortCollator(locale);
                    for (std::size_t run = begin; run < end; ++run)
                        SortRun(runs[run], paths, collator);
                });
    if (std::ranges::any_of(runs, [](const FolderRun &run) { return !run.textsAlike; }))
        return std::nullopt;
    std::sort(runs.begin(), runs.end(), [](const FolderRun &a, const FolderRun &b) { return Less(*a.first, *b.first); });
    for (std::size_t run = 1; run < runs.size(); ++run)
        if (Less(*runs[run].first, *runs[run - 1].last))
            return std::nullopt;
    std::vector<fs::path> sorted;
    sorted.reserve(paths.size());
    for (const FolderRun &run : runs)
        for (const std::size_t index : run.members)
            sorted.push_back(std::move(paths[index]));
    return sorted;
}

} // namespace

SourceList::SourceList(QObject *parent) : QAbstractListModel(parent)
{
}

int SourceList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant SourceList::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return displayText(index.row());
}

template <typename Path>
std::vector<SourceList::Sortable<Path>> SourceList::SortedEntries(std::vector<fs::path> paths)
{
    // Working out what a path sorts by is most of the work: a long list is
    // made and sorted in parts side by side, each with a collator of its own
    // (one is not to be shared between threads), and the parts merged.
    const std::size_t partCount = PartCount(paths.size(), SmallestPartOfPaths);
    std::vector<std::vector<Sortable<Path>>> parts(partCount);
    const QLocale locale = SortLocale(); // read here: the system's locale is not to be read on every thread at once
    WorkInParts(paths.size(), partCount, [&](std::size_t part, std::size_t begin, std::size_t end) {
        const QCollator collator = SortCollator(locale);
        std::vector<Sortable<Path>> &entries = parts[part];
        entries.reserve(end - begin);
        for (std::size_t index = begin; index < end; ++index) {
            fs::path path = std::move(paths[index]); // frees each path as its entry is made
            QString text = ReadablePath(path);
            QCollatorSortKey key = collator.sortKey(text);
            entries.push_back({Path(std::move(path)), std::move(text), std::move(key)});
        }
        std::sort(entries.begin(), entries.end(), Less<Sortable<Path>>);
    });

    std::vector<Sortable<Path>> sorted = std::move(parts.front());
    for (std::size_t part = 1; part < partCount; ++part) {
        sorted = Merged(std::move(sorted), std::move(parts[part]));
    }
    return sorted;
}

std::vector<fs::path> SourceList::Sorted(std::vector<fs::path> paths)
{
    if (std::optional<std::vector<fs::path>> sorted = SortedFolderByFolder(paths, SortLocale()))
        return std::move(*sorted);
    std::vector<Sortable<fs::path>> entries = SortedEntries<fs::path>(std::move(paths));
    std::vector<fs::path> sorted;
    sorted.reserve(entries.size());
    for (Sortable<fs::path> &entry : entries)
        sorted.push_back(std::move(entry.path));
    return sorted;
}

void SourceList::add(std::vector<fs::path> paths)
{
    if (paths.empty())
        return;
    std::vector<Entry> batch = SortedEntries<fs::path::string_type>(std::move(paths));

    if (m_entries.empty()) {
        beginInsertRows({}, 0, int(batch.size()) - 1);
        m_entries = std::move(batch);
        endInsertRows();
        return;
    }
    beginResetModel();
    m_entries = Merged(std::move(m_entries), std::move(batch));
    endResetModel();
}

void SourceList::clear()
{
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

std::vector<fs::path> SourceList::paths() const
{
    std::vector<fs::path> result;
    result.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        result.emplace_back(entry.path);
    return result;
}

} // namespace sorvane
