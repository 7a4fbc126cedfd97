// The player's opening, display properties, engine and buffer set-up and
// transport. The buffer cycle, seeking and the configuration change are in
// AudioPlayerCycle.cpp. Threads and locks: see AudioPlayer.h.

#include "AudioPlayer.h"

#include "FillBufferOperation.h"
#include "audio/Asset.h"
#include "core/Error.h"
#include "core/FileManager.h"
#include "core/Strings.h"
#include "core/Thread.h"

#include <algorithm>
#include <cmath>

namespace lyre {

AudioPlayer::AudioPlayer(Key, const Url& url) : url_(url)
{
    // Neither the scan for protected content nor FFmpeg may wait on a FIFO.
    refuseIrregularFile(url_.fileSystemRepresentation(), MessageLookup::Localized);
    // Protected content is refused before FFmpeg sees the file.
    if (Asset::hasProtectedContent(url_.path()))
        throw Error::make(localized("File includes DRM-protected content"));
    fillBufferQueue_.setMaxConcurrentOperationCount(1);
    openMediaInput(formatContext_, url_.fileSystemRepresentation(), MessageLookup::Localized);
    readContainerTags(formatContext_.get(), metadata_);
    audioStreamIndex_ = av_find_best_stream(formatContext_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (*audioStreamIndex_ < 0)
        throw Error::make(localized("No audio track found"));
    duration_.set(mediaDuration(formatContext_.get(), streamWithIndex(formatContext_.get(), *audioStreamIndex_)));
    if (durationNeedsMeasuring(formatContext_.get()))
        measureDurationInBackground();
}

// A whole read of the file: off the opening thread, which is the main one.
void AudioPlayer::measureDurationInBackground()
{
    measuringDuration_.store(true);
    try {
        durationQueue_.addOperation([this, lifeline = lifeline_, path = url_.fileSystemRepresentation()] {
            const auto measured = measureDuration(path, [this] { return stopMeasuring_.load(); });
            if (const auto visit = lifeline->enter()) {
                if (measured)
                    duration_.set(*measured);
                measuringDuration_.store(false);
            }
        });
    } catch (const std::system_error& error) {
        throw threadStartError(error);
    }
}

AudioPlayer::~AudioPlayer()
{
    // No callback reaches the player from here on, and none is still at work.
    stopMeasuring_.store(true);
    fillBufferQueue_.cancelAllOperations();
    lifeline_->end();
    if (configurationObserver_)
        NotificationCenter::defaultCenter().removeObserver(configurationObserver_);
    // No fill may outlive the contexts it decodes from.
    fillBufferQueue_.waitUntilAllOperationsAreFinished();
    // The members then go in reverse order: the queue, the engine (which ends
    // the output), the decoder, the codec context, and last the input.
}

void AudioPlayer::setupStreamForPlayback(std::int64_t index)
{
    std::scoped_lock lock(mediaMutex_);
    setupDecodingStream(formatContext_.get(), index, stream_, MessageLookup::Localized);
    const AVStream* stream = streamWithIndex(formatContext_.get(), index);
    audioStreamTimebase_ = streamTimebase(stream, stream_.codecContext.get());
    decoder_ = std::make_unique<StreamDecoder>(
        formatContext_.get(), stream_.codecContext.get(), stream_.swrContext.get(), int(index),
        AudioFormat::standard(*stream_.outputSampleRate, *stream_.outputChannelCount),
        StreamDecoder::Conversion::CopyPlanarFloat);
}

// --- display properties

QString AudioPlayer::title() const
{
    const auto found = metadata_.constFind(QStringLiteral("title"));
    return found != metadata_.constEnd() ? *found : url_.lastPathComponent();
}

QString AudioPlayer::description() const
{
    char text[256] = {};
    {
        std::scoped_lock lock(mediaMutex_);
        avcodec_string(text, sizeof text, stream_.codecContext.get(), 1);
    }
    const QString line = QString::fromUtf8(text);
    const QString prefix = QStringLiteral("Audio: ");
    return line.startsWith(prefix) ? line.mid(prefix.size()) : line;
}

QString AudioPlayer::dataSize() const
{
    const auto size = url_.isEmpty() ? std::nullopt : FileManager::fileSizeAtPath(url_.path());
    return size ? formattedByteCount(*size, ByteCountStyle::File) : QStringLiteral("Unknown");
}

QString AudioPlayer::dataRate() const
{
    // The codec's nominal rate; for codecs without one (FLAC, Vorbis at a
    // quality) the container's, which FFmpeg derives from the file's size
    // over its duration, and failing that that quotient here. Never 0.
    std::int64_t bitRate = 0;
    double seconds = 0;
    {
        std::scoped_lock lock(mediaMutex_);
        bitRate = stream_.codecContext->bit_rate;
        if (bitRate <= 0)
            bitRate = formatContext_->bit_rate;
        seconds = mediaDuration(formatContext_.get(), streamWithIndex(formatContext_.get(), *audioStreamIndex_));
    }
    if (bitRate <= 0 && seconds > 0 && !url_.isEmpty()) {
        if (const auto size = FileManager::fileSizeAtPath(url_.path()))
            bitRate = std::llround(double(*size) * 8 / seconds);
    }
    return bitRate > 0 ? formattedByteCount(bitRate, ByteCountStyle::Decimal) : QStringLiteral("Unknown");
}

// --- engine and buffers

std::shared_ptr<AudioEngine> AudioPlayer::engine() const
{
    std::scoped_lock lock(cycleMutex_);
    return engine_;
}

std::shared_ptr<AudioPlayerNode> AudioPlayer::player() const
{
    std::scoped_lock lock(cycleMutex_);
    return player_;
}

std::optional<AudioFormat> AudioPlayer::audioOutputFormat() const
{
    std::scoped_lock lock(cycleMutex_);
    return audioOutputFormat_;
}

std::vector<std::shared_ptr<AudioPCMBuffer>> AudioPlayer::buffers() const
{
    std::scoped_lock lock(cycleMutex_);
    return buffers_;
}

bool AudioPlayer::wasPlaying() const
{
    std::scoped_lock lock(cycleMutex_);
    return wasPlaying_;
}

double AudioPlayer::timeOffset() const
{
    std::scoped_lock lock(cycleMutex_);
    return timeOffset_;
}

double AudioPlayer::lastCurrentTime() const
{
    std::scoped_lock lock(cycleMutex_);
    return lastCurrentTime_;
}

AudioPlayer::CycleState AudioPlayer::cycleStateForTesting() const
{
    std::scoped_lock lock(cycleMutex_);
    return {generation_, framesScheduled_, parked_.size(), buffersScheduled_};
}

std::uint32_t AudioPlayer::halfSecondFrames() const
{
    return std::uint32_t(*stream_.outputSampleRate * 0.5);
}

void AudioPlayer::setupAudioEngine()
{
    auto engine = std::make_shared<AudioEngine>();
    auto node = std::make_shared<AudioPlayerNode>();
    const AudioFormat format = AudioFormat::standard(*stream_.outputSampleRate, *stream_.outputChannelCount);
    engine->attachNode(node);
    engine->connect(node, engine->mainMixerNode(), format);
    // A new engine plays at the volume the player was set to, not at the
    // mixer's default: a changed output device must not turn playback up.
    engine->mainMixerNode().setOutputVolume(volume_.get());
    try {
        engine->start();
    } catch (const Error& error) {
        printLine(error.description());
    }

    std::shared_ptr<AudioEngine> previous;
    {
        std::scoped_lock lock(cycleMutex_);
        previous = std::move(engine_);
        engine_ = engine;
        player_ = node;
        audioOutputFormat_ = format;
    }
    // This may run on the previous engine's callback thread, which its
    // teardown joins: it is kept until the next change or the teardown.
    if (previous) {
        std::scoped_lock lock(cycleMutex_);
        retiredEngines_.push_back(std::move(previous));
    }

    auto& center = NotificationCenter::defaultCenter();
    if (configurationObserver_)
        center.removeObserver(configurationObserver_);
    configurationObserver_ =
        center.addObserver(AudioEngineConfigurationChangeNotification, engine.get(),
                           [this, lifeline = lifeline_](const Notification&) {
                               const auto visit = lifeline->enter();
                               if (!visit)
                                   return;
                               try {
                                   audioEngineConfigurationChanged();
                               } catch (const std::system_error& error) {
                                   // The new engine could not start: the player stays stopped.
                                   printLine(threadStartError(error).description());
                               }
                           });
}

void AudioPlayer::setupAudioBuffers()
{
    const std::uint32_t capacity = halfSecondFrames();
    std::scoped_lock lock(cycleMutex_);
    buffers_.clear();
    for (int i = 0; i < 3; ++i)
        buffers_.push_back(std::make_shared<AudioPCMBuffer>(*audioOutputFormat_, capacity));
}

void AudioPlayer::prepareToPlay()
{
    // The engine's callback thread, the output's and the fill queue's start
    // here: one that cannot is this player's failure, not the process's.
    try {
        setupAudioEngine();
        setupAudioBuffers();
        fillAudioBuffers();
    } catch (const std::system_error& error) {
        throw threadStartError(error);
    }
    player()->prepareWithFrameCount(halfSecondFrames());
}

// --- transport

void AudioPlayer::setVolume(float volume)
{
    // A gain outside 0 to 1 would clip or invert every sample, and NaN would
    // silence the output for good: NaN keeps the volume as it was.
    volume = std::isnan(volume) ? volume_.get() : std::clamp(volume, 0.0f, 1.0f);
    if (auto engine = this->engine())
        engine->mainMixerNode().setOutputVolume(volume);
    volume_.set(volume);
}

void AudioPlayer::play()
{
    std::scoped_lock transport(transportMutex_);
    const auto node = player();
    if (!node)
        return;
    // Without a known duration only the end of the file itself tells that
    // playback is over.
    const double end = duration();
    if (end > 0 ? currentTime() >= end : endOfFilePlayed())
        rewind();
    node->play();
    setPlaying(true);

    // Buffers that came back while a pause took effect rejoin the cycle.
    std::vector<Returned> parked;
    {
        std::scoped_lock lock(cycleMutex_);
        parked.swap(parked_);
    }
    for (const Returned& returned : parked)
        continueCycle(returned);
}

void AudioPlayer::pause()
{
    std::scoped_lock transport(transportMutex_);
    const auto node = player();
    if (!node)
        return;
    // The position heard as the node halts is the one reported while paused,
    // kept by the window and resumed from after an output change, not the
    // last one a view happened to ask for while it played.
    currentTime();
    const bool nodeWasPlaying = node->isPlaying();
    {
        std::scoped_lock lock(cycleMutex_);
        wasPlaying_ = nodeWasPlaying;
    }
    node->pause();
    setPlaying(false);
}

void AudioPlayer::rewind()
{
    std::scoped_lock transport(transportMutex_);
    if (!player())
        return;
    pause();
    seekToTime(0);
}

void AudioPlayer::stop()
{
    std::scoped_lock transport(transportMutex_);
    const auto node = player();
    if (!node)
        return;
    node->stop();
    setPlaying(false);
}

double AudioPlayer::currentTime()
{
    const auto node = player();
    const auto renderTime = node ? node->lastRenderTime() : std::nullopt;
    const auto playerTime = renderTime ? node->playerTimeForNodeTime(*renderTime) : std::nullopt;
    // A file whose duration is unknown (0) is not held at it.
    const double end = playerTime ? duration() : 0;
    std::scoped_lock lock(cycleMutex_);
    if (playerTime && playerTime->sampleRate > 0) {
        const double played = double(playerTime->sampleTime) / playerTime->sampleRate + timeOffset_;
        lastCurrentTime_ = end > 0 ? std::min(played, end) : played;
    }
    return lastCurrentTime_;
}

bool AudioPlayer::endOfFilePlayed() const
{
    std::scoped_lock lock(cycleMutex_);
    return endOfFilePlayed_;
}

} // namespace lyre
