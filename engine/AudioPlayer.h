#pragma once
// One opened media file made ready to play: its FFmpeg input and decoder,
// an audio engine with one player node, and three half-second buffers that
// cycle fill, schedule, play, refill.
//
// Threads:
// - the creating thread (the main thread) opens the file and prepares it; the
//   views call the transport, currentTime and the display properties there;
// - the serial fill queue ("lyre-fill") runs the FillBufferOperations, and
//   their completions schedule the filled buffers on the node;
// - the engine's callback thread runs bufferPlayed (refill, loop restart,
//   pause at the end) and posts the configuration change, whose handler runs
//   there too. So `playing` can change off the main thread.
// Locks: mediaMutex_ guards the FFmpeg contexts and the decoder's carried
// state, taken by a fill per packet and around a seek, a loop restart and
// the display properties. transportMutex_ keeps the transport operations of
// the different threads from interleaving; cycleMutex_ guards the cycle's
// bookkeeping. None of them is held by a fill's completion or while the
// engine calls back, and the engine never calls into the player
// synchronously, so none is held while waiting for one of those.

#include "Lifeline.h"
#include "MediaInput.h"
#include "StreamDecoder.h"
#include "audio/AudioEngine.h"
#include "core/NotificationCenter.h"
#include "core/Observable.h"
#include "core/OperationQueue.h"
#include "core/Url.h"

#include <QMap>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lyre {

class FillBufferOperation;

class AudioPlayer {
    struct Key {};

public:
    // Opens the file and sets up its best audio stream, or throws Error with
    // the first failing step's message. `Player` may be a subclass that
    // replaces setupStreamForPlayback.
    template <typename Player = AudioPlayer>
    static std::shared_ptr<Player> create(const Url& url)
    {
        auto player = std::make_shared<Player>(Key{}, url);
        player->setupStreamForPlayback(*player->audioStreamIndex_);
        return player;
    }

    AudioPlayer(Key, const Url& url);
    virtual ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    const Url& url() const { return url_; }
    std::optional<std::int64_t> audioStreamIndex() const { return audioStreamIndex_; }
    const QMap<QString, QString>& metadata() const { return metadata_; }
    std::optional<std::uint32_t> outputChannelCount() const { return stream_.outputChannelCount; }
    std::optional<double> outputSampleRate() const { return stream_.outputSampleRate; }
    std::optional<double> audioStreamTimebase() const { return audioStreamTimebase_; }

    // Built by prepareToPlay; replaced by a configuration change.
    std::shared_ptr<AudioEngine> engine() const;
    std::shared_ptr<AudioPlayerNode> player() const;
    std::optional<AudioFormat> audioOutputFormat() const;
    std::vector<std::shared_ptr<AudioPCMBuffer>> buffers() const;
    OperationQueue& fillBufferQueue() { return fillBufferQueue_; }

    // Observable properties: observers are told on the writing thread.
    bool playing() const { return playing_.get(); }
    void setPlaying(bool playing) { playing_.set(playing); }
    Observable<bool>& playingProperty() { return playing_; }
    bool loop() const { return loop_.get(); }
    void setLoop(bool loop) { loop_.set(loop); }
    Observable<bool>& loopProperty() { return loop_; }
    float volume() const { return volume_.get(); }
    // Brought into 0 to 1 (NaN keeps the volume as it was), then set on the
    // engine's main mixer and stored.
    void setVolume(float volume);
    Observable<float>& volumeProperty() { return volume_; }

    bool wasPlaying() const;
    double timeOffset() const;
    double lastCurrentTime() const;
    // In seconds; 0 while it is unknown. Where FFmpeg only estimates it or
    // has none, the file is measured on the player's "lyre-duration" thread
    // after the opening, and the duration changes once that is done (it
    // stays as it was when the file cannot be measured). Observers are told
    // on that thread.
    double duration() const { return duration_.get(); }
    Observable<double>& durationProperty() { return duration_; }
    // Whether that measuring still runs.
    bool measuringDuration() const { return measuringDuration_.load(); }
    // The position heard now, held at the duration when there is one; also
    // stores it in lastCurrentTime.
    double currentTime();

    // Display properties, computed on every read. The data rate is the
    // codec's bit rate, else the container's or the file's size over its
    // duration, in bits per second shown as a byte count; "Unknown" when
    // none of them is known.
    QString title() const;
    QString description() const;
    QString dataSize() const;
    QString dataRate() const;

    virtual void setupStreamForPlayback(std::int64_t index);
    void setupAudioEngine();
    void setupAudioBuffers();
    void prepareToPlay();
    void fillAudioBuffers();
    void fillAudioBuffer(const std::shared_ptr<AudioPCMBuffer>& buffer);
    void audioEngineConfigurationChanged();

    // Before prepareToPlay there is nothing to play: these do nothing, and
    // currentTime answers 0. play rewinds first when playback stands at the
    // duration or, for a file without one, when it had reached the end.
    void play();
    void pause();
    void rewind();
    void stop();
    void seekToTime(double time);

    // For tests that render the engine offline and for the benchmarks: the
    // cycle's generation (it changes with every seek and loop restart), the
    // frames scheduled on the node in this generation, the buffers kept for
    // play because they came back during a pause, and the buffers scheduled
    // in this generation (empty ones included).
    struct CycleState {
        std::uint64_t generation;
        std::uint64_t framesScheduled;
        std::size_t parked;
        std::uint64_t buffersScheduled;
    };
    CycleState cycleStateForTesting() const;

private:
    friend class FillBufferOperation;
    struct Returned {
        std::shared_ptr<FillBufferOperation> operation;
        std::shared_ptr<AudioPCMBuffer> buffer;
    };

    void bufferFilled(const std::shared_ptr<FillBufferOperation>& operation,
                      const std::shared_ptr<AudioPCMBuffer>& buffer, std::uint64_t generation);
    void bufferPlayed(const std::shared_ptr<FillBufferOperation>& operation,
                      const std::shared_ptr<AudioPCMBuffer>& buffer, std::uint64_t generation);
    void continueCycle(const Returned& returned);
    void restartFromBeginning();
    // Ends the running cycle: no fill of it still runs, no buffer of it stays
    // scheduled, and its late completions are recognised by the generation.
    void endCycle();
    // Moves the demultiplexer so that decoding gives the sample at `time`
    // first (the file's first sample for 0). Called with mediaMutex_ held.
    // False when the demultiplexer refused the target; decoding then starts
    // from the beginning of the file and drops what lies before the target,
    // so the target's sample still comes first (unless the beginning was
    // refused too, and decoding goes on from wherever it stands).
    bool repositionLocked(double time);
    // Moves the demultiplexer to the stream's first packet and gives the
    // decoder its opening state, so that decoding goes as it went after the
    // opening. Called with mediaMutex_ held. False when the demultiplexer
    // found no way back to the beginning.
    bool restartStreamLocked();
    // After the demultiplexer was moved for a seek to `seekTo`: makes sure
    // that decoding starts early enough before `target` for a lossy decoder
    // to have settled there, seeking further back where it landed late.
    // False when that took it back to the stream's start (or a seek failed):
    // decoding then starts from the beginning. Called with mediaMutex_ held.
    // Where positions are counted: moves the demultiplexer to the last
    // packet counted at or before `decodeFrom` and answers its position;
    // nothing where there is none beyond the start or the demultiplexer does
    // not give that packet. Called with mediaMutex_ held.
    std::optional<std::int64_t> resumeCountingLocked(const AVStream& stream, std::int64_t decodeFrom);
    bool coverPrerollLocked(const AVStream& stream, std::int64_t first, std::int64_t seekTo, std::int64_t target);
    void measureDurationInBackground();
    std::uint32_t halfSecondFrames() const;
    bool endOfFilePlayed() const;

    // Callbacks handed to the fill queue, the node and the notification
    // center enter it; the teardown ends it first. Teardown therefore runs on
    // the owner's thread (never inside one of the player's own callbacks).
    std::shared_ptr<Lifeline> lifeline_ = std::make_shared<Lifeline>();
    Url url_;
    QMap<QString, QString> metadata_;
    std::optional<std::int64_t> audioStreamIndex_;
    std::optional<double> audioStreamTimebase_;
    Observable<bool> playing_{false};
    Observable<bool> loop_{false};
    Observable<float> volume_{1.0f};
    Observable<double> duration_{0.0};
    std::atomic<bool> measuringDuration_{false};
    std::atomic<bool> stopMeasuring_{false}; // read by the measuring until it ends

    mutable std::mutex mediaMutex_;
    // --- guarded by mediaMutex_ (once the opening is done)
    ff::FormatInput formatContext_;
    DecodingStream stream_;
    std::unique_ptr<StreamDecoder> decoder_;

    std::recursive_mutex transportMutex_;

    mutable std::mutex cycleMutex_;
    // --- guarded by cycleMutex_
    std::shared_ptr<AudioEngine> engine_;
    // Engines replaced by a configuration change: the change runs on the old
    // engine's callback thread, which that engine's teardown would join.
    std::vector<std::shared_ptr<AudioEngine>> retiredEngines_;
    std::shared_ptr<AudioPlayerNode> player_;
    std::optional<AudioFormat> audioOutputFormat_;
    std::vector<std::shared_ptr<AudioPCMBuffer>> buffers_;
    bool wasPlaying_ = false;
    double timeOffset_ = 0;
    double lastCurrentTime_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t framesScheduled_ = 0;
    std::uint64_t buffersScheduled_ = 0;
    std::vector<Returned> parked_; // came back while paused; resumed by play
    bool endOfFilePlayed_ = false; // this cycle ended at the end of the file
    NotificationCenter::Handle configurationObserver_ = 0;

    // Last, so that they are torn down first: no fill runs once the
    // contexts go, and no measuring once the duration does.
    OperationQueue durationQueue_{"lyre-duration"};
    OperationQueue fillBufferQueue_{"lyre-fill"};
};

} // namespace lyre
