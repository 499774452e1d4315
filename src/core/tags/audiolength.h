#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace sorvane {

// The length in seconds that a file's headers give, 0 for headers that say
// there is no audio; nothing for a format whose headers are not read here,
// and for an Ogg stream of length 0: a short one on a single page has the
// same position at its start and its end. Reads the headers only.
std::optional<double> HeaderLength(const std::filesystem::path &file);

// HeaderLength() of every file, read on every usable core.
std::vector<std::optional<double>> HeaderLengths(const std::vector<std::filesystem::path> &files);

} // namespace sorvane
