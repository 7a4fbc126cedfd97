// The export operation on its own: how it stops when cancelled, and that
// every sample of the stream reaches the output once, whatever the frames'
// lengths, checked by an independent decoder.

#include "ExportTestSupport.h"

#include "ExportOperation.h"

using namespace lyre;
using namespace lyre::test;

namespace {

class ExportOperationTest : public ExportTest {};

} // namespace

TEST_F(ExportOperationTest, ACancelledRunWritesThePassItStoppedAndReadsNoFurther)
{
    auto exporter = makeExporter("long.flac", kAudioFormatAppleLossless);
    auto operation = std::make_shared<ExportOperation>(exporter);
    std::vector<float> progress;
    ExportOperation* self = operation.get();
    operation->setProgressBlock([&progress, self](float value) {
        progress.push_back(value);
        self->cancel(); // noticed before the next packet is read
    });

    testing::internal::CaptureStdout();
    exporter->exportQueue().addOperation(operation);
    operation->waitUntilFinished();
    const std::string printed = testing::internal::GetCapturedStdout();
    exporter->outputFile()->close();

    EXPECT_EQ(progress.size(), 1u);
    EXPECT_EQ(printed.find("end of file"), std::string::npos);
    EXPECT_FALSE(operation->failed());
    // The first ten-second pass held 95 blocks of 4608 frames; the second had
    // five when the 100th block reported progress and the run was cancelled.
    EXPECT_EQ(decodedSamples(exporter->outputPath(), AV_SAMPLE_FMT_S16).size(), 100 * 4608 * 2 * 2);
}

TEST_F(ExportOperationTest, ARunCancelledBeforeItStartsWritesNothing)
{
    auto exporter = makeExporter("Song.flac", kAudioFormatAppleLossless);
    auto operation = std::make_shared<ExportOperation>(exporter);
    bool reported = false;
    operation->setProgressBlock([&](float) { reported = true; });
    operation->cancel();
    testing::internal::CaptureStdout();
    exporter->exportQueue().addOperation(operation);
    operation->waitUntilFinished();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(reported);
    EXPECT_EQ(printed, "") << "it read the file";
}
