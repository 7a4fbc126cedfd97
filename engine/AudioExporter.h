#pragma once
// One export of one audio stream of a media file to an ".m4a" file (AAC or
// Apple Lossless) in the export folder.
//
// Threads: create(), exportAudio(), cancel() and the property access of the
// export view run on the main thread. The export itself runs on the
// exporter's serial export queue ("lyre-export"), which decodes, and on the
// export's encode thread ("lyre-export-encode"), which writes (see
// ExportOperation.h). Its progress and its one finish call reach the
// delegate on the main thread. The exporter is alive until the finish call
// has been delivered, whoever else lets go of it.

#include "audio/AudioEngine.h"
#include "audio/AudioFile.h"
#include "audio/AudioFormat.h"
#include "core/OperationQueue.h"
#include "core/ProcessActivity.h"
#include "core/Url.h"
#include "MediaInput.h"
#include "ffmpeg/FFmpeg.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <QMap>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace lyre {

class AudioExporter;
class ExportOperation;

enum class ExportError { Cancelled = 0, Failed = 1 };

// Implemented by the export view, held weakly by the exporter. Called on the
// main thread only.
class AudioExporterDelegate {
public:
    virtual ~AudioExporterDelegate() = default;
    // The share of the stream exported so far, 0 to 1; 1.0 at the end of the file.
    virtual void audioExporterDidProgress(float progress) = 0;
    // Once per export. No error: the output file is complete and closed.
    // Cancelled or Failed: the output file has been removed.
    virtual void audioExporterDidFinish(AudioExporter& exporter, std::optional<ExportError> error) = 0;
};

class AudioExporter : public std::enable_shared_from_this<AudioExporter> {
public:
    // Opens the source, prepares decoder and resampler, creates the output
    // file and starts the exporter's engine. Throws Error; no exporter then.
    static std::shared_ptr<AudioExporter> create(const Url& url, std::int64_t streamIndex, std::uint32_t exportFormat);
    ~AudioExporter();
    AudioExporter(const AudioExporter&) = delete;
    AudioExporter& operator=(const AudioExporter&) = delete;

    std::shared_ptr<AudioExporterDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AudioExporterDelegate> delegate) { delegate_ = std::move(delegate); }
    bool addToItunes() const { return addToItunes_; }
    void setAddToItunes(bool add) { addToItunes_ = add; }

    const Url& url() const { return url_; }
    AudioEngine& engine() { return *engine_; }
    OperationQueue& exportQueue() { return *exportQueue_; }
    const std::optional<AudioFormat>& audioOutputFormat() const { return audioOutputFormat_; }
    std::optional<std::uint32_t> outputChannelCount() const { return stream_.outputChannelCount; }
    std::optional<double> outputSampleRate() const { return stream_.outputSampleRate; }
    const QMap<QString, QString>& metadata() const { return metadata_; }
    std::int64_t audioStreamIndex() const { return audioStreamIndex_; }
    AVFormatContext* formatContext() const { return formatContext_.get(); }
    AVCodecContext* codecContext() const { return stream_.codecContext.get(); }
    const AVCodec* codec() const { return stream_.codec; }
    SwrContext* swrContext() const { return stream_.swrContext.get(); }
    std::uint32_t exportFormat() const { return exportFormat_; }
    const QString& outputPath() const { return outputPath_; }
    // Used by the export operation only, on its encode thread.
    AudioFile* outputFile() const { return outputFile_.get(); }

    // Why the export failed, once its finish call says Failed: reading the
    // source or writing the file, and the system's reason. Main thread.
    const QString& failureReason() const { return failureReason_; }

    // The container's duration in seconds, computed in single precision (the
    // stream's when the container has none; 0 when neither is known).
    double duration() const;
    // The duration that the export's progress is measured against: the
    // file's own, read to its end, where the container's is only FFmpeg's
    // estimate or missing (see measureDuration), else duration(). For the
    // export queue: it may read the whole file. Ends early, with
    // duration(), once `stop` answers true.
    double measuredDuration(const std::function<bool()>& stop) const;

    // Steps of create(); not called otherwise.
    void setupStreamForExport(std::int64_t index);
    void setupOutputFileForExport(std::uint32_t format);

    // Queues the export and returns at once. Once per exporter. (`export`
    // itself is a keyword.)
    void exportAudio();
    // Cancels the export and removes the output file at once; the export
    // operation removes it again once it has stopped writing.
    void cancel();

    // Cancels every export that has not delivered its finish call yet and
    // waits until each has stopped and removed its file. For quitting; main
    // thread. The finish calls follow on the main queue if it still runs.
    static void cancelAllExports();
    // Whether an export has begun and not delivered its finish call; main thread.
    static bool hasRunningExports();

    struct Private {}; // create() is the only way to an exporter
    AudioExporter(Private, const Url& url, std::int64_t streamIndex, std::uint32_t exportFormat);

private:
    void open();
    int sourceBitsPerSample() const;
    void startEngine();
    // On the export queue once the operation has ended: closes the writer and
    // removes the file of an export that was cancelled or failed.
    void finishOutput(bool cancelled, const QString& failure);
    void removeOwnOutput() const;
    void deliverFinish(const std::shared_ptr<ExportOperation>& operation);

    std::weak_ptr<AudioExporterDelegate> delegate_;
    Url url_;
    std::unique_ptr<AudioEngine> engine_ = std::make_unique<AudioEngine>();
    std::shared_ptr<AudioPlayerNode> player_ = std::make_shared<AudioPlayerNode>();
    std::optional<AudioFormat> audioOutputFormat_;
    // Shared so that a teardown on the queue's own worker can hand it to the
    // main thread: a queue cannot wait for its worker on that worker.
    std::shared_ptr<OperationQueue> exportQueue_ = std::make_shared<OperationQueue>("lyre-export");
    QMap<QString, QString> metadata_;
    std::int64_t audioStreamIndex_;
    ff::FormatInput formatContext_;
    // The decoder, the resampler and the output channel count and rate;
    // declared after the input, so the decoder closes first.
    DecodingStream stream_;
    std::uint32_t exportFormat_ = kAudioFormatMPEG4AAC;
    bool addToItunes_ = false;
    QString outputPath_;
    std::unique_ptr<AudioFile> outputFile_;
    // Which file is ours, so that removing by path never takes another's file
    // that has since been given the same name.
    std::optional<std::pair<dev_t, ino_t>> outputIdentity_;
    std::atomic<bool> cancelled_{false};
    // Written by finishOutput on the export queue, read by the finish call,
    // which the main queue runs after it.
    QString failureReason_;
    // From exportAudio() to the end of the finish call: the application does
    // not quit by itself meanwhile, whatever happens to the export's window.
    std::optional<ProcessActivity> activity_;
};

} // namespace lyre
