#pragma once
// What the platform's media framework tells of a file without decoding it.

#include <QString>

namespace lyre::Asset {

// True for MP4-family files whose audio sample entries are protected (drms,
// drmi, enca, or a sinf box inside stsd) and for ASF files with a
// content-encryption object; false for everything else, media or not.
bool hasProtectedContent(const QString& path);

} // namespace lyre::Asset
