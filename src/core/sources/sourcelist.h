#pragma once

#include <QAbstractListModel>
#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

#include <filesystem>
#include <vector>

namespace sorvane {

// The source list: paths kept sorted by their shown text without regard to
// case in the user's locale order (Japanese where the system locale is C),
// ties broken by code point and then by the path's bytes. Equal paths are all
// kept.
class SourceList : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit SourceList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    // Qt::DisplayRole: the path as text (ReadablePath), which is also what sorts.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Sorts the new paths and merges them into the list.
    void add(std::vector<std::filesystem::path> paths);
    void clear();

    int count() const { return int(m_entries.size()); }
    std::filesystem::path path(int row) const { return m_entries.at(size_t(row)).path; }
    const QString &displayText(int row) const { return m_entries.at(size_t(row)).text; }
    std::vector<std::filesystem::path> paths() const;

    // The paths in the order the list would hold them, for a caller that only
    // walks them: no list is kept, and what they sort by is freed at once.
    static std::vector<std::filesystem::path> Sorted(std::vector<std::filesystem::path> paths);

private:
    template <typename Path>
    struct Sortable
    {
        Path path;
        QString text;
        QCollatorSortKey key;
    };
    // The path is kept as its bare bytes: a std::filesystem::path also holds
    // its parts, several times the memory for a long list.
    using Entry = Sortable<std::filesystem::path::string_type>;
    template <typename Path>
    static std::vector<Sortable<Path>> SortedEntries(std::vector<std::filesystem::path> paths);

    std::vector<Entry> m_entries;
};

} // namespace sorvane
