// The buffer cycle of AudioPlayer: filling and scheduling buffers, what a
// played buffer leads to (refill, loop restart, pause at the end), seeking
// and the engine's configuration change.
//
// Every cycle has a generation. A seek and a loop restart end the running
// cycle and start the next one: fills and node completions of an older
// generation are recognised and ignored, so a buffer of the old position is
// never scheduled again and a buffer handed back by the restart's own stop
// never restarts the file a second time. Threads and locks: see AudioPlayer.h.

#include "AudioPlayer.h"

#include "FillBufferOperation.h"
#include "core/Strings.h"

#include <charconv>
#include <cmath>

namespace lyre {

namespace {

// %.15g, with ".0" when that reads as a whole number: 30 gives "30.0".
// Always with a decimal point: printf would follow the user's LC_NUMERIC,
// which the application takes from the environment ("12,5" in German).
QString secondsText(double time)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, time, std::chars_format::general, 15).ptr;
    QString line = QString::fromLatin1(text, end - text);
    if (std::isfinite(time) && !line.contains(QLatin1Char('.')) && !line.contains(QLatin1Char('e')))
        line += QStringLiteral(".0");
    return line;
}

// How far before a target decoding starts, in the stream's ticks. A lossy
// decoder builds what it gives on the frames before (MP3's bit reservoir,
// the overlap of every transform codec): started at the target it would give
// silence or a fade-in there. It starts at least the lead that the codec
// declares (Opus's 80 ms), and a fifth of a second for any lossy codec, which
// covers MP3, AAC, Vorbis, WMA and AC-3; what comes before the target is
// dropped. Lossless decoders need none.
std::int64_t prerollTicks(const AVStream* stream)
{
    constexpr double LossyPreroll = 0.2;
    const AVCodecParameters* parameters = stream->codecpar;
    double seconds = 0;
    if (parameters->seek_preroll > 0 && parameters->sample_rate > 0)
        seconds = double(parameters->seek_preroll) / parameters->sample_rate;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id);
    if (descriptor && (descriptor->props & AV_CODEC_PROP_LOSSY))
        seconds = std::max(seconds, LossyPreroll);
    return av_rescale_q(std::int64_t(seconds * AV_TIME_BASE), AV_TIME_BASE_Q, stream->time_base);
}

} // namespace

void AudioPlayer::fillAudioBuffers()
{
    for (const auto& buffer : buffers())
        fillAudioBuffer(buffer);
}

void AudioPlayer::fillAudioBuffer(const std::shared_ptr<AudioPCMBuffer>& buffer)
{
    std::uint64_t generation;
    {
        std::scoped_lock lock(cycleMutex_);
        generation = generation_;
    }
    auto operation = std::make_shared<FillBufferOperation>(*this, buffer);
    operation->setCompletionBlock([this, lifeline = lifeline_, weakOperation = std::weak_ptr(operation), buffer,
                                   generation] {
        const auto visit = lifeline->enter();
        // The queue holds the operation while its completion runs.
        if (auto operation = weakOperation.lock(); visit && operation)
            bufferFilled(operation, buffer, generation);
    });
    fillBufferQueue_.addOperation(operation);
}

void AudioPlayer::bufferFilled(const std::shared_ptr<FillBufferOperation>& operation,
                               const std::shared_ptr<AudioPCMBuffer>& buffer, std::uint64_t generation)
{
    if (operation->isCancelled())
        return;
    std::shared_ptr<AudioPlayerNode> node;
    {
        std::scoped_lock lock(cycleMutex_);
        if (generation != generation_)
            return;
        node = player_;
        framesScheduled_ += buffer->frameLength();
        ++buffersScheduled_;
    }
    // A buffer that holds no frames (the file had ended) is scheduled too:
    // its return decides between the restart and the pause.
    node->scheduleBuffer(buffer, [this, lifeline = lifeline_, operation, buffer, generation] {
        if (const auto visit = lifeline->enter())
            bufferPlayed(operation, buffer, generation);
    });
}

void AudioPlayer::bufferPlayed(const std::shared_ptr<FillBufferOperation>& operation,
                               const std::shared_ptr<AudioPCMBuffer>& buffer, std::uint64_t generation)
{
    std::scoped_lock transport(transportMutex_);
    const bool isPlaying = playing();
    {
        std::scoped_lock lock(cycleMutex_);
        if (generation != generation_)
            return; // handed back by the stop that ended its cycle
        if (!isPlaying) {
            // A pause raced with the end of this buffer: keep it for play.
            parked_.push_back({operation, buffer});
            return;
        }
    }
    continueCycle({operation, buffer});
}

void AudioPlayer::continueCycle(const Returned& returned)
{
    bool heardAnything;
    {
        std::scoped_lock lock(cycleMutex_);
        heardAnything = framesScheduled_ > 0;
    }
    if (!returned.operation->reachedEndOfFile()) {
        fillAudioBuffer(returned.buffer);
    } else if (loop() && heardAnything && !returned.operation->readFailed()) {
        restartFromBeginning();
    } else {
        // The pause of the end, also where a loop's pass gave no audio at all
        // (it would restart the file forever without a sound) or reading the
        // file failed (it would replay up to the failure): as pause(),
        // but wasPlaying is cleared before observers of playing hear of it.
        player()->pause();
        const double end = duration();
        {
            std::scoped_lock lock(cycleMutex_);
            wasPlaying_ = false;
            // The position is the end, also where the container's duration
            // is longer than its audio, so that play starts the file again.
            lastCurrentTime_ = std::max(lastCurrentTime_, end);
            endOfFilePlayed_ = true;
        }
        setPlaying(false);
    }
}

void AudioPlayer::endCycle()
{
    // The running fill ends after the packet in hand and pending ones never
    // start, so no packet of the next position goes into an old buffer; their
    // completions have run when the wait returns.
    fillBufferQueue_.cancelAllOperations();
    fillBufferQueue_.waitUntilAllOperationsAreFinished();
    // The node stops before the generation moves on, so whoever reads the
    // new generation reads the node's count from the stop on. The buffers
    // the stop hands back reach bufferPlayed only once the transport lock,
    // which every caller holds, is free: by then they are of an old cycle.
    player()->stop();
    std::scoped_lock lock(cycleMutex_);
    ++generation_;
    framesScheduled_ = 0;
    buffersScheduled_ = 0;
    parked_.clear();
    endOfFilePlayed_ = false;
}

void AudioPlayer::restartFromBeginning()
{
    endCycle();
    {
        // The restart goes on whatever the demultiplexer answers, silently.
        std::scoped_lock lock(mediaMutex_);
        repositionLocked(0);
    }
    {
        std::scoped_lock lock(cycleMutex_);
        lastCurrentTime_ = 0;
        timeOffset_ = 0;
    }
    // The whole cycle starts again, so each buffer of the new pass is filled
    // once, in order, from the file's first sample.
    setupAudioBuffers();
    fillAudioBuffers();
    player()->play();
}

void AudioPlayer::seekToTime(double time)
{
    std::scoped_lock transport(transportMutex_);
    if (!player())
        return; // not prepared: there is nothing to move yet
    printLine(QStringLiteral("seek to ") + secondsText(time));
    // Past the end is allowed (play then rewinds); only what no time stamp
    // can hold is brought into range.
    constexpr double latest = 1e9;
    const double target = time > 0 ? std::min(time, latest) : 0;

    endCycle();
    setPlaying(false);
    {
        std::scoped_lock lock(cycleMutex_);
        timeOffset_ = target;
        lastCurrentTime_ = target;
    }
    bool seeked;
    {
        std::scoped_lock lock(mediaMutex_);
        seeked = repositionLocked(target);
    }
    if (!seeked)
        printLine(QStringLiteral("avformat_seek_file failed"));
    setupAudioBuffers();
    fillAudioBuffers();
    if (wasPlaying())
        play();
}

bool AudioPlayer::repositionLocked(double time)
{
    const AVStream* stream = streamWithIndex(formatContext_.get(), *audioStreamIndex_);
    // The sample that holds the target; a target that is a whole sample but
    // for rounding (1.2 s at 44100 Hz) is that sample.
    const std::int64_t position = time > 0 ? std::int64_t(std::floor(time * *stream_.outputSampleRate + 1e-6)) : 0;
    const std::int64_t target = decoder_->timestampAt(position);
    const std::int64_t start = decoder_->timestampAt(0);
    const std::int64_t first = stream->start_time != AV_NOPTS_VALUE ? std::min(stream->start_time, start) : start;
    const std::int64_t seekTo = std::max(first, target - prerollTicks(stream));

    // A demultiplexer that cannot find the target leaves the input wherever
    // the last fill stopped reading, often at the end: the window would show
    // the target while something else, or nothing, is heard. FLAC without a
    // seek table does so for targets in its last frames once an earlier
    // seek has moved it ("read_timestamp() failed in the middle"). Decoding
    // then starts from the beginning, which every demultiplexer finds, and
    // drops what lies before the target: slower, but the target's own
    // sample still comes first.
    //
    // Where time stamps do not tell positions (raw streams whose parser's
    // stamps fall behind), decoding starts from a packet whose position was
    // counted on the way from the beginning, or from the beginning; the
    // packets up to the pre-roll are counted without being decoded.
    const std::int64_t decodeFrom =
        position - av_rescale_q(prerollTicks(stream), stream->time_base, AVRational{1, int(*stream_.outputSampleRate)});
    bool refused = false;
    bool seeked = false;
    std::int64_t countedFrom = 0;
    if (decoder_->countsPositions()) {
        if (const auto resumed = resumeCountingLocked(*stream, decodeFrom)) {
            seeked = true;
            countedFrom = *resumed;
        }
    } else if (seekTo > first) {
        seeked = avformat_seek_file(formatContext_.get(), stream->index, INT64_MIN, seekTo, target, 0) >= 0;
        refused = !seeked;
        if (seeked && prerollTicks(stream) > 0)
            seeked = coverPrerollLocked(*stream, first, seekTo, target);
    }
    const bool fromStart = !seeked && restartStreamLocked();
    // The samples before the target are decoded and dropped, also for 0:
    // after a seek the demultiplexer may no longer mark the decoder's
    // priming (Opus's pre-skip, an MP3's encoder delay) as it did on
    // opening, and those samples lie before the start.
    decoder_->reset(position, decodeFrom, countedFrom);
    return !refused && (seeked || fromStart);
}

std::optional<std::int64_t> AudioPlayer::resumeCountingLocked(const AVStream& stream, std::int64_t decodeFrom)
{
    const auto point = decoder_->countedPointBefore(decodeFrom);
    if (!point || point->position == 0)
        return std::nullopt;
    // The demultiplexer's index holds every packet it read, with the same
    // time stamps as when they were counted; that it gives this very packet
    // first is checked before it is trusted.
    const auto seekToPoint = [&] {
        return avformat_seek_file(formatContext_.get(), stream.index, INT64_MIN, point->timestamp, point->timestamp,
                                  0) >= 0;
    };
    if (!seekToPoint())
        return std::nullopt;
    const StreamDecoder::Lead lead = decoder_->leadBefore(point->timestamp + 1);
    if (lead.start != point->timestamp || !seekToPoint())
        return std::nullopt;
    return point->position;
}

bool AudioPlayer::coverPrerollLocked(const AVStream& stream, std::int64_t first, std::int64_t seekTo,
                                     std::int64_t target)
{
    // A demultiplexer may land later than asked; and an MP3 frame takes up
    // to 511 bytes of its data from the frames before it (the bit
    // reservoir), which at a low bit rate are more than the pre-roll's time
    // holds. What is decoded first must hold both, or what plays from the
    // target is not what a decode from the start gives there. Each retry
    // starts twice as far before the target; the last resort is the start.
    const bool reservoir = stream.codecpar->codec_id == AV_CODEC_ID_MP3;
    constexpr std::int64_t ReservoirBytes = 2 * 511;
    constexpr int Attempts = 4;
    for (int attempt = 0;; ++attempt) {
        const StreamDecoder::Lead lead = decoder_->leadBefore(target);
        const bool early = !lead.start || *lead.start <= seekTo;
        if (early && (!reservoir || lead.bytes >= ReservoirBytes))
            break;
        if (attempt == Attempts || seekTo <= first)
            return false;
        seekTo = std::max(first, target - 2 * (target - seekTo));
        if (seekTo <= first)
            return false;
        if (avformat_seek_file(formatContext_.get(), stream.index, INT64_MIN, seekTo, target, 0) < 0)
            return false;
    }
    // Back to where the lead was read from, for the decoding.
    return avformat_seek_file(formatContext_.get(), stream.index, INT64_MIN, seekTo, target, 0) >= 0;
}

bool AudioPlayer::restartStreamLocked()
{
    const AVStream* stream = streamWithIndex(formatContext_.get(), *audioStreamIndex_);
    // The first packet itself, not the first sample's time: AAC in MP4 stamps
    // its priming packet before 0, and the decoder needs it.
    const auto firstPacket = decoder_->firstPacketTimestamp();
    const bool found =
        (firstPacket && avformat_seek_file(formatContext_.get(), stream->index, INT64_MIN, *firstPacket, *firstPacket,
                                           0) >= 0) ||
        avformat_seek_file(formatContext_.get(), stream->index, INT64_MIN, 0, INT64_MAX, AVSEEK_FLAG_BACKWARD) >= 0;
    // A flush does not bring every decoder back to its opening state: AC-3
    // keeps the overlap of its last block, AAC and AC-3 their noise
    // generators. A decoder opened again does start as the first did.
    if (auto fresh = openDecoderAgain(stream, stream_.codec)) {
        decoder_->useCodecContext(fresh.get());
        stream_.codecContext = std::move(fresh);
    }
    return found;
}

void AudioPlayer::audioEngineConfigurationChanged()
{
    {
        std::scoped_lock transport(transportMutex_);
        pause();
        stop();
        setupAudioEngine();
        seekToTime(lastCurrentTime());
    }
    // Engines retired by earlier changes go now, outside every lock (their
    // late completions may wait for the transport). The one just retired is
    // the engine whose callback thread runs this, so it stays.
    std::vector<std::shared_ptr<AudioEngine>> older;
    {
        std::scoped_lock lock(cycleMutex_);
        if (retiredEngines_.size() > 1) {
            older.assign(retiredEngines_.begin(), retiredEngines_.end() - 1);
            retiredEngines_.erase(retiredEngines_.begin(), retiredEngines_.end() - 1);
        }
    }
}

} // namespace lyre
