// What ukrtts needs from the operating system: byte-exact standard streams,
// the command line, and reading a file by name.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text_encoding.h"

// Standard input and output pass every byte unchanged: no CR LF translation
// and no end-of-file at Ctrl+Z on Windows.
void UseBinaryStandardStreams();

struct CommandLine {
    std::vector<std::string> arguments;  // without the program name
    // Windows hands the command line over in Unicode; there the arguments are
    // UTF-8 whatever the chosen encoding. Elsewhere they are the bytes as given.
    bool utf8 = false;
};

CommandLine ReadCommandLine(int argc, char** argv);

struct FileContents {
    bool ok = false;
    bool missing = false;    // the file does not exist (as opposed to being unreadable)
    bool too_large = false;  // it holds more than the bytes allowed
    std::string bytes;
    std::string error;       // why it could not be read, for a message
};

// Told each block as it is read; true once the bytes read so far hold all
// that matters, so the rest of the file (which may be endless) stays unread.
using EnoughRead = std::function<bool(std::string_view block)>;

// Reads a file in binary from its start, to its end or until `enough` says
// so. A file that holds more than max_bytes (before `enough` stops the
// reading) is not read: too_large is set. The path is an argument as
// ReadCommandLine gave it.
FileContents ReadFileStart(const std::string& path, std::size_t max_bytes, const EnoughRead& enough = {});

// Writes a file whole: first beside it under a temporary name, then in its
// place, so that a failed write never leaves the file half written. Returns
// an empty string, or why it failed.
std::string WriteFileWhole(const std::string& path, std::string_view bytes);

// Whether the stream is shown to a person: a terminal or a console, not a file or a pipe.
bool OutputIsTerminal(std::FILE* out);

// Writes text in the given encoding to a stream. Redirected to a file or a
// pipe, the bytes go out unchanged; on a Windows console, which would read them
// in its own code page, they are shown through its Unicode interface instead,
// so people (and their screen readers) get the letters meant. A failed write
// shows in ferror(out).
void WriteBytes(std::FILE* out, std::string_view bytes, Encoding encoding);
