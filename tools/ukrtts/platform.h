// What ukrtts needs from the operating system: byte-exact standard streams,
// the command line, and reading a whole file by name.
#pragma once

#include <cstdio>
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
    bool missing = false;  // the file does not exist (as opposed to being unreadable)
    std::string bytes;
    std::string error;     // why it could not be read, for a message
};

// Reads a file whole, in binary. The path is an argument as ReadCommandLine gave it.
FileContents ReadWholeFile(const std::string& path);

// Writes text in the given encoding to a stream. Redirected to a file or a
// pipe, the bytes go out unchanged; on a Windows console, which would read them
// in its own code page, they are shown through its Unicode interface instead,
// so people (and their screen readers) get the letters meant. A failed write
// shows in ferror(out).
void WriteBytes(std::FILE* out, std::string_view bytes, Encoding encoding);
