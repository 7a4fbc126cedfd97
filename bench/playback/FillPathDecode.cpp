#include "FillPathDecode.h"

#include "AudioPlayer.h"
#include "FillBufferOperation.h"
#include "core/OperationQueue.h"
#include "core/Url.h"

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace lyre::bench {

namespace {

// The fills of one decode, chained as the player chains them: each fill's
// completion (on the queue's worker) queues the next one, into the next of
// three buffers, so the worker runs them back to back without waking the
// waiting thread in between.
class FillChain {
public:
    FillChain(AudioPlayer& player, const AudioFormat& format) : player_(player)
    {
        for (auto& buffer : buffers_)
            buffer = std::make_shared<AudioPCMBuffer>(format, std::uint32_t(format.sampleRate() * 0.5));
        queue_.setMaxConcurrentOperationCount(1);
    }

    // Decodes to the end of the file; returns the frames and the fills.
    std::pair<std::uint64_t, std::uint64_t> run()
    {
        queueFill(0);
        std::unique_lock lock(mutex_);
        finishedCondition_.wait(lock, [this] { return finished_; });
        return {frames_, fills_};
    }

private:
    void queueFill(std::size_t index)
    {
        const auto fill = std::make_shared<FillBufferOperation>(player_, buffers_[index]);
        fill->setCompletionBlock([this, index, weak = std::weak_ptr(fill)] {
            const auto done = weak.lock();
            frames_ += buffers_[index]->frameLength();
            ++fills_;
            if (done && !done->reachedEndOfFile()) {
                queueFill((index + 1) % buffers_.size());
                return;
            }
            std::scoped_lock lock(mutex_);
            finished_ = true;
            finishedCondition_.notify_one();
        });
        queue_.addOperation(fill);
    }

    AudioPlayer& player_;
    std::array<std::shared_ptr<AudioPCMBuffer>, 3> buffers_;
    // Written by the completions only, which run one after the other on the
    // worker; read after finished_ is seen under mutex_.
    std::uint64_t frames_ = 0;
    std::uint64_t fills_ = 0;
    std::mutex mutex_;
    std::condition_variable finishedCondition_;
    bool finished_ = false; // guarded by mutex_
    OperationQueue queue_{"lyre-bench-fill"}; // last: its workers end before the rest goes
};

} // namespace

DecodeResult decodeThroughFills(const QString& path)
{
    const auto player = AudioPlayer::create(Url::fileURLWithPath(path));
    const AudioFormat format = AudioFormat::standard(*player->outputSampleRate(), *player->outputChannelCount());
    const auto [frames, fills] = FillChain(*player, format).run();
    return {frames, fills, format.sampleRate(), format.channelCount()};
}

} // namespace lyre::bench
