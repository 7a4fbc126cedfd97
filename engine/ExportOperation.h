#pragma once
// The work of one export, in two stages that overlap: the decode stage reads
// the exporter's stream packet by packet, decodes every frame and converts
// it to deinterleaved float straight into a ten-second buffer; the encode
// stage writes each full buffer to the exporter's output file meanwhile. At
// most two buffers exist (ExportHandoff), so an export takes about as long
// as its slower stage. That is the encoding, even though the writer spreads
// Apple Lossless over two encoders (AudioFile): the decoder keeps to one
// thread, since FFmpeg's frame threads would only add the cost of handing
// frames between threads to a stage that waits for the other anyway.
//
// Threads: main() runs on the exporter's export queue ("lyre-export") and is
// the decode stage; progressBlock is called there too. The encode stage is a
// thread of main()'s own ("lyre-export-encode"), joined before main()
// returns, and alone calls the exporter's writer meanwhile (whose Apple
// Lossless encoding runs on "lyre-encode-odd" too, inside those calls).
// cancel() may come from any thread: the decode stage notices it before
// every packet read, or at once while it waits for a buffer; the encode
// stage writes what was handed over before it, the partly filled buffer of
// the stopped pass too.

#include "ExportHandoff.h"
#include "core/OperationQueue.h"

#include <QString>
#include <functional>
#include <memory>

namespace lyre {

class AudioExporter;
class Error;

// An error as the export view shows it: its description where it has one (a
// file's path and the system's reason), else its message.
QString failureText(const Error& error);

class ExportOperation final : public Operation {
public:
    explicit ExportOperation(std::shared_ptr<AudioExporter> exporter);

    const std::shared_ptr<AudioExporter>& audioExporter() const { return audioExporter_; }

    // Receives the exported share of the duration every 100 converted frames
    // (when the duration is known) and 1.0 at the end of the file. Set it
    // before the operation is queued.
    const std::function<void(float)>& progressBlock() const { return progressBlock_; }
    void setProgressBlock(std::function<void(float)> block) { progressBlock_ = std::move(block); }

    // Whether reading the source or writing the output file failed; the
    // export then stopped there and its file is incomplete. Read them once
    // main() has returned (the completion block, or after waiting for it).
    bool failed() const { return !failureReason_.isEmpty(); }
    // What failed, as the export view shows it.
    const QString& failureReason() const { return failureReason_; }

    void cancel() override;

protected:
    void main() override;

private:
    const std::shared_ptr<AudioExporter> audioExporter_;
    std::function<void(float)> progressBlock_ = [](float) {};
    QString failureReason_; // main()'s, until it returns
    // Lives as long as the operation, so that a cancel() from any thread
    // always finds it; holds buffers only while main() runs.
    ExportHandoff handoff_{2};
};

} // namespace lyre
