// main() runs on the exporter's export queue ("lyre-export") and is the
// decode stage: packet reads, decoding, conversion and every call of
// progressBlock. The encode stage runs on "lyre-export-encode", a thread of
// the run's own: it alone calls the exporter's writer while the run lasts.

#include "ExportOperation.h"

#include "AudioExporter.h"
#include "StreamDecoder.h"
#include "core/Error.h"
#include "core/Strings.h"
#include "core/Thread.h"

#include <cmath>
#include <thread>

namespace lyre {

namespace {

enum class PassEnd { Full, EndOfFile, Stopped, ReadFailed };

// The encode stage: writes each buffer handed over, in order, and gives it
// back. Its thread is joined by finishAndJoin(), or by the destructor when
// the decode stage ends some other way, so that it never outlives the run.
class EncodeStage {
public:
    EncodeStage(ExportHandoff& handoff, AudioFile* file)
        : handoff_(handoff), file_(file), thread_(startThread("lyre-export-encode", [this] { run(); }))
    {
    }
    ~EncodeStage() { finishAndJoin(); }
    EncodeStage(const EncodeStage&) = delete;
    EncodeStage& operator=(const EncodeStage&) = delete;

    // Decode stage: nothing more comes. Returns once every buffer handed
    // over is written, or writing failed: then with why.
    QString finishAndJoin()
    {
        if (thread_.joinable()) {
            handoff_.finish();
            thread_.join();
        }
        return failure_;
    }

private:
    void run()
    {
        while (ExportHandoff::Buffer buffer = handoff_.takeFilled()) {
            if (!write(*buffer)) {
                handoff_.stop();
                return;
            }
            handoff_.giveBack(std::move(buffer));
        }
    }

    bool write(const AudioPCMBuffer& buffer)
    {
        if (!file_)
            return true;
        try {
            file_->writeFromBuffer(buffer);
            return true;
        } catch (const Error& error) {
            printLine(QStringLiteral("failed to write: ") + error.description());
            failure_ = QStringLiteral("Couldn't write the file: ") + failureText(error);
            return false;
        }
    }

    ExportHandoff& handoff_;
    AudioFile* const file_;
    QString failure_; // the encode thread's until it is joined
    std::thread thread_;  // last: it starts once the rest is set
};

// The decode stage's state, kept across its passes. The decoder may still
// hold frames, or part of one, when a pass's buffer is full: the next pass
// writes those first, so every sample of the stream reaches the output
// exactly once.
class ExportRun {
public:
    ExportRun(const ExportOperation& operation, AudioExporter& exporter, ExportHandoff& handoff)
        : operation_(operation),
          handoff_(handoff),
          format_(*exporter.audioOutputFormat()),
          sampleRate_(*exporter.outputSampleRate()),
          duration_(exporter.measuredDuration([&operation] { return operation.isCancelled(); })),
          capacity_(std::uint32_t(sampleRate_ * 10.0)),
          decoder_(exporter.formatContext(), exporter.codecContext(), exporter.swrContext(),
                   int(exporter.audioStreamIndex()), format_, StreamDecoder::Conversion::ConvertAll),
          encoder_(handoff, exporter.outputFile())
    {
    }

    // Empty, or why reading or writing failed.
    QString run()
    {
        while (!operation_.isCancelled()) {
            ExportHandoff::Buffer buffer = handoff_.takeEmpty(format_, capacity_);
            if (!buffer)
                break; // cancelled while waiting, or the writing failed
            const PassEnd end = fillPass(*buffer);
            if (end == PassEnd::ReadFailed) {
                // What is written so far is not the file: nothing more is.
                encoder_.finishAndJoin();
                return QStringLiteral("Couldn't read the file: ") + decoder_.readError();
            }
            if (end == PassEnd::EndOfFile)
                operation_.progressBlock()(1.0f);
            convertedFrames_ += buffer->frameLength();
            handoff_.handOver(std::move(buffer));
            if (end == PassEnd::EndOfFile)
                break;
        }
        return encoder_.finishAndJoin();
    }

private:
    PassEnd fillPass(AudioPCMBuffer& buffer)
    {
        if (decoder_.hasCarried() && !decoder_.writeCarried(buffer))
            return PassEnd::Full;
        if (atEndOfFile_)
            return PassEnd::EndOfFile;
        for (;;) {
            // A failed write makes reading on pointless.
            if (operation_.isCancelled() || handoff_.stopped())
                return PassEnd::Stopped;
            const StreamDecoder::Packet packet = decoder_.decodeNextPacket(buffer);
            reportProgress(buffer);
            if (packet == StreamDecoder::Packet::ReadError)
                return PassEnd::ReadFailed;
            if (packet == StreamDecoder::Packet::EndOfFile) {
                // The decoder's last frames may not all have fitted.
                atEndOfFile_ = true;
                return decoder_.hasCarried() ? PassEnd::Full : PassEnd::EndOfFile;
            }
            if (decoder_.hasCarried() || buffer.frameLength() + decoder_.lastFrameSize() > buffer.frameCapacity())
                return PassEnd::Full;
        }
    }

    // The exported share, once for every 100th decoded frame, when the
    // duration is known. A duration shorter than the audio (a container
    // that says less than its packets hold) must not take the bar past its
    // end, nor back when the final 1.0 comes.
    void reportProgress(const AudioPCMBuffer& buffer)
    {
        while (decoder_.decodedFrameCount() >= nextReport_) {
            nextReport_ += 100;
            if (duration_ > 0 && std::isfinite(duration_)) {
                const double converted = double(convertedFrames_ + buffer.frameLength());
                reported_ = std::max(reported_, std::min(float(converted / sampleRate_ / duration_), 1.0f));
                operation_.progressBlock()(reported_);
            }
        }
    }

    const ExportOperation& operation_;
    ExportHandoff& handoff_;
    const AudioFormat format_;
    const double sampleRate_;
    const double duration_;
    const std::uint32_t capacity_;
    StreamDecoder decoder_;

    bool atEndOfFile_ = false;
    std::int64_t convertedFrames_ = 0; // frames of the buffers handed over
    std::int64_t nextReport_ = 100;
    float reported_ = 0; // the last share reported
    EncodeStage encoder_; // last: its thread ends before the rest goes
};

} // namespace

QString failureText(const Error& error)
{
    const QString description = error.userInfo().value(Error::DescriptionKey).toString();
    return description.isEmpty() ? error.recoverySuggestion() : description;
}

ExportOperation::ExportOperation(std::shared_ptr<AudioExporter> exporter) : audioExporter_(std::move(exporter)) {}

void ExportOperation::cancel()
{
    Operation::cancel();
    handoff_.interrupt();
}

void ExportOperation::main()
{
    try {
        ExportRun run(*this, *audioExporter_, handoff_);
        failureReason_ = run.run();
    } catch (const std::system_error& error) {
        // The encode stage could not start: nothing was written.
        failureReason_ = failureText(threadStartError(error));
    }
    handoff_.release();
}

} // namespace lyre
