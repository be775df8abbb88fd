#include "dictionary_format.h"

#include <algorithm>

bool SplitDictionaryLine(std::string_view line, std::string_view& pattern,
                         std::string_view& replacement) noexcept
{
    // Sliced by hand: substr could throw, and nothing on the module's path may.
    const char* const text = line.data();
    const std::size_t length = std::min(line.find('\0'), line.size());
    const std::string_view usable(text, length);
    const std::size_t separator = usable.find(DictionarySeparator);
    if (separator == std::string_view::npos) return false;
    pattern = std::string_view(text, separator);
    replacement = std::string_view(text + separator + 1, length - separator - 1);
    return true;
}

std::FILE* detail::OpenDictionary(const char* path) noexcept
{
    // Binary: the text-mode rules (CR, SUB) are applied by the reader on every platform alike.
    return path ? std::fopen(path, "rb") : nullptr;
}

std::size_t detail::DictionarySize(std::FILE* file) noexcept
{
    // Only a file that can go to its end and back has a size; the stream
    // stays at its start either way.
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::clearerr(file);
        return 0;
    }
    const long size = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) std::clearerr(file);
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

void detail::CloseDictionary(std::FILE* file) noexcept { std::fclose(file); }

std::size_t detail::ReadDictionaryBlock(std::FILE* file, char* block, std::size_t size) noexcept
{
    return std::fread(block, 1, size, file);
}
