#pragma once
// What the exporter's tests share: the fixtures, a delegate that records its
// calls, running an export to its finish call, and reading exports back with
// FFmpeg's own decoders (independent of the engine's decoding).

#include "AudioExporter.h"
#include "EventLoop.h"
#include "MediaProbe.h"
#include "ExportNaming.h"
#include "core/FileManager.h"
#include "core/MainQueue.h"

#include "ffmpeg/FFmpeg.h"

#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

namespace lyre::test {

inline QString exportFixture(const QString& name)
{
    return QStringLiteral(LYRE_EXPORT_FIXTURES "/") + name;
}

struct RecordingDelegate : AudioExporterDelegate {
    std::vector<float> progress;
    int finishCount = 0;
    std::optional<ExportError> error;
    std::function<void(float)> onProgress;

    void audioExporterDidProgress(float value) override
    {
        EXPECT_TRUE(MainQueue::isMainThread());
        progress.push_back(value);
        if (onProgress)
            onProgress(value);
    }
    void audioExporterDidFinish(AudioExporter&, std::optional<ExportError> finishError) override
    {
        EXPECT_TRUE(MainQueue::isMainThread());
        ++finishCount;
        error = finishError;
    }
};

// Runs the main queue until everything posted before this call has run.
inline void drainMainQueue()
{
    bool reached = false;
    MainQueue::async([&] { reached = true; });
    ASSERT_TRUE(spinUntil([&] { return reached; }));
}

inline std::shared_ptr<AudioExporter> makeExporter(const QString& fixture, std::uint32_t format, std::int64_t index = 0)
{
    return AudioExporter::create(Url::fileURLWithPath(exportFixture(fixture)), index, format);
}

// Exports and waits for the finish call (and anything posted before it).
inline void runToFinish(AudioExporter& exporter, const RecordingDelegate& delegate)
{
    exporter.exportAudio();
    ASSERT_TRUE(spinUntil([&] { return delegate.finishCount > 0; }, 120000));
    drainMainQueue();
}

// The file's audio as FFmpeg's libraries decode it, in a packed sample format
// (AV_SAMPLE_FMT_S16, _S32, _FLT) with its own channels: an independent
// reader of what was written, in the process (tests do not start the ffmpeg
// tool: ThreadSanitizer cannot follow a multi-threaded fork).
inline QByteArray decodedSamples(const QString& path, AVSampleFormat format)
{
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.toUtf8().constData(), nullptr, nullptr) != 0) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return {};
    }
    const ff::FormatInput input(opened);
    avformat_find_stream_info(opened, nullptr);
    const int index = av_find_best_stream(opened, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return {};
    const AVCodecParameters* parameters = opened->streams[index]->codecpar;
    ff::CodecContext decoder(avcodec_alloc_context3(nullptr));
    avcodec_parameters_to_context(decoder.get(), parameters);
    decoder->pkt_timebase = opened->streams[index]->time_base;
    if (avcodec_open2(decoder.get(), avcodec_find_decoder(parameters->codec_id), nullptr) < 0)
        return {};
    SwrContext* made = nullptr;
    swr_alloc_set_opts2(&made, &decoder->ch_layout, format, decoder->sample_rate, &decoder->ch_layout,
                        decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    const ff::Resampler converter(made);
    swr_init(made);

    QByteArray samples;
    const ff::Packet packet = ff::makePacket();
    const ff::Frame frame = ff::makeFrame();
    const int frameBytes = av_get_bytes_per_sample(format) * decoder->ch_layout.nb_channels;
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            const qsizetype at = samples.size();
            samples.resize(at + qsizetype(frame->nb_samples) * frameBytes);
            auto* out = reinterpret_cast<std::uint8_t*>(samples.data() + at);
            swr_convert(made, &out, frame->nb_samples, const_cast<const std::uint8_t**>(frame->extended_data),
                        frame->nb_samples);
        }
    };
    while (av_read_frame(opened, packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            receive();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return samples;
}

// A source's decode made ahead by the fixture script: "s16le", "s32le", or
// "f32le" in the channels the export writes.
inline QByteArray referenceSamples(const QString& fixture, const char* format)
{
    QFile file(exportFixture(fixture) + QLatin1Char('.') + QLatin1String(format));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "no decode made ahead: " << file.fileName().toStdString();
    return file.readAll();
}

// Each test starts with an empty export folder.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (FileManager::fileExistsAtPath(ExportNaming::exportFolder()))
            FileManager::removeItemAtPath(ExportNaming::exportFolder());
    }
    static QString exported(const QString& name) { return ExportNaming::exportFolder() + "/" + name; }
};

} // namespace lyre::test
