/*
 * Turns sorvane-batch's argv into a BatchArguments and supplies its usage text. Each argument that
 * does not begin with "--", and every argument after a bare "--", becomes a source path kept as
 * its bytes. The rest are looked up first in a table of value-less flags, then tried in turn
 * against the options that take a value, each through TakeValue. The first error stops the scan;
 * when there is none and neither --help nor --version was given, ConflictingOptions checks the
 * combination as a whole. The result carries the parsed fields and at most one error message.
 */
#include "arguments.h"

#include "hosts/hostrun.h"
#include "paths/pathtext.h"
#include "run/batchrun.h"

#include <QFile>

namespace {

// Takes the value of an option given as "--name VALUE" or "--name=VALUE", as bytes.
bool TakeValue(const QByteArray &argument, const char *name, int &index, int argc, char **argv,
               QByteArray &value, QString &error)
{
    const QByteArray option(name);
    // Only the exact name or the name followed by "=" matches, so "--settingsX" is not taken as
    // --settings, while "--settings=" yields an empty value.
    if (argument.startsWith(option + '=')) {
        value = argument.mid(option.size() + 1);
        return true;
    }
    // Any other argument belongs to a different option: false lets the caller's chain try the next
    // name.
    if (argument != option)
        return false;
    // A trailing option with nothing after it still returns true, so the caller stops looking for
    // another match; value stays empty and the message is recorded. Example: argv
    // {"sorvane-batch", "--jobs"} at index 1 gives 1 + 1 >= 2 and "--jobs needs a value".
    if (index + 1 >= argc) {
        error = QStringLiteral("%1 needs a value").arg(QString::fromLatin1(option));
        return true;
    }
    // Consumes the next argument and advances the caller's index past it, so the value is never
    // reread as a path or an option; it may itself begin with "--".
    value = argv[++index];
    return true;
}

// The options that take no value, and what each sets.
const std::pair<const char *, bool BatchArguments::*> Flags[] = {
    {"--dry-run", &BatchArguments::dryRun}, {"--plan", &BatchArguments::plan},
    {"--shell", &BatchArguments::shell},    {"--null", &BatchArguments::null},
    {"--json", &BatchArguments::json},      {"--progress", &BatchArguments::progress},
    {"--formats", &BatchArguments::formats}, {"--help", &BatchArguments::help},
    {"--version", &BatchArguments::version}, {"--prune", &BatchArguments::prune},
};

// A linear search over the table; the null pointer-to-member it returns for no match converts to
// false, which is what the caller's if tests.
bool BatchArguments::*FlagNamed(const QByteArray &argument)
{
    for (const auto &[name, flag] : Flags)
        if (argument == name)
            return flag;
    return nullptr;
}

// N from 0 to the most conversions a run keeps going at once.
std::optional<int> JobCount(const QString &value)
{
    // toInt fails on anything that is not a whole number, and both bounds are inclusive, so "0"
    // passes, while "-1", "four" or a count above MaxConversionsAtOnce gives nullopt.
    bool ok = false;
    const int count = value.toInt(&ok);
    if (!ok || count < 0 || count > sorvane::MaxConversionsAtOnce)
        return std::nullopt;
    return count;
}

// Options that cannot go together, or a source list that cannot be there.
QString ConflictingOptions(const BatchArguments &arguments)
{
    // --formats is judged apart from everything else and returns either way, so a --formats call
    // never reaches the "no PATH given" rule below. The settings file, the preset and the --set
    // entries are not counted against it.
    if (arguments.formats) {
        // jobs, output, results and hostsFrom are optionals, so each counts once given, even
        // --jobs 0.
        const bool others = !arguments.paths.empty() || !arguments.filesFrom.empty() || arguments.jobs
            || arguments.dryRun || arguments.plan || arguments.shell || arguments.null || arguments.json || arguments.output
            || arguments.progress || arguments.prune || arguments.results || !arguments.hosts.isEmpty()
            || arguments.hostsFrom;
        return others ? QStringLiteral("--formats takes no PATH and goes only with --settings, --preset and --set")
                      : QString();
    }
    // Only that some path was given, directly or by a --files-from list, is tested here.
    if (arguments.paths.empty() && arguments.filesFrom.empty())
        return QStringLiteral("no PATH given");
    // The rules run in order and only the first that fails is reported: "--null --json --dry-run
    // --plan" reports the --null/--json clash alone.
    if (arguments.null && arguments.json)
        return QStringLiteral("--null and --json exclude each other");
    if (arguments.dryRun && arguments.plan)
        return QStringLiteral("--dry-run and --plan exclude each other");
    // "--shell --dry-run" passes; "--shell" alone, or together with --json, is refused.
    if (arguments.shell && (!arguments.dryRun || arguments.json))
        return QStringLiteral("--shell goes only with --dry-run, without --json");
    if (arguments.output && (arguments.dryRun || arguments.plan))
        return QStringLiteral("--output converts; it goes with neither --dry-run nor --plan");
    if (arguments.prune && (arguments.dryRun || arguments.plan || arguments.output))
        return QStringLiteral("--prune goes with a run, without --dry-run, --plan or --output");
    if (arguments.loudness && !arguments.output)
        return QStringLiteral("--loudness goes only with --output");
    if (arguments.results && (arguments.dryRun || arguments.plan || arguments.output))
        return QStringLiteral("--results goes with a run, without --dry-run, --plan or --output");
    if ((!arguments.hosts.isEmpty() || arguments.hostsFrom) && (arguments.dryRun || arguments.plan || arguments.output))
        return QStringLiteral("--hosts and --hosts-from go with a run, without --dry-run, --plan or --output");
    // An empty string means the combination is accepted; the caller stores it as the error, so
    // empty leaves the result error-free.
    return {};
}

} // namespace

BatchArguments ParseBatchArguments(int argc, char **argv)
{
    BatchArguments result;
    bool onlyPaths = false;
    // The loop ends at the first recorded error, so later arguments are never read and the first
    // message is the one reported.
    for (int i = 1; i < argc && result.error.isEmpty(); ++i) {
        const QByteArray argument(argv[i]);
        // A single dash, or any text without the "--" prefix, is a path; a path that itself starts
        // with "--" has to come after a bare "--".
        if (onlyPaths || !argument.startsWith("--")) {
            result.paths.push_back(sorvane::PathFromBytes(argument));
            continue;
        }
        QByteArray value;
        if (argument == "--") {
            onlyPaths = true;
        } else if (bool BatchArguments::*const flag = FlagNamed(argument)) {
            result.*flag = true;
        } else if (TakeValue(argument, "--settings", i, argc, argv, value, result.error)) {
            // A repeated option overwrites the earlier value, as do --preset, --output,
            // --hosts-from, --loudness, --results and --jobs.
            result.settingsFile = QFile::decodeName(value);
        } else if (TakeValue(argument, "--preset", i, argc, argv, value, result.error)) {
            result.preset = QFile::decodeName(value);
        } else if (TakeValue(argument, "--files-from", i, argc, argv, value, result.error)) {
            // --files-from, --hosts and --set accumulate, so each repetition adds to its list.
            result.filesFrom.push_back(sorvane::PathFromBytes(value));
        } else if (TakeValue(argument, "--output", i, argc, argv, value, result.error)) {
            result.output = sorvane::PathFromBytes(value);
            // A value that is empty or ends in a separator has no file name: "out/" is refused
            // while "out/a.mp3" passes. The error test keeps the missing-value message when that
            // is what left the value empty.
            if (result.output->filename().empty() && result.error.isEmpty())
                result.error = QStringLiteral("--output needs a file name, got \"%1\"").arg(QFile::decodeName(value));
        } else if (TakeValue(argument, "--hosts", i, argc, argv, value, result.error)) {
            result.hosts.append(sorvane::HostsFromList(QString::fromLocal8Bit(value)));
        } else if (TakeValue(argument, "--hosts-from", i, argc, argv, value, result.error)) {
            result.hostsFrom = sorvane::PathFromBytes(value);
        } else if (TakeValue(argument, "--loudness", i, argc, argv, value, result.error)) {
            // Kept as raw bytes; nothing here checks its form. The rule that it needs --output is
            // left to ConflictingOptions afterwards.
            result.loudness = value;
        } else if (TakeValue(argument, "--results", i, argc, argv, value, result.error)) {
            result.results = sorvane::PathFromBytes(value);
        } else if (TakeValue(argument, "--jobs", i, argc, argv, value, result.error)) {
            // An unparsable or out-of-range count leaves jobs empty, which is how the test below
            // tells it apart from a valid 0.
            result.jobs = JobCount(QFile::decodeName(value));
            if (!result.jobs && result.error.isEmpty())
                result.error = QStringLiteral("--jobs needs a number from 0 to %1, got \"%2\"")
                                   .arg(sorvane::MaxConversionsAtOnce).arg(QFile::decodeName(value));
        } else if (TakeValue(argument, "--set", i, argc, argv, value, result.error)) {
            // The key ends at the first "=", so the value may hold more: "C3_01=13" gives key
            // "C3_01" and value "13", and "K=a=b" gives value "a=b". No "=" gives -1 and a leading
            // "=" gives 0, both refused for lacking a key.
            const qsizetype equals = value.indexOf('=');
            if (equals <= 0 && result.error.isEmpty())
                result.error = QStringLiteral("--set needs KEY=VALUE, got \"%1\"").arg(QFile::decodeName(value));
            else
                result.settings.append({QFile::decodeName(value.left(equals)), value.mid(equals + 1)});
        } else {
            // Any other "--" argument is an error, including a flag name with "=value" appended,
            // since flags match only exactly.
            result.error = QStringLiteral("unknown option %1").arg(QFile::decodeName(argument));
        }
    }
    // Conflicts are skipped for --help and --version, so either one alone, with no PATH, is not a
    // usage error; a parse error already recorded still stands.
    if (result.error.isEmpty() && !result.help && !result.version)
        result.error = ConflictingOptions(result);
    return result;
}

// The whole help text as one literal. The option combinations it describes are the ones
// ConflictingOptions enforces, so a rule changed there needs its sentence changed here.
QString BatchUsage()
{
    return QStringLiteral(
        "Usage: sorvane-batch [OPTION]... [--] PATH...\n"
        "\n"
        "Converts every file named, and every file in every folder named (to any depth),\n"
        "with the converter ffmpeg, using the options of the settings file. The format\n"
        "(C3_01) must be chosen there, by --preset or by --set: without it nothing\n"
        "starts.\n"
        "\n"
        "  --settings FILE   read the options from FILE, which must exist, instead of\n"
        "                    the program's settings file\n"
        "  --preset NAME     apply the first preset called NAME (after the settings\n"
        "                    file)\n"
        "  --set KEY=VALUE   set one settings key, e.g. --set C3_01=13 --set C1_02=2\n"
        "                    (C1_02, where outputs go: 0 beside the source, 1 beside it\n"
        "                    overwriting, 2 into the folder C1_03, 3 into C1_03 keeping\n"
        "                    the sources' folders below the deepest folder holding them\n"
        "                    all, 4 as 3 but converting only new and changed sources;\n"
        "                    C3_05, the volume: 1 to 7 a factor, 8 to 10 each source\n"
        "                    levelled to -14, -18 or -23 LUFS, 11 each folder's sources\n"
        "                    to -14 LUFS with one gain, 12 ReplayGain fields written and\n"
        "                    the audio left as it is; these five measure every source\n"
        "                    first, and limit a gain that would lift the true peak\n"
        "                    above -1 dBTP);\n"
        "                    a value the key does not take (a row its list lacks,\n"
        "                    -1 being none, or a number outside a time field's range) is\n"
        "                    refused\n"
        "  --jobs N          keep N conversions going at once (1 to 64; 0: one per\n"
        "                    processor core this program may use); without it the\n"
        "                    settings decide: one per core when C4_C1 (the multithreaded\n"
        "                    box) is ticked, else one\n"
        "  --files-from FILE\n"
        "                    take the paths listed in FILE (- for standard input) as if\n"
        "                    named on the command line: one per line, or NUL-ended with\n"
        "                    --null; read as bytes, nothing trimmed, empty entries\n"
        "                    passed over; an entry holding a NUL byte (a NUL-ended list\n"
        "                    without --null) is named and counts as a PATH that gave no\n"
        "                    file\n"
        "  --plan            print each source's output name as a run would choose it,\n"
        "                    or why it would be refused; convert and create nothing\n"
        "  --output PATH     convert the one source to exactly PATH (a name from\n"
        "                    --plan), with every rule of a run: a taken name is refused\n"
        "                    in the modes that never overwrite; in the folder modes (2,\n"
        "                    3, 4) PATH's folders are made; the folder-sync mode keeps\n"
        "                    no record there (see --results)\n"
        "  --loudness FIGURES\n"
        "                    with --output and a levelling row of the volume list\n"
        "                    (C3_05 8 to 12): the source's loudness as the plan's\n"
        "                    record gives it in its fourth field; the conversion\n"
        "                    applies exactly that gain, or writes those ReplayGain\n"
        "                    fields, and measures nothing itself\n"
        "  --hosts LIST      convert on other machines too: LIST is GNU parallel's\n"
        "                    --sshlogin list (4/host1,user@host2; N/ sets the\n"
        "                    conversions at once there, else one per processor core;\n"
        "                    : is this machine); each host is checked first (the ssh\n"
        "                    login without a prompt; sorvane-batch of this version and\n"
        "                    ffmpeg on the PATH of a non-interactive login) and left\n"
        "                    out, with the reason, when it fails; each planned source\n"
        "                    goes to a free host through one ssh session, converts\n"
        "                    there in a temporary folder of its own that goes however\n"
        "                    the job ends, and its output comes back through the same\n"
        "                    session; it counts only when it is here whole, and then\n"
        "                    takes its planned name and its source's date; a host that\n"
        "                    fails during the run passes its sources to the others;\n"
        "                    everything not converted on a host is converted here. The\n"
        "                    records come in list order as in any run\n"
        "  --hosts-from FILE the hosts of --hosts, one per line (# starts a comment)\n"
        "  --results FILE    with a run: FILE holds the OK records of conversions made\n"
        "                    elsewhere with --output (as a run prints them, with --null\n"
        "                    when this run has it); a source whose output is here at\n"
        "                    the name this run gives it, whole and with the source's\n"
        "                    date, is taken as converted (printed OK, and recorded in\n"
        "                    the folder-sync mode); every other source converts here\n"
        "  --prune           in the folder-sync mode (C1_02=4), after the run remove the\n"
        "                    outputs it wrote earlier for sources no longer named (each\n"
        "                    printed as REMOVED<TAB>output), and the folders left empty;\n"
        "                    without it they are only listed, as ORPHAN<TAB>output\n"
        "  --dry-run         print each converter command line; convert nothing (the\n"
        "                    lines are for reading: names are not quoted for a shell)\n"
        "  --shell           with --dry-run: print the converter's arguments quoted for\n"
        "                    a POSIX shell instead, each line safe to run with sh\n"
        "                    whatever the names\n"
        "  --null            end every field of a record with NUL instead of TAB and\n"
        "                    newline (a dry-run line ends with NUL); the summary goes to\n"
        "                    standard error\n"
        "  --json            print one JSON object per line: status, source, output or\n"
        "                    reason (with code, a fixed word for the kind of failure, in\n"
        "                    the README), and with --dry-run the argument list as\n"
        "                    command; a name that is not UTF-8 shows with U+FFFD and\n"
        "                    comes whole, in base64, in a second field named with\n"
        "                    _base64 after it (command_base64 holds every argument); the\n"
        "                    summary goes to standard error\n"
        "  --progress        print how far the run is to standard error as plain lines\n"
        "                    when it is not a terminal (on a terminal one status line is\n"
        "                    redrawn in place anyway: sources done, percentage, time\n"
        "                    left, the source being converted; it is erased before every\n"
        "                    other line)\n"
        "  --formats         try which rows of the format list (C3_01) the converter\n"
        "                    writes with the options (as --settings, --preset and --set\n"
        "                    make them) and print\n"
        "                    INDEX<TAB>FORMAT<TAB>CODEC<TAB>yes|no<TAB>REASON per row;\n"
        "                    the answers are kept in $XDG_CACHE_HOME/sorvane-request\n"
        "                    until the converter changes. A run whose format the\n"
        "                    converter does not write converts nothing and exits 1,\n"
        "                    with the reason on standard error\n"
        "  --help            show this text\n"
        "  --version         show the version\n"
        "\n"
        "Prints OK<TAB>source<TAB>output or FAILED<TAB>source<TAB>reason per source (in\n"
        "the folder-sync mode SKIPPED<TAB>source<TAB>output for one up to date), in\n"
        "the order of the sorted source list, then \"N converted, M failed\". --plan\n"
        "prints PLAN<TAB>source<TAB>output or REFUSED<TAB>source<TAB>reason, then \"N\n"
        "planned, M refused\"; with a levelling row of C3_05 a PLAN record has a fourth\n"
        "field, the source's loudness for --loudness. Exit status: 0 all converted, 1 a\n"
        "source failed or was refused, a PATH gave no file, the converter is missing or\n"
        "standard output could not be written, 2 usage error (such as a value --set\n"
        "refuses, a missing --settings FILE or no format chosen), 130 stopped by a\n"
        "signal, 141 the reader of standard output went away. Once standard output\n"
        "fails, the run stops as a signal stops it.\n");
}
