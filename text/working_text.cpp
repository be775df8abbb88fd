#include "working_text.h"

bool StartWorkingText(WorkingText& working, std::string_view text) noexcept
{
    if (!working.text.assign(text.data(), text.size()) || !AssignFolded(working.folded, text)) return false;
    CountBytes(View(working.folded), working.byte_counts);
    return true;
}

Substitution FindMatches(WorkingText& working, std::string_view pattern, std::size_t most_matches,
                         std::size_t from) noexcept
{
    working.matches.clear();
    if (pattern.empty()) return Substitution::None;  // an empty pattern occurs nowhere
    FoldedPattern prepared;
    if (!PrepareFoldedPattern(pattern, working.byte_counts, working.folded_pattern, prepared) ||
        !FindAllFolded(View(working.folded), prepared, working.matches, most_matches, from))
        return Substitution::OutOfMemory;
    return working.matches.empty() ? Substitution::None : Substitution::Made;
}

bool ReplaceMatches(WorkingText& working, std::size_t removed, std::string_view replacement) noexcept
{
    const FallibleVector<std::size_t>& matches = working.matches;
    ByteBuffer& folded_replacement = working.folded_replacement;
    if (!AssignFolded(folded_replacement, replacement)) return false;

    const std::size_t inserted = replacement.size();
    const std::size_t size = working.text.size();
    const std::size_t count = matches.size();
    if (count == 0) return true;
    if (inserted > removed && count > (ByteBuffer::MaxSize() - size) / (inserted - removed)) return false;
    const std::size_t new_size = size - count * removed + count * inserted;
    if (new_size > size) {
        if (!working.text.resize_for_overwrite(new_size)) return false;
        if (!working.folded.resize_for_overwrite(new_size)) {
            working.text.truncate(size);
            return false;
        }
    }

    // Nothing below can fail, so the working text never stands half changed.
    for (char c : working.folded_pattern) working.byte_counts[static_cast<unsigned char>(c)] -= count;
    for (char c : folded_replacement) working.byte_counts[static_cast<unsigned char>(c)] += count;
    char* const text = working.text.data();
    char* const folded = working.folded.data();
    auto put_replacement = [&](std::size_t at) {
        CopyBytes(text + at, replacement.data(), inserted);
        CopyBytes(folded + at, folded_replacement.data(), inserted);
    };
    auto move_run = [&](std::size_t to, std::size_t from, std::size_t length) {
        MoveBytes(text + to, text + from, length);
        MoveBytes(folded + to, folded + from, length);
    };
    // The text is changed where it stands: only the bytes after the first
    // match move, where building it anew would copy all of it twice over.
    if (inserted == removed) {
        // The search has finished, so writing over the matches cannot change what it found.
        for (std::size_t at : matches) put_replacement(at);
    } else if (inserted < removed) {
        // Shrinking: the runs between the matches move towards the start, the first first.
        std::size_t read = matches[0], write = matches[0];
        for (std::size_t& at : working.matches) {
            move_run(write, read, at - read);
            write += at - read;
            read = at + removed;
            at = write;
            put_replacement(write);
            write += inserted;
        }
        move_run(write, read, size - read);
        working.text.truncate(new_size);
        working.folded.truncate(new_size);
    } else {
        // Growing: the runs move towards the end, the last first.
        std::size_t read_end = size, write_end = new_size;
        for (std::size_t i = count; i-- > 0;) {
            const std::size_t at = working.matches[i];
            const std::size_t kept = read_end - (at + removed);
            write_end -= kept;
            move_run(write_end, at + removed, kept);
            write_end -= inserted;
            put_replacement(write_end);
            working.matches[i] = write_end;
            read_end = at;
        }
    }
    return true;
}

Substitution Substitute(WorkingText& working, std::string_view pattern, std::string_view replacement) noexcept
{
    const Substitution found = FindMatches(working, pattern);
    if (found != Substitution::Made) return found;
    return ReplaceMatches(working, pattern.size(), replacement) ? Substitution::Made : Substitution::OutOfMemory;
}
