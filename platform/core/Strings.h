#pragma once
// Text services: the translation lookup, byte counts for people, and the
// plain diagnostic lines the engine prints on standard output.

#include <QString>
#include <cstdint>

namespace lyre {

// The translation of an English text, or the text itself when there is none.
QString localized(const char* english);

enum class ByteCountStyle { File, Memory, Decimal, Binary };
// "128 kB", "1.5 MB", "2.25 GB": decimal units for the File and Decimal
// styles, binary for the others; whole kilobytes, megabytes to one decimal,
// larger units to two, without trailing zeros.
QString formattedByteCount(std::int64_t bytes, ByteCountStyle style);

// One whole line on standard output; lines of several threads never mix.
void printLine(const QString& line);

} // namespace lyre
