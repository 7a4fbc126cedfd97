#pragma once
// The work of one export: reads the exporter's stream packet by packet,
// decodes every frame, converts it to deinterleaved float straight into a
// ten-second buffer, and writes each full buffer to the exporter's output file.
//
// Threads: main() runs on the exporter's export queue, which alone uses the
// exporter's input, decoder, resampler and writer meanwhile; progressBlock is
// called there too. cancel() may come from any thread; it is noticed before
// every packet read.

#include "core/OperationQueue.h"

#include <atomic>
#include <functional>
#include <memory>

namespace lyre {

class AudioExporter;

class ExportOperation final : public Operation {
public:
    explicit ExportOperation(std::shared_ptr<AudioExporter> exporter);

    const std::shared_ptr<AudioExporter>& audioExporter() const { return audioExporter_; }

    // Receives the exported share of the duration every 100 converted frames
    // (when the duration is known) and 1.0 at the end of the file. Set it
    // before the operation is queued.
    const std::function<void(float)>& progressBlock() const { return progressBlock_; }
    void setProgressBlock(std::function<void(float)> block) { progressBlock_ = std::move(block); }

    // Whether a write to the output file failed; the export then stopped
    // there and its file is incomplete.
    bool writeFailed() const { return writeFailed_.load(); }

protected:
    void main() override;

private:
    const std::shared_ptr<AudioExporter> audioExporter_;
    std::function<void(float)> progressBlock_ = [](float) {};
    std::atomic<bool> writeFailed_{false};
};

} // namespace lyre
