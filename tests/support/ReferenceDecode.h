#pragma once
// The independent decodes of the media fixtures that the fixture script
// makes ahead with the ffmpeg command-line tool (FILE.ref-CHANNELS.f32,
// interleaved float), so that what the engine plays can be compared. Tests
// do not start the tool themselves: ThreadSanitizer cannot follow a
// multi-threaded fork.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstring>
#include <vector>

namespace lyre::test {

// The file's samples as ffmpeg decodes them with -ac `channels`:
// deinterleaved float, one vector per channel. Empty when no decode was made.
inline std::vector<std::vector<float>> readReferenceDecode(const QString& path, int channels)
{
    QFile made(path + QStringLiteral(".ref-%1.f32").arg(channels));
    if (!made.open(QIODevice::ReadOnly))
        return {};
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

// The first frame where two sets of planes differ, or -1 when they are equal
// in length and content.
inline long firstDifference(const std::vector<std::vector<float>>& heard,
                            const std::vector<std::vector<float>>& expected)
{
    for (std::size_t c = 0; c < expected.size(); ++c) {
        const std::size_t n = std::min(heard[c].size(), expected[c].size());
        for (std::size_t i = 0; i < n; ++i)
            if (heard[c][i] != expected[c][i])
                return long(i);
        if (heard[c].size() != expected[c].size())
            return long(n);
    }
    return -1;
}

} // namespace lyre::test
