#pragma once
// Reaching the media fixtures and decoding them independently of the engine,
// with the ffmpeg command-line tool, so the engine's output can be compared.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lyre::test {

inline QString fixture(const QString& name)
{
    const char* folder = std::getenv("LYRE_FIXTURES");
    return QString::fromUtf8(folder ? folder : "fixtures") + QLatin1Char('/') + name;
}

// The file's samples as ffmpeg decodes them: deinterleaved float, one vector
// per channel. `filter`, when given, replaces the plain -ac downmix.
// The fixture script decodes most files ahead (tests under ThreadSanitizer
// must not fork); others are decoded here.
inline std::vector<std::vector<float>> referenceDecode(const QString& path, int channels, const QString& filter = {})
{
    const bool firstTwo = filter == QLatin1String("pan=stereo|c0=c0|c1=c1");
    QFile made(path + (firstTwo ? QStringLiteral(".ref-first-two.f32") : QStringLiteral(".ref-%1.f32").arg(channels)));
    QByteArray bytes;
    if ((filter.isEmpty() || firstTwo) && made.open(QIODevice::ReadOnly)) {
        bytes = made.readAll();
    } else {
        QStringList args{"-nostdin", "-v", "error", "-i", path};
        if (filter.isEmpty())
            args << "-ac" << QString::number(channels);
        else
            args << "-af" << filter;
        args << "-f" << "f32le" << "-";
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", args);
        ffmpeg.waitForFinished(60000);
        bytes = ffmpeg.readAllStandardOutput();
    }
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
