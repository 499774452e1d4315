#include "sources/sourcelist.h"

#include "paths/pathtext.h"
#include "sources/workparts.h"

#include <QLocale>

#include <algorithm>
#include <iterator>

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
