// The dictionary reader fed one byte at a time, for the fuzz targets: the
// module reads blocks, and a byte at a time must read the same.
#pragma once

#include <cstdio>
#include <string_view>

#include "dictionary_format.h"

// The reading of dictionary_format.h over next_byte(), which returns a byte
// as 0..255, or EOF at the end.
template <class NextByte, class OnLine>
DictionaryScanEnd ScanDictionaryLines(NextByte&& next_byte, OnLine&& on_line)
{
    DictionaryReader reader;
    for (;;) {
        const int c = next_byte();
        if (c == EOF) break;
        const char byte = static_cast<char>(c);
        if (!ReadDictionaryBytes(reader, std::string_view(&byte, 1), on_line)) break;
    }
    EndDictionaryData(reader, on_line);
    return reader.end;
}
