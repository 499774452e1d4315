#pragma once

#include "paths/pathtext.h"
#include "paths/textset.h"
#include "system/platform.h"

#include <QByteArray>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// One output the folder-sync mode wrote: from which source (relative to the
// sources' common folder), as the source was then, with which options.
struct SyncEntry
{
    std::string source;          // the path's bytes
    std::uintmax_t size = 0;
    std::int64_t modified = 0;   // nanoseconds on the file clock
    QByteArray optionsDigest;

    bool operator==(const SyncEntry &) const = default;
};

// An output's entry as the record holds it: views into the record, valid
// while it is neither written to nor moved.
struct RecordedEntry
{
    std::string_view source;
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
    QByteArrayView optionsDigest;

    // Whether it records what a conversion would make now.
    bool operator==(const SyncEntry &now) const
    {
        return source == now.source && size == now.size && modified == now.modified
            && optionsDigest == now.optionsDigest;
    }
};

class OptionSet;

// What of the options makes an output what it is, as a digest: the
// converter's arguments but the paths and the thread count (the output is
// the same, bit for bit), and the tag step's part.
QByteArray OutputOptionsDigest(const OptionSet &options);

// The entry a conversion of `source` (below `sourceRoot`) with options of
// `digest` makes now; nothing when the source cannot be read.
std::optional<SyncEntry> SyncEntryOf(const std::filesystem::path &source, const std::filesystem::path &sourceRoot,
                                     const QByteArray &digest);

// What the folder-sync mode wrote into one destination folder, kept in a file
// of its own there (SyncRecord::FileName). It names the outputs the mode may
// replace or remove; a file it does not name is never touched.
//
// Each completed conversion is appended as one line and flushed to the disk
// before record() returns, so a stop, a crash or SIGKILL loses at most the
// conversion that was under way (a torn last line is passed over). compact()
// rewrites the file whole, replacing it atomically. A line that does not read
// marks the record damaged: what the good lines say still holds, and the
// outputs of the bad ones are simply not known (re-converted, never removed).
// One run at a time holds a destination: open() refuses while another holds it.
class SyncRecord
{
public:
    static constexpr const char *FileName = ".sorvane-sync";
    static constexpr const char *LockName = ".sorvane-sync.lock";

    // The record of `destination` (an empty one where there is none yet),
    // held for this run; nothing while another run holds it.
    static std::optional<SyncRecord> open(const std::filesystem::path &destination);
    // The record as it stands, for a plan: not held, never written.
    static SyncRecord read(const std::filesystem::path &destination);

    // Outputs by their paths relative to the destination (bytes), a copy.
    using Entries = std::map<std::string, SyncEntry, std::less<>>;
    Entries entries() const;
    std::size_t size() const { return m_size; }
    std::optional<RecordedEntry> entry(std::string_view output) const;
    // Calls `each` with every recorded output, in no particular order.
    void forEachOutput(const std::function<void(std::string_view)> &each) const;
    // Whether some line of the file did not read.
    bool damaged() const { return m_damaged; }

    // Records that `output` now holds a conversion of `entry`, or that it is
    // gone; false when the file could not be written.
    bool record(const std::string &output, const SyncEntry &entry);
    // Records many at once, flushed once: outputs made elsewhere.
    bool record(const std::vector<std::pair<std::string, SyncEntry>> &outputs);
    bool forget(const std::string &output);
    // Rewrites the file with what it holds now, as one line an output.
    bool compact();
    // Compacts when some line of the file no longer counts (replaced, forgotten, damaged, torn).
    bool tidy();

private:
    // An output's entry, its texts in m_texts; one for each output ever
    // recorded, in the order they came.
    struct Stored
    {
        std::size_t output = 0; // where its text starts
        std::size_t source = 0;
        std::uint32_t outputLength = 0;
        std::uint32_t sourceLength = 0;
        std::uintmax_t size = 0;
        std::int64_t modified = 0;
        std::uint32_t digest = 0; // in m_digests
        bool present = false;     // false: forgotten
    };

    explicit SyncRecord(std::filesystem::path destination, PathLock lock);
    void read();
    bool append(const QByteArray &line);
    // The entries: kept in one block of text and one table, so that a large
    // record is read, looked up in and freed at little cost.
    std::string_view text(std::size_t start, std::uint32_t length) const;
    RecordedEntry entryOf(const Stored &stored) const;
    std::size_t slotOf(std::string_view output, std::uint32_t hash) const;
    std::uint32_t digestIndex(QByteArrayView digest);
    void assign(std::string_view output, std::string_view source, std::uintmax_t size, std::int64_t modified,
                std::uint32_t digest);
    void remove(std::string_view output);
    void reserve(std::size_t count);

    std::filesystem::path m_file;
    PathLock m_lock;
    std::string m_texts;
    std::vector<Stored> m_stored;
    std::vector<std::uint64_t> m_slots; // the hash above, the entry's index + 1 below; 0: free
    std::vector<QByteArray> m_digests;  // few: entries made with the same options share one
    std::size_t m_size = 0;             // the entries present
    bool m_damaged = false;
    bool m_tornTail = false;
    std::size_t m_lines = 0; // in the file, the header aside
};

// Outputs by their paths relative to the destination (bytes).
using SyncOutputs = TextSet;

// What the folder-sync mode does with one output name.
enum class SyncVerdict {
    New,      // nothing there, nothing recorded: convert
    UpToDate, // recorded from this very source as it is now, with these options: leave it
    Changed,  // recorded, but from another state of things (or gone since): convert, replacing it
    Foreign,  // a file there that the mode did not write: never touched, the source takes a new name
};
SyncVerdict SyncVerdictOf(const SyncRecord &record, const std::string &output, const SyncEntry &now, bool outputExists);

// The folder-sync mode during one run or plan: the record of the chosen
// folder C1_03, read against the sources and the options. A plan asks
// recorded(), wrote() and upToDate() from several threads at once while it
// gives outputs on one: those read only the record, the options' digest and
// the folders, which nothing changes during a plan.
class SyncState
{
public:
    SyncState(SyncRecord record, const OptionSet &options, std::filesystem::path sourceRoot);

    // What the mode recorded of `output` (its bytes); nothing where it did not write it.
    std::optional<RecordedEntry> recorded(std::string_view output) const;
    // Whether the mode wrote `output`: its name is then no taken name.
    bool wrote(std::string_view output) const { return recorded(output).has_value(); }
    // Whether an output that is there, recorded as `recorded`, holds the
    // conversion of `source`, whose state is `now` (from FileSizeAndTime()),
    // with these options: where check() gives UpToDate, at less cost.
    bool upToDate(const std::filesystem::path &source, const SizeAndTime &now, const RecordedEntry &recorded) const;
    // The verdict of converting `source` to `output` now, with the entry the
    // conversion would record (none when the source cannot be read).
    std::pair<SyncVerdict, std::optional<SyncEntry>> check(const std::filesystem::path &source,
                                                           const std::filesystem::path &output) const;
    // Records a completed conversion to `output`.
    bool converted(const std::filesystem::path &output, const SyncEntry &entry);
    // Notes that a source of this run has `output` as its output (converted,
    // up to date or refused): it is then no orphan. `upToDate`: the record
    // names it as up to date, which spares orphans() its search where every
    // recorded output was given.
    void give(const std::filesystem::path &output, bool upToDate = false);
    // A hint that `output` is given soon (TextSet::prefetch).
    void expect(const std::filesystem::path &output) const;
    // Whether an earlier source of this run has `output`: then it is taken.
    bool isGiven(const std::filesystem::path &output) const;
    // The recorded outputs no source of this run was given, in the chosen folder.
    std::vector<std::filesystem::path> orphans() const;
    SyncRecord &record() { return m_record; }

private:
    std::string relative(std::string_view output) const;

    SyncRecord m_record;
    std::filesystem::path m_destination;
    std::filesystem::path m_sourceRoot;
    QByteArray m_digest;
    SyncOutputs m_given;
    std::size_t m_givenRecorded = 0; // of m_given, those given as up to date: in the record
};

// Removes the orphans' files (only those the record still names), forgets
// them, and removes the folders below `destination` that their removal left
// empty. Returns the files removed; nothing while another run holds the record.
std::vector<std::filesystem::path> PruneSyncOrphans(const std::filesystem::path &destination,
                                                    const std::vector<std::filesystem::path> &orphans);

// The recorded outputs that no source of this run gives (`given`, relative
// to the destination): the outputs of sources gone from the list, in byte order.
std::vector<std::string> SyncOrphans(const SyncRecord &record, const SyncOutputs &given);

} // namespace sorvane
