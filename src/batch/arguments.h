#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

// The headless front end's command line: sorvane-batch [OPTION]... [--] PATH...
struct BatchArguments
{
    QString settingsFile;                       // empty: the application folder's settings file
    QString preset;                             // empty: none
    QList<std::pair<QString, QByteArray>> settings; // --set KEY=VALUE, in order; the value as bytes
    std::optional<int> jobs;                    // --jobs N: conversions at once, 0 for one per core
    bool dryRun = false;
    bool plan = false;                          // --plan: each source's output, nothing converted
    bool prune = false;                         // --prune: the folder-sync mode removes its orphans
    bool shell = false;                         // --shell: dry-run lines quoted for sh
    bool null = false;                          // --null: NUL-ended fields and --files-from entries
    bool json = false;                          // --json: one JSON object a line
    bool progress = false;                      // --progress: progress lines on a standard error that is no terminal
    std::vector<std::filesystem::path> filesFrom; // --files-from FILE, "-" for standard input
    std::optional<std::filesystem::path> output;  // --output PATH: the one source's decided output
    std::optional<std::filesystem::path> results; // --results FILE: records of conversions made elsewhere
    std::optional<QByteArray> loudness;           // --loudness FIGURES: the planned source's, with --output
    QStringList hosts;                            // --hosts LIST, each given
    std::optional<std::filesystem::path> hostsFrom; // --hosts-from FILE
    bool formats = false;                       // --formats: which format rows the converter writes
    bool help = false;
    bool version = false;
    std::vector<std::filesystem::path> paths;   // as bytes, exactly as given
    QString error;                              // a usage error, or empty
};

BatchArguments ParseBatchArguments(int argc, char **argv);
QString BatchUsage();
