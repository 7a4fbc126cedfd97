// create(), exportAudio(), cancel() and the finish call run on the main
// thread; finishOutput() on the export queue ("lyre-export") once the export
// operation has ended.

#include "AudioExporter.h"

#include "ExportNaming.h"
#include "ExportOperation.h"
#include "core/FileManager.h"
#include "core/MainQueue.h"
#include "core/Strings.h"
#include "core/Thread.h"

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
    // The exporter's engine starts its callback thread, and its output one:
    // a thread that cannot start is this export's failure.
    std::shared_ptr<AudioExporter> exporter;
    try {
        exporter = std::make_shared<AudioExporter>(Private{}, url, streamIndex, exportFormat);
    } catch (const std::system_error& error) {
        throw threadStartError(error);
    }
    try {
        exporter->open();
    } catch (const std::system_error& error) {
        exporter->removeOwnOutput();
        throw threadStartError(error);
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
    openMediaInput(formatContext_, url_.fileSystemRepresentation(), MessageLookup::AsIs);
    readContainerTags(formatContext_.get(), metadata_);
    setupStreamForExport(audioStreamIndex_);
    setupOutputFileForExport(exportFormat_);
    audioOutputFormat_ = AudioFormat::standard(*stream_.outputSampleRate, *stream_.outputChannelCount);
    startEngine();
}

void AudioExporter::setupStreamForExport(std::int64_t index)
{
    setupDecodingStream(formatContext_.get(), index, stream_, MessageLookup::AsIs);
}

int AudioExporter::sourceBitsPerSample() const
{
    const AVCodecContext* decoder = stream_.codecContext.get();
    if (decoder->bits_per_raw_sample > 0)
        return decoder->bits_per_raw_sample;
    return av_get_bytes_per_sample(decoder->sample_fmt) * 8;
}

void AudioExporter::setupOutputFileForExport(std::uint32_t format)
{
    AudioFileSettings settings;
    settings.formatID = format;
    settings.sampleRate = *stream_.outputSampleRate;
    settings.numberOfChannels = *stream_.outputChannelCount;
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
    return mediaDuration(formatContext_.get(), streamWithIndex(formatContext_.get(), audioStreamIndex_));
}

double AudioExporter::measuredDuration(const std::function<bool()>& stop) const
{
    if (durationNeedsMeasuring(formatContext_.get()))
        if (const auto measured = measureDuration(url_.fileSystemRepresentation(), stop))
            return *measured;
    return duration();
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
        self->finishOutput(operation->isCancelled(), operation->failureReason());
        MainQueue::async([self = std::move(self), operation = std::move(operation)] {
            self->deliverFinish(operation);
        });
    });
    registerRunning(self);
    activity_.emplace();
    try {
        exportQueue_->addOperation(operation);
    } catch (const std::system_error& error) {
        // No thread for the export: it fails as one that could not write,
        // with its finish call and its file removed.
        finishOutput(false, failureText(threadStartError(error)));
        MainQueue::async([self = std::move(self), operation = std::move(operation)] { self->deliverFinish(operation); });
    }
}

void AudioExporter::finishOutput(bool cancelled, const QString& failure)
{
    failureReason_ = failure;
    if (outputFile_) {
        try {
            outputFile_->close();
        } catch (const Error& error) {
            if (failureReason_.isEmpty()) { // else that failure is printed already
                printLine(QStringLiteral("failed to write: ") + error.description());
                failureReason_ = QStringLiteral("Couldn't write the file: ") + failureText(error);
            }
        }
    }
    if (cancelled || cancelled_.load() || !failureReason_.isEmpty())
        removeOwnOutput();
}

void AudioExporter::deliverFinish(const std::shared_ptr<ExportOperation>& operation)
{
    printLine(QStringLiteral("Export done"));
    unregisterRunning(this);
    std::optional<ExportError> error;
    if (operation->isCancelled() || cancelled_.load())
        error = ExportError::Cancelled;
    else if (!failureReason_.isEmpty())
        error = ExportError::Failed;
    if (auto delegate = this->delegate())
        delegate->audioExporterDidFinish(*this, error);
    activity_.reset();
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

bool AudioExporter::hasRunningExports()
{
    std::scoped_lock lock(registryMutex);
    return std::any_of(runningExporters.begin(), runningExporters.end(),
                       [](const std::weak_ptr<AudioExporter>& entry) { return !entry.expired(); });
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
