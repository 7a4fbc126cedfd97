#pragma once
// Reads back an audio file the way a player would: libavformat's demuxer
// (which applies the edit list) and libavcodec's decoder.

#include <QString>
#include <cstdint>
#include <vector>

namespace lyre::test {

struct DecodedAudio {
    QString codecName;          // "aac", "alac"
    QString decodedFormat;      // the decoder's sample format: "s16p", "s32p", "fltp"
    int bitsPerRawSample = 0;   // as the container states it
    int sampleRate = 0;
    int channels = 0;
    std::int64_t streamFrames = 0;      // the stream's duration in frames (what ffprobe shows)
    std::int64_t formatMicroseconds = 0; // the file's duration
    // Integer formats: the decoder's integers, moved down to the stated depth.
    std::vector<std::vector<std::int32_t>> integers;
    // Float formats: the decoded samples.
    std::vector<std::vector<float>> floats;
};

// Throws std::runtime_error when the file doesn't open or decode.
DecodedAudio decodeAudioFile(const QString& path);

} // namespace lyre::test
