#pragma once
// Reaching the media fixtures and the independent decodes of them that the
// fixture script makes ahead (ReferenceDecode.h).

#include "ReferenceDecode.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <vector>

namespace lyre::test {

inline QString fixture(const QString& name)
{
    const char* folder = std::getenv("LYRE_FIXTURES");
    return QString::fromUtf8(folder ? folder : "fixtures") + QLatin1Char('/') + name;
}

// A copy of the fixture in `folder` that goes on with `bytes` of zeros (a
// sparse file), as a file cut off by a failing copy does. Empty when it
// could not be made.
inline QString withZerosAfter(const QTemporaryDir& folder, const QString& name, qint64 bytes)
{
    const QString path = folder.filePath(QStringLiteral("zeros-after-") + name);
    QFile file(path);
    if (!QFile::copy(fixture(name), path) || !file.resize(file.size() + bytes))
        return {};
    return path;
}

// The file's samples as ffmpeg decodes them with -ac `channels` (and, for a
// stream whose rate changes, at the rate it starts with): deinterleaved
// float, one vector per channel.
inline std::vector<std::vector<float>> referenceDecode(const QString& path, int channels)
{
    auto planes = readReferenceDecode(path, channels);
    if (planes.empty())
        ADD_FAILURE() << "no reference decode made ahead: " << path.toStdString();
    return planes;
}

} // namespace lyre::test
