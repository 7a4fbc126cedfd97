// Runs on the exporter's export queue ("lyre-export"): main() and every
// call of progressBlock.

#include "ExportOperation.h"

#include "AudioExporter.h"
#include "StreamDecoder.h"
#include "core/Error.h"
#include "core/Strings.h"

#include <cmath>

namespace lyre {

namespace {

enum class PassEnd { Full, EndOfFile, Cancelled };

// The state of one run of main(), kept across its passes. The decoder may
// still hold frames, or part of one, when a pass's buffer is full: the next
// pass writes those first, so every sample of the stream reaches the output
// exactly once.
class ExportRun {
public:
    ExportRun(const ExportOperation& operation, AudioExporter& exporter)
        : operation_(operation),
          exporter_(exporter),
          format_(*exporter.audioOutputFormat()),
          sampleRate_(*exporter.outputSampleRate()),
          duration_(exporter.duration()),
          capacity_(std::uint32_t(sampleRate_ * 10.0)),
          decoder_(exporter.formatContext(), exporter.codecContext(), exporter.swrContext(),
                   int(exporter.audioStreamIndex()), format_, StreamDecoder::Conversion::ConvertAll)
    {
    }

    // False when a write failed.
    bool run()
    {
        for (;;) {
            if (operation_.isCancelled())
                return true;
            buffer_ = std::make_unique<AudioPCMBuffer>(format_, capacity_);
            const PassEnd end = fillPass();
            if (end == PassEnd::EndOfFile)
                operation_.progressBlock()(1.0f);
            if (!write())
                return false;
            if (end == PassEnd::EndOfFile)
                return true;
        }
    }

private:
    PassEnd fillPass()
    {
        if (decoder_.hasCarried() && !decoder_.writeCarried(*buffer_))
            return PassEnd::Full;
        if (atEndOfFile_)
            return PassEnd::EndOfFile;
        for (;;) {
            if (operation_.isCancelled())
                return PassEnd::Cancelled;
            const StreamDecoder::Packet packet = decoder_.decodeNextPacket(*buffer_);
            reportProgress();
            if (packet == StreamDecoder::Packet::EndOfFile) {
                // The decoder's last frames may not all have fitted.
                atEndOfFile_ = true;
                return decoder_.hasCarried() ? PassEnd::Full : PassEnd::EndOfFile;
            }
            if (decoder_.hasCarried() || buffer_->frameLength() + decoder_.lastFrameSize() > buffer_->frameCapacity())
                return PassEnd::Full;
        }
    }

    // The exported share, once for every 100th decoded frame, when the
    // duration is known. A duration shorter than the audio (a container
    // that says less than its packets hold) must not take the bar past its
    // end, nor back when the final 1.0 comes.
    void reportProgress()
    {
        while (decoder_.decodedFrameCount() >= nextReport_) {
            nextReport_ += 100;
            if (duration_ > 0 && std::isfinite(duration_)) {
                const double converted = double(writtenFrames_ + buffer_->frameLength());
                reported_ = std::max(reported_, std::min(float(converted / sampleRate_ / duration_), 1.0f));
                operation_.progressBlock()(reported_);
            }
        }
    }

    bool write()
    {
        writtenFrames_ += buffer_->frameLength();
        AudioFile* file = exporter_.outputFile();
        if (!file)
            return true;
        try {
            file->writeFromBuffer(*buffer_);
            return true;
        } catch (const Error& error) {
            printLine(QStringLiteral("failed to write: ") + error.description());
            return false;
        }
    }

    const ExportOperation& operation_;
    AudioExporter& exporter_;
    const AudioFormat format_;
    const double sampleRate_;
    const double duration_;
    const std::uint32_t capacity_;
    StreamDecoder decoder_;

    std::unique_ptr<AudioPCMBuffer> buffer_;
    bool atEndOfFile_ = false;
    std::int64_t writtenFrames_ = 0; // frames of the buffers before this pass's
    std::int64_t nextReport_ = 100;
    float reported_ = 0; // the last share reported
};

} // namespace

ExportOperation::ExportOperation(std::shared_ptr<AudioExporter> exporter) : audioExporter_(std::move(exporter)) {}

void ExportOperation::main()
{
    ExportRun run(*this, *audioExporter_);
    if (!run.run())
        writeFailed_.store(true);
}

} // namespace lyre
