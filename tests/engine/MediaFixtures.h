#pragma once
// Reaching the media fixtures and the independent decodes of them that the
// fixture script makes ahead with the ffmpeg command-line tool, so the
// engine's output can be compared. (Tests do not start the tool themselves:
// ThreadSanitizer cannot follow a multi-threaded fork.)

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lyre::test {

inline QString fixture(const QString& name)
{
    const char* folder = std::getenv("LYRE_FIXTURES");
    return QString::fromUtf8(folder ? folder : "fixtures") + QLatin1Char('/') + name;
}

// The file's samples as ffmpeg decodes them with -ac `channels` (and, for a
// stream whose rate changes, at the rate it starts with): deinterleaved
// float, one vector per channel.
inline std::vector<std::vector<float>> referenceDecode(const QString& path, int channels)
{
    QFile made(path + QStringLiteral(".ref-%1.f32").arg(channels));
    if (!made.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "no reference decode made ahead: " << made.fileName().toStdString();
    const QByteArray bytes = made.readAll();
    const std::size_t frames = std::size_t(bytes.size()) / sizeof(float) / std::size_t(channels);
    std::vector<std::vector<float>> planes(std::size_t(channels), std::vector<float>(frames, 0.0f));
    const char* data = bytes.constData();
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < std::size_t(channels); ++c) {
            std::memcpy(&planes[c][i], data, sizeof(float));
            data += sizeof(float);
        }
    return planes;
}

} // namespace lyre::test
