// create(), exportAudio(), cancel() and the finish call run on the main
// thread; finishOutput() on the export queue ("lyre-export") once the export
// operation has ended.

#include "AudioExporter.h"

#include "ExportNaming.h"
#include "ExportOperation.h"
#include "core/FileManager.h"
#include "core/MainQueue.h"
#include "core/Strings.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace lyre {

namespace {

std::optional<std::pair<dev_t, ino_t>> identityOf(const QString& path)
{
    struct stat st {};
    if (::stat(path.toUtf8().constData(), &st) != 0)
        return std::nullopt;
    return std::pair(st.st_dev, st.st_ino);
}

// Exporters between exportAudio() and their finish call, for quitting.
std::mutex registryMutex;
std::vector<std::weak_ptr<AudioExporter>> runningExporters; // guarded by registryMutex

void registerRunning(const std::shared_ptr<AudioExporter>& exporter)
{
    std::scoped_lock lock(registryMutex);
    runningExporters.push_back(exporter);
}

void unregisterRunning(const AudioExporter* exporter)
{
    std::scoped_lock lock(registryMutex);
    std::erase_if(runningExporters, [exporter](const std::weak_ptr<AudioExporter>& entry) {
        const auto alive = entry.lock();
        return !alive || alive.get() == exporter;
    });
}

} // namespace

AudioExporter::AudioExporter(Private, const Url& url, std::int64_t streamIndex, std::uint32_t exportFormat)
    : url_(url), audioStreamIndex_(streamIndex), exportFormat_(exportFormat)
{
}

std::shared_ptr<AudioExporter> AudioExporter::create(const Url& url, std::int64_t streamIndex, std::uint32_t exportFormat)
{
    auto exporter = std::make_shared<AudioExporter>(Private{}, url, streamIndex, exportFormat);
    try {
        exporter->open();
    } catch (...) {
        exporter->removeOwnOutput(); // a failed opening leaves no file behind
        throw;
    }
    return exporter;
}

AudioExporter::~AudioExporter()
{
    // The last reference may go on the export queue's own worker, which the
    // queue's teardown waits for.
    if (!MainQueue::isMainThread())
        MainQueue::async([queue = std::move(exportQueue_)] {});
}

void AudioExporter::open()
{
    exportQueue_->setMaxConcurrentOperationCount(1);

    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, url_.fileSystemRepresentation().constData(), nullptr, nullptr) != 0)
        throw Error::make(QStringLiteral("Couldn't open file"));
    formatContext_.reset(input);
    if (avformat_find_stream_info(input, nullptr) < 0)
        throw Error::make(QStringLiteral("Couldn't find stream information"));

    const AVDictionaryEntry* tag = nullptr;
    while ((tag = av_dict_get(input->metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
        const QString key = QString::fromUtf8(tag->key);
        const QString value = QString::fromUtf8(tag->value);
        printLine(key + QStringLiteral(", ") + value);
        metadata_[key] = value;
    }

    setupStreamForExport(audioStreamIndex_);
    setupOutputFileForExport(exportFormat_);
    audioOutputFormat_ = AudioFormat::standard(*outputSampleRate_, *outputChannelCount_);
    startEngine();
}

void AudioExporter::setupStreamForExport(std::int64_t index)
{
    AVStream* stream = nullptr;
    for (unsigned i = 0; i < formatContext_->nb_streams && !stream; ++i) {
        if (formatContext_->streams[i]->index == index)
            stream = formatContext_->streams[i];
    }
    if (!stream)
        throw Error::make(QStringLiteral("Audio stream with index %1 not found").arg(index));

    codec_ = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec_)
        throw Error::make(QStringLiteral("Unsupported coded"));
    codecContext_.reset(avcodec_alloc_context3(codec_));
    if (!codecContext_ || avcodec_parameters_to_context(codecContext_.get(), stream->codecpar) < 0)
        throw Error::make(QStringLiteral("Could not open coded"));
    codecContext_->pkt_timebase = stream->time_base;
    if (avcodec_open2(codecContext_.get(), codec_, nullptr) < 0)
        throw Error::make(QStringLiteral("Could not open coded"));

    const int channels = codecContext_->ch_layout.nb_channels;
    outputChannelCount_ = channels > 1 ? 2 : 1;
    outputSampleRate_ = codecContext_->sample_rate;

    ff::ChannelLayout output, input;
    av_channel_layout_default(&output.layout, int(*outputChannelCount_));
    if (codecContext_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&input.layout, channels);
    else
        av_channel_layout_copy(&input.layout, &codecContext_->ch_layout);
    SwrContext* resampler = nullptr;
    const int made = swr_alloc_set_opts2(&resampler, &output.layout, AV_SAMPLE_FMT_FLTP, int(*outputSampleRate_),
                                         &input.layout, codecContext_->sample_fmt, codecContext_->sample_rate, 0, nullptr);
    swrContext_.reset(resampler);
    if (made < 0 || !resampler || swr_init(resampler) < 0)
        throw Error::make(QStringLiteral("Audio resampler failed to initialize"));
}

int AudioExporter::sourceBitsPerSample() const
{
    if (codecContext_->bits_per_raw_sample > 0)
        return codecContext_->bits_per_raw_sample;
    return av_get_bytes_per_sample(codecContext_->sample_fmt) * 8;
}

void AudioExporter::setupOutputFileForExport(std::uint32_t format)
{
    AudioFileSettings settings;
    settings.formatID = format;
    settings.sampleRate = *outputSampleRate_;
    settings.numberOfChannels = *outputChannelCount_;
    settings.linearPCMIsFloat = true;
    settings.sourceBitsPerSample = sourceBitsPerSample();

    const QString fileName = ExportNaming::outputFileName(url_);
    const QString folder = ExportNaming::exportFolder();
    if (!FileManager::fileExistsAtPath(folder))
        FileManager::createDirectoryAtPath(folder, true);
    ExportNaming::createOnFirstFreeName(folder, fileName, outputPath_, [&](const QString& path) {
        outputFile_ = std::make_unique<AudioFile>(path, settings);
    });
    outputIdentity_ = identityOf(outputPath_);
}

void AudioExporter::startEngine()
{
    try {
        engine_->attachNode(player_);
        engine_->connect(player_, engine_->mainMixerNode(), *audioOutputFormat_);
        engine_->start();
    } catch (const Error&) {
        // An export needs no sound device: without one the engine stays stopped.
    }
}

double AudioExporter::duration() const
{
    return double(float(formatContext_->duration) / 1000000.0f);
}

void AudioExporter::exportAudio()
{
    auto self = shared_from_this();
    auto operation = std::make_shared<ExportOperation>(self);
    operation->setProgressBlock([self](float progress) {
        MainQueue::async([self, progress] {
            if (auto delegate = self->delegate())
                delegate->audioExporterDidProgress(progress);
        });
    });
    operation->setCompletionBlock([self, weakOperation = std::weak_ptr(operation)]() mutable {
        auto operation = weakOperation.lock(); // alive: it is running this block
        const bool failed = self->finishOutput(operation->isCancelled(), operation->writeFailed());
        MainQueue::async([self = std::move(self), operation = std::move(operation), failed] {
            self->deliverFinish(operation, failed);
        });
    });
    registerRunning(self);
    exportQueue_->addOperation(std::move(operation));
}

bool AudioExporter::finishOutput(bool cancelled, bool writeFailed)
{
    bool failed = writeFailed;
    if (outputFile_) {
        try {
            outputFile_->close();
        } catch (const Error& error) {
            printLine(QStringLiteral("failed to write: ") + error.description());
            failed = true;
        }
    }
    if (cancelled || cancelled_.load() || failed)
        removeOwnOutput();
    return failed;
}

void AudioExporter::deliverFinish(const std::shared_ptr<ExportOperation>& operation, bool failed)
{
    printLine(QStringLiteral("Export done"));
    unregisterRunning(this);
    std::optional<ExportError> error;
    if (operation->isCancelled() || cancelled_.load())
        error = ExportError::Cancelled;
    else if (failed)
        error = ExportError::Failed;
    if (auto delegate = this->delegate())
        delegate->audioExporterDidFinish(*this, error);
}

void AudioExporter::cancel()
{
    cancelled_.store(true);
    exportQueue_->cancelAllOperations();
    removeOwnOutput();
}

void AudioExporter::removeOwnOutput() const
{
    if (!outputIdentity_ || identityOf(outputPath_) != outputIdentity_)
        return; // gone already, or the name now belongs to another file
    try {
        FileManager::removeItemAtPath(outputPath_);
    } catch (const Error&) {
        // Removed meanwhile by the other of cancel() and the operation's end.
    }
}

void AudioExporter::cancelAllExports()
{
    std::vector<std::shared_ptr<AudioExporter>> exporters;
    {
        std::scoped_lock lock(registryMutex);
        for (const auto& entry : runningExporters) {
            if (auto exporter = entry.lock())
                exporters.push_back(std::move(exporter));
        }
    }
    for (const auto& exporter : exporters)
        exporter->cancel();
    for (const auto& exporter : exporters)
        exporter->exportQueue().waitUntilAllOperationsAreFinished();
}

} // namespace lyre
