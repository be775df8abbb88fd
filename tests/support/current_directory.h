// The host's current directory is where the module looks for its dictionary
// and profile: a test stands in a directory of its own for as long as a
// value of this type lives, and is back where it was afterwards.
#pragma once

#include <filesystem>
#include <string>

struct CurrentDirectoryScope {
    std::filesystem::path previous = std::filesystem::current_path();
    explicit CurrentDirectoryScope(const std::filesystem::path& directory) { std::filesystem::current_path(directory); }
    ~CurrentDirectoryScope() { std::filesystem::current_path(previous); }
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;
};
