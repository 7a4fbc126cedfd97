#pragma once
// Writing ".m4a" files (AAC or Apple Lossless) from float buffers. AAC is
// written at 96 kb/s a channel (192 kb/s stereo); Apple Lossless gives back
// exactly the samples of a 16- or 24-bit source.
//
// Threads: one AudioFile is used by one thread at a time. Apple Lossless is
// encoded on that thread and on one of the writer's own ("lyre-encode-odd"),
// which works only while writeFromBuffer or close runs.

#include "audio/AudioFormat.h"
#include "core/FourCharCode.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace lyre {

constexpr std::uint32_t kAudioFormatMPEG4AAC = fourCharCode("aac ");
constexpr std::uint32_t kAudioFormatAppleLossless = fourCharCode("alac");

struct AudioFileSettings {
    std::uint32_t formatID = kAudioFormatMPEG4AAC; // AVFormatIDKey
    double sampleRate = 44100;                     // AVSampleRateKey
    std::uint32_t numberOfChannels = 2;            // AVNumberOfChannelsKey
    bool linearPCMIsFloat = true;                  // AVLinearPCMIsFloatKey: buffers hold float
    // Ours: the source's bits per sample, so that Apple Lossless stores 16-bit
    // sources as 16 bits and deeper ones as 24. 0 means unknown (24).
    int sourceBitsPerSample = 0;
};

class AudioFile {
public:
    // Creates the file, never overwriting one (exclusive creation). Throws
    // Error for an existing path, an unwritable folder or a format it cannot write.
    AudioFile(const QString& path, const AudioFileSettings& settings);
    ~AudioFile(); // closes
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // The buffer's format is the processing format: standard float at the
    // file's rate and channel count.
    AudioFormat processingFormat() const;
    // Encodes the buffer's valid frames; throws Error with the system's reason.
    void writeFromBuffer(const AudioPCMBuffer& buffer);
    // Finalizes the file: the encoder is drained and the index written. Throws
    // Error when that fails; a second call does nothing.
    void close();
    const QString& path() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace lyre
