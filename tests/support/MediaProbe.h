#pragma once
// Reads back what a file holds as ffprobe reports it, with FFmpeg's own
// libraries in the process (tests do not start the ffmpeg tools:
// ThreadSanitizer cannot follow a multi-threaded fork).

#include "ffmpeg/FFmpeg.h"

#include <QMap>
#include <QString>

namespace lyre::test {

// What ffprobe calls the first audio stream's codec_name, sample_rate,
// channels, sample_fmt, bits_per_raw_sample and duration_ts, and the
// container's major_brand.
inline QMap<QString, QString> probe(const QString& path)
{
    QMap<QString, QString> values;
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.toUtf8().constData(), nullptr, nullptr) != 0)
        return values;
    const ff::FormatInput input(opened);
    avformat_find_stream_info(opened, nullptr);
    const int index = av_find_best_stream(opened, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return values;
    const AVStream* stream = opened->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    values["codec_name"] = avcodec_get_name(parameters->codec_id);
    values["sample_rate"] = QString::number(parameters->sample_rate);
    values["channels"] = QString::number(parameters->ch_layout.nb_channels);
    values["sample_fmt"] = av_get_sample_fmt_name(AVSampleFormat(parameters->format));
    if (parameters->bits_per_raw_sample > 0)
        values["bits_per_raw_sample"] = QString::number(parameters->bits_per_raw_sample);
    values["duration_ts"] = QString::number(stream->duration);
    if (const AVDictionaryEntry* brand = av_dict_get(opened->metadata, "major_brand", nullptr, 0))
        values["major_brand"] = brand->value;
    return values;
}

} // namespace lyre::test
