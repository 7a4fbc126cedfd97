// Runs on the exporter's export queue ("lyre-export"): main() and every
// call of progressBlock.

#include "ExportOperation.h"

#include "AudioExporter.h"
#include "core/Error.h"
#include "core/Strings.h"

#include <cmath>

namespace lyre {

namespace {

enum class PassEnd { Full, EndOfFile, Cancelled };

// The state of one run of main(), kept across its passes. The decoder may
// still hold frames of a packet when a pass ends, and the resampler the part
// of a frame that did not fit: the next pass takes those first, so every
// sample of the stream reaches the output exactly once.
class ExportRun {
public:
    ExportRun(const ExportOperation& operation, AudioExporter& exporter)
        : operation_(operation),
          exporter_(exporter),
          format_(*exporter.audioOutputFormat()),
          sampleRate_(*exporter.outputSampleRate()),
          duration_(exporter.duration()),
          capacity_(std::uint32_t(sampleRate_ * 10.0))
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
    std::uint32_t room() const { return buffer_->frameCapacity() - buffer_->frameLength(); }

    PassEnd fillPass()
    {
        for (;;) {
            if (room() == 0)
                return PassEnd::Full;
            // What the resampler kept back of a frame that did not fit.
            if (swr_get_out_samples(exporter_.swrContext(), 0) > 0) {
                if (!convert(nullptr, 0))
                    swr_init(exporter_.swrContext()); // drops what it cannot convert
                continue;
            }
            if (decoderHasFrames_) {
                if (receiveFrame() && buffer_->frameLength() + lastFrameLength_ > buffer_->frameCapacity())
                    return PassEnd::Full;
                continue;
            }
            if (draining_)
                return PassEnd::EndOfFile;
            if (operation_.isCancelled())
                return PassEnd::Cancelled;
            readPacket();
        }
    }

    // Takes the decoder's next frame into the buffer; false when it has none.
    bool receiveFrame()
    {
        const int result = avcodec_receive_frame(exporter_.codecContext(), frame_.get());
        if (result == 0) {
            ++framesOfPacket_;
            convertFrame();
            av_frame_unref(frame_.get());
            return true;
        }
        decoderHasFrames_ = false;
        if (result == AVERROR(EAGAIN) && framesOfPacket_ == 0)
            printLine(QStringLiteral("didn't decode frame"));
        else if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
            printLine(QStringLiteral("decode audio error, skip packet"));
        return false;
    }

    void readPacket()
    {
        av_packet_unref(packet_.get());
        if (av_read_frame(exporter_.formatContext(), packet_.get()) < 0) {
            printLine(QStringLiteral("end of file"));
            // The decoder hands out the frames it still holds.
            avcodec_send_packet(exporter_.codecContext(), nullptr);
            draining_ = true;
            decoderHasFrames_ = true;
            framesOfPacket_ = 1;
            return;
        }
        if (packet_->stream_index != exporter_.audioStreamIndex())
            return;
        if (avcodec_send_packet(exporter_.codecContext(), packet_.get()) < 0) {
            printLine(QStringLiteral("decode audio error, skip packet"));
            return;
        }
        decoderHasFrames_ = true;
        framesOfPacket_ = 0;
    }

    void convertFrame()
    {
        const std::uint32_t length = std::uint32_t(frame_->nb_samples);
        // A first frame longer than the whole buffer gets a buffer of its own length.
        if (buffer_->frameLength() == 0 && length > buffer_->frameCapacity())
            buffer_ = std::make_unique<AudioPCMBuffer>(format_, length);
        convert(const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
        lastFrameLength_ = length;
        ++convertedFrames_;
        if (convertedFrames_ % 100 == 0 && duration_ > 0 && std::isfinite(duration_))
            operation_.progressBlock()(float(double(totalFrames_) / sampleRate_ / duration_));
    }

    // Converts into the room left; the resampler keeps what does not fit.
    bool convert(const std::uint8_t** input, int count)
    {
        std::uint8_t* output[2] = {};
        for (std::uint32_t channel = 0; channel < format_.channelCount() && channel < 2; ++channel)
            output[channel] = reinterpret_cast<std::uint8_t*>(buffer_->floatChannelData()[channel] + buffer_->frameLength());
        const int converted = swr_convert(exporter_.swrContext(), output, int(room()), input, count);
        if (converted < 0) {
            printLine(QStringLiteral("audio resample failed"));
            return false;
        }
        buffer_->setFrameLength(buffer_->frameLength() + std::uint32_t(converted));
        totalFrames_ += converted;
        return true;
    }

    bool write()
    {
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

    std::unique_ptr<AudioPCMBuffer> buffer_;
    ff::Packet packet_ = ff::makePacket();
    ff::Frame frame_ = ff::makeFrame();
    bool decoderHasFrames_ = false; // sent a packet whose frames have not all been taken
    bool draining_ = false;         // past the end of the file
    int framesOfPacket_ = 0;
    std::uint32_t lastFrameLength_ = 0;
    std::int64_t totalFrames_ = 0;     // converted frames of the whole export
    std::int64_t convertedFrames_ = 0; // decoded frames that reached conversion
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
