// Makes a folder-sync destination in which every file below TREE is up to
// date for format row ROW: an empty output for each source and the record, as
// a run would have left them, for bench/sync_scale_bench.sh.
// Usage: sync_scale_prepare TREE DESTINATION ROW
#include "options/optionset.h"
#include "run/outputnames.h"
#include "run/syncrecord.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace sorvane;
namespace fs = std::filesystem;

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: sync_scale_prepare TREE DESTINATION ROW\n");
        return 2;
    }
    const fs::path destination = argv[2];
    OptionSet options;
    options.C3_01.setItemIndex(std::stoi(argv[3]));
    options.C1_02.setItemIndex(int(DestinationMode::InStep));
    options.C1_03 = destination;
    std::vector<fs::path> sources;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(argv[1])) {
        if (entry.is_regular_file())
            sources.push_back(entry.path());
    }
    const fs::path root = CommonSourceFolder(sources);
    const QByteArray digest = OutputOptionsDigest(options);
    fs::create_directories(destination);
    std::optional<SyncRecord> record = SyncRecord::open(destination);
    std::vector<std::pair<std::string, SyncEntry>> outputs;
    for (const fs::path &source : sources) {
        const fs::path output = ResolveOutputPath(options, source, root, [](const fs::path &) { return false; });
        fs::create_directories(output.parent_path());
        std::ofstream{output};
        outputs.emplace_back(output.lexically_relative(destination).native(), *SyncEntryOf(source, root, digest));
    }
    if (!record || !record->record(outputs) || !record->compact()) {
        std::fprintf(stderr, "cannot write the record in %s\n", argv[2]);
        return 1;
    }
    std::printf("%zu up-to-date outputs in %s\n", outputs.size(), argv[2]);
    return 0;
}
