// The exporter's opening, its output file, its finish call and cancelling.

#include "ExportTestSupport.h"

#include "ExportOperation.h"
#include "FailingReads.h"
#include "FileSizeLimit.h"
#include "ThreadRefusal.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <future>

using namespace lyre;
using namespace lyre::test;

namespace {

// Gives the whole file, or an empty array when it cannot be opened. The one caller copies the file
// first and asserts that copy, so an empty result cannot pass as the original.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A substring search over captured stdout. A line matches anywhere among other output, so callers
// end their expected text with its newline to pin where the line ends. An empty line is found in
// any text.
bool contains(const std::string& text, const std::string& line)
{
    return text.find(line) != std::string::npos;
}

// An empty subclass of ExportTest, so the TEST_F cases below run under their own suite name.
class AudioExporterTest : public ExportTest {};

// Holds the exporter's serial queue until release() so that an export queued
// meanwhile has not started.
class QueueGate {
public:
    // Queues an operation that blocks on a shared future of open_. Anything queued behind it on
    // the serial queue waits until release(). The lambda holds its own copy of the shared future.
    // If the gate is destroyed unreleased, the broken promise still makes that future ready, so
    // the queue is not left blocked.
    explicit QueueGate(AudioExporter& exporter)
    {
        exporter.exportQueue().addOperation([gate = open_.get_future().share()] { gate.wait(); });
    }
    // Call at most once: a second set_value on the same promise throws.
    void release() { open_.set_value(); }

private:
    // Only set by release(); its future is what the queued operation waits on.
    std::promise<void> open_;
};

} // namespace

TEST_F(AudioExporterTest, ExportsIntoTheBundleFolderOfTheMusicFolderAndPrintsTheTagsAgain)
{
    // The Music folder must not exist yet, so the export itself has to create Music/Lyre. The
    // expected decoded size below is 3 s × 44100 × 2 channels × 2 bytes of S16 = 529200 bytes.
    ASSERT_FALSE(FileManager::fileExistsAtPath(UserDatabase::homeDirectory() + "/Music"));
    testing::internal::CaptureStdout();
    auto exporter = makeExporter("Song.flac", kAudioFormatAppleLossless);
    auto delegate = std::make_shared<RecordingDelegate>();
    exporter->setDelegate(delegate);
    runToFinish(*exporter, *delegate);
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(exporter->outputPath(), UserDatabase::homeDirectory() + "/Music/Lyre/Song.m4a");
    EXPECT_EQ(delegate->finishCount, 1);
    EXPECT_EQ(delegate->error, std::nullopt);
    EXPECT_EQ(exporter->metadata().value("title"), "Export Fixture");
    EXPECT_TRUE(contains(printed, "title, Export Fixture\n"));
    EXPECT_TRUE(contains(printed, "artist, Lyre Tests\n"));
    // "end of file" directly followed by "Export done" means the whole source was read before the
    // finish was printed.
    EXPECT_TRUE(contains(printed, "end of file\nExport done\n"));
    // Complete when reported: an independent reader finds the whole stream.
    EXPECT_EQ(decodedSamples(exporter->outputPath(), AV_SAMPLE_FMT_S16).size(), 3 * 44100 * 2 * 2);

    // Made while Song.m4a exists, so the second exporter takes the next free name, with _1 added.
    auto second = makeExporter("Song.flac", kAudioFormatAppleLossless);
    EXPECT_EQ(second->outputPath(), exported("Song_1.m4a"));
}

TEST_F(AudioExporterTest, ASourceInsideTheExportFolderIsNotOverwritten)
{
    // The source is put inside the export folder itself, under the very name an export of it would
    // take.
    FileManager::createDirectoryAtPath(ExportNaming::exportFolder(), true);
    ASSERT_TRUE(QFile::copy(exportFixture("Song.m4a"), exported("Song.m4a")));
    const QByteArray original = contentOf(exported("Song.m4a"));

    // Created from the copy's URL with stream index 0. The output must then move on to Song_1.m4a,
    // and the copy's bytes must come out unchanged.
    auto exporter = AudioExporter::create(Url::fileURLWithPath(exported("Song.m4a")), 0, kAudioFormatAppleLossless);
    auto delegate = std::make_shared<RecordingDelegate>();
    exporter->setDelegate(delegate);
    runToFinish(*exporter, *delegate);

    EXPECT_EQ(exporter->outputPath(), exported("Song_1.m4a"));
    EXPECT_EQ(delegate->error, std::nullopt);
    EXPECT_EQ(contentOf(exported("Song.m4a")), original);
}

// One source file with the channel count and rate its export must have. PrintTo makes gtest name a
// failing case by its fixture file.
struct ChannelCase {
    const char* fixture;
    std::uint32_t channels;
    double sampleRate;
    friend void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.fixture; }
};

class ExportChannelsTest : public ExportTest, public ::testing::WithParamInterface<ChannelCase> {};

// mono.wav keeps 1 channel at 22050 Hz, and Song.flac stays 2 at 44100 Hz. surround.flac is mixed
// to 2 channels and keeps its 48000 Hz. The probe reads the written file back, and "M4A " is a
// four-character brand with its trailing space.
TEST_P(ExportChannelsTest, KeepsMonoAndMixesEverythingElseToStereoAtTheSourceRate)
{
    auto exporter = makeExporter(GetParam().fixture, kAudioFormatAppleLossless);
    EXPECT_EQ(exporter->outputChannelCount(), GetParam().channels);
    EXPECT_EQ(exporter->outputSampleRate(), GetParam().sampleRate);
    EXPECT_EQ(exporter->audioOutputFormat(), AudioFormat::standard(GetParam().sampleRate, GetParam().channels));
    auto delegate = std::make_shared<RecordingDelegate>();
    exporter->setDelegate(delegate);
    runToFinish(*exporter, *delegate);

    const auto probed = probe(exporter->outputPath());
    EXPECT_EQ(probed["major_brand"], "M4A ");
    EXPECT_EQ(probed["channels"], QString::number(GetParam().channels));
    EXPECT_EQ(probed["sample_rate"], QString::number(GetParam().sampleRate));
}

INSTANTIATE_TEST_SUITE_P(Sources, ExportChannelsTest,
                         ::testing::Values(ChannelCase{"mono.wav", 1, 22050}, ChannelCase{"Song.flac", 2, 44100},
                                           ChannelCase{"surround.flac", 2, 48000}));

// index is the audio stream asked for and format the output format code. message is the expected
// recoverySuggestion, and printed is text expected on stdout. An empty printed is found in any
// output, so it asks for nothing.
struct OpeningFailure {
    const char* fixture;
    std::int64_t index;
    std::uint32_t format;
    const char* message;
    const char* printed;
    friend void PrintTo(const OpeningFailure& c, std::ostream* os) { *os << c.message; }
};

class ExportOpeningFailureTest : public ExportTest, public ::testing::WithParamInterface<OpeningFailure> {};

// message starts as "opened", so an exporter made without throwing shows as a mismatch against
// every expected message. After any failure, the export folder must hold no file.
TEST_P(ExportOpeningFailureTest, FailsWithItsMessageAndLeavesNoFile)
{
    testing::internal::CaptureStdout();
    QString message = "opened";
    try {
        makeExporter(GetParam().fixture, GetParam().format, GetParam().index);
    } catch (const Error& error) {
        message = error.recoverySuggestion();
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(message, QString(GetParam().message));
    EXPECT_TRUE(contains(printed, GetParam().printed)) << printed;
    EXPECT_TRUE(QDir(ExportNaming::exportFolder()).entryList(QDir::Files).isEmpty());
}

// Song.flac has no stream 7. "zzzz" passes the reader and fails only when the output file is
// created, hence the printed line.
INSTANTIATE_TEST_SUITE_P(
    Failures, ExportOpeningFailureTest,
    ::testing::Values(OpeningFailure{"absent.flac", 0, kAudioFormatAppleLossless, "Couldn't open file", ""},
                      OpeningFailure{"Song.flac", 7, kAudioFormatAppleLossless, "Audio stream with index 7 not found", ""},
                      // Format codes reach the writer unchanged; one it cannot write fails there.
                      OpeningFailure{"Song.flac", 0, fourCharCode("zzzz"), "Can't write audio in the format 'zzzz'",
                                     "couldn't create output file file://"}));

TEST_F(AudioExporterTest, ProgressComesEveryHundredFramesAndOneAtTheEnd)
{
    auto exporter = makeExporter("long.flac", kAudioFormatAppleLossless);
    auto delegate = std::make_shared<RecordingDelegate>();
    exporter->setDelegate(delegate);
    runToFinish(*exporter, *delegate);

    // 60 s of 4608-frame blocks: about 574 frames, so reports at 100 to 500.
    ASSERT_EQ(delegate->progress.size(), 6u);
    // Frame 100 ends at 460800 samples, 10.449 s of 60: about 0.1742. Frame 500 gives about
    // 0.8707.
    EXPECT_NEAR(delegate->progress[0], 100 * 4608 / 44100.0 / 60, 1e-4);
    EXPECT_NEAR(delegate->progress[4], 500 * 4608 / 44100.0 / 60, 1e-4);
    // The sixth report is the end's exact 1.0, sent whatever fraction frame 500 gave.
    EXPECT_EQ(delegate->progress.back(), 1.0f);

    // Song.flac is 3 s, about 29 blocks of 4608, so it never reaches the 100th block and reports
    // only the end.
    auto shortExporter = makeExporter("Song.flac", kAudioFormatAppleLossless);
    auto shortDelegate = std::make_shared<RecordingDelegate>();
    shortExporter->setDelegate(shortDelegate);
    runToFinish(*shortExporter, *shortDelegate);
    EXPECT_EQ(shortDelegate->progress, std::vector<float>{1.0f});
}

// A container that says less than its audio holds: the bar stops at its end
// and never moves back, also when the final 1.0 comes.
TEST_F(AudioExporterTest, ProgressNeverPassesTheEndNorGoesBack)
{
    auto exporter = makeExporter("long.flac", kAudioFormatAppleLossless);
    // Changed on the opened context, so the 60 s of audio are measured against 20. Frame 100 at
    // 10.449 s then reads about 0.5225, and from frame 200 on, the raw fraction would pass 1.
    exporter->formatContext()->duration = 20 * AV_TIME_BASE; // of 60 s
    auto delegate = std::make_shared<RecordingDelegate>();
    exporter->setDelegate(delegate);
    runToFinish(*exporter, *delegate);

    ASSERT_EQ(delegate->progress.size(), 6u);
    EXPECT_NEAR(delegate->progress[0], 100 * 4608 / 44100.0 / 20, 1e-4);
    // Every report, the clamped ones and the final 1.0 after them, must stay at most 1 and no
    // lower than the one before.
    for (std::size_t i = 1; i < delegate->progress.size(); ++i) {
        EXPECT_LE(delegate->progress[i], 1.0f) << i;
        EXPECT_GE(delegate->progress[i], delegate->progress[i - 1]) << i;
    }
    EXPECT_EQ(delegate->progress.back(), 1.0f);
}

TEST_F(AudioExporterTest, CancelBeforeTheOperationStartsDoesNoWorkAndLeavesNoFile)
{
    auto exporter = makeExporter("Song.flac", kAudioFormatAppleLossless);
    auto delegate = std::make_shared<RecordingDelegate>();
    exporter->setDelegate(delegate);
    // The gate is queued before exportAudio, so the export waits behind it and the cancel lands
    // before it starts. The check right after the cancel shows no output file exists at that
    // point.
    QueueGate gate(*exporter);

    testing::internal::CaptureStdout();
    exporter->exportAudio();
    exporter->cancel();
    EXPECT_FALSE(FileManager::fileExistsAtPath(exporter->outputPath()));
    gate.release();
    ASSERT_TRUE(spinUntil([&] { return delegate->finishCount > 0; }));
    drainMainQueue();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(delegate->error, ExportError::Cancelled);
    EXPECT_EQ(delegate->finishCount, 1);
    EXPECT_TRUE(delegate->progress.empty());
    // Only "Export done" is printed: no tag lines and no "end of file", so the cancelled export
    // read nothing.
    EXPECT_EQ(printed, "Export done\n");
    EXPECT_FALSE(FileManager::fileExistsAtPath(exporter->outputPath()));
}

TEST_F(AudioExporterTest, CancelDuringTheExportReportsCancelledAndLeavesNoFile)
{
    auto exporter = makeExporter("long.flac", kAudioFormatAppleLossless);
    auto delegate = std::make_shared<RecordingDelegate>();
    // Cancels at the first report, which the 60 s file reaches at frame 100, long before its end.
    // The lambda holds exporter by reference, and the exporter outlives the run.
    delegate->onProgress = [&](float) { exporter->cancel(); };
    exporter->setDelegate(delegate);
    runToFinish(*exporter, *delegate);

    EXPECT_EQ(delegate->error, ExportError::Cancelled);
    EXPECT_EQ(delegate->finishCount, 1);
    EXPECT_FALSE(FileManager::fileExistsAtPath(exporter->outputPath()));
    EXPECT_TRUE(QDir(ExportNaming::exportFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(AudioExporterTest, AFailedWriteReportsFailedAndLeavesNoFile)
{
    auto exporter = makeExporter("long.flac", kAudioFormatAppleLossless);
    auto delegate = std::make_shared<RecordingDelegate>();
    exporter->setDelegate(delegate);

    std::string printed;
    {
        // With a 64 KiB file size limit, the growing output soon fails to write. The inner scope
        // ends the limit and the capture before anything is checked.
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.isSet());
        testing::internal::CaptureStdout();
        runToFinish(*exporter, *delegate);
        printed = testing::internal::GetCapturedStdout();
    }

    EXPECT_EQ(delegate->error, ExportError::Failed);
    EXPECT_EQ(delegate->finishCount, 1);
    std::size_t reports = 0;
    // Each match restarts one byte past the last, so every occurrence is counted; exactly one
    // failure line is expected.
    for (auto at = printed.find("failed to write: "); at != std::string::npos; at = printed.find("failed to write: ", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << "one failure, one line:\n" << printed;
    EXPECT_TRUE(exporter->failureReason().startsWith("Couldn't write the file: ")) << exporter->failureReason().toStdString();
    EXPECT_FALSE(contains(printed, "end of file")) << "the rest of the file was read";
    EXPECT_FALSE(FileManager::fileExistsAtPath(exporter->outputPath()));
}

// A source that cannot be read to its end is no export: wherever reading
// fails, the finish call says Failed with the reason, no file is left, and
// the bar never hears that the file was done.
TEST_F(AudioExporterTest, AReadErrorMidExportReportsFailedWithItsReasonAndLeavesNoFile)
{
    const QString source = exportFixture("long.flac");
    // Reads start failing at 10 %, 50 % and 90 % of the source's size, so the failure comes early,
    // midway and near the end. A fresh exporter and delegate are made for each share.
    for (const double share : {0.1, 0.5, 0.9}) {
        auto exporter = makeExporter("long.flac", kAudioFormatAppleLossless);
        auto delegate = std::make_shared<RecordingDelegate>();
        exporter->setDelegate(delegate);
        std::string printed;
        {
            // The offset is the file size times the share, truncated to off_t. The object's scope
            // ends before the checks, so only the export's reads fail.
            FailingReads failing(source, off_t(double(QFileInfo(source).size()) * share));
            testing::internal::CaptureStdout();
            runToFinish(*exporter, *delegate);
            printed = testing::internal::GetCapturedStdout();
            // More than zero failures shows the export's reading actually reached the failing
            // offset.
            EXPECT_GT(failing.failures(), 0) << share;
        }

        EXPECT_EQ(delegate->error, ExportError::Failed) << share;
        EXPECT_EQ(delegate->finishCount, 1) << share;
        EXPECT_EQ(exporter->failureReason(), "Couldn't read the file: Input/output error") << share;
        EXPECT_TRUE(contains(printed, "read error: Input/output error\n")) << share << printed;
        EXPECT_FALSE(contains(printed, "end of file")) << share;
        // No report of exactly 1.0, the value sent only when the file was done.
        EXPECT_TRUE(std::find(delegate->progress.begin(), delegate->progress.end(), 1.0f) == delegate->progress.end())
            << share;
        EXPECT_FALSE(FileManager::fileExistsAtPath(exporter->outputPath())) << share;
    }
    EXPECT_TRUE(QDir(ExportNaming::exportFolder()).entryList(QDir::Files).isEmpty());
}

// An export whose threads cannot start fails, with the reason, and leaves
// no file; one whose engine cannot start is not made at all.
TEST_F(AudioExporterTest, AThreadThatCannotStartFailsThatExport)
{
    // The reason carries the text of EAGAIN, the errno a refused thread start gives here.
    const QString reason = QStringLiteral("Couldn't start a thread: Resource temporarily unavailable");
    // These two threads start only when the export runs. Refusing one fails that export after the
    // exporter was made.
    for (const char* thread : {"lyre-export", "lyre-export-encode"}) {
        auto exporter = makeExporter("Song.flac", kAudioFormatAppleLossless);
        auto delegate = std::make_shared<RecordingDelegate>();
        exporter->setDelegate(delegate);
        {
            ThreadRefusal refusal(thread);
            runToFinish(*exporter, *delegate);
        }
        EXPECT_EQ(delegate->error, ExportError::Failed) << thread;
        EXPECT_EQ(exporter->failureReason(), reason) << thread;
        EXPECT_FALSE(FileManager::fileExistsAtPath(exporter->outputPath())) << thread;
    }
    // These two are needed by the engine the exporter starts when made, so makeExporter itself
    // must throw. Reaching ADD_FAILURE means the refusal was ignored.
    for (const char* thread : {"lyre-audio-cb", "lyre-audio-null"}) {
        ThreadRefusal refusal(thread);
        try {
            makeExporter("Song.flac", kAudioFormatAppleLossless);
            ADD_FAILURE() << thread << " refused, yet the exporter was made";
        } catch (const Error& error) {
            EXPECT_EQ(error.recoverySuggestion(), reason) << thread;
        }
    }
    EXPECT_TRUE(QDir(ExportNaming::exportFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(AudioExporterTest, AnExportWhoseDelegateWentAwayStillRunsToItsEnd)
{
    auto exporter = makeExporter("long.flac", kAudioFormatAppleLossless);
    const QString outputPath = exporter->outputPath();
    auto delegate = std::make_shared<RecordingDelegate>();
    // At the first report the callback clears the test's own pointer, so only the exporter's hold
    // on the delegate remains. The nullptr check below also shows a report came.
    delegate->onProgress = [&](float) { delegate.reset(); };
    exporter->setDelegate(delegate);
    std::weak_ptr<AudioExporter> alive = exporter;

    testing::internal::CaptureStdout();
    exporter->exportAudio();
    exporter.reset(); // the export keeps its exporter until the finish call
    // The exporter going away is the sign that the export ended; 120 s is allowed for the 60 s
    // file. The full output is 60 × 44100 × 2 × 2 = 10584000 bytes.
    ASSERT_TRUE(spinUntil([&] { return alive.expired(); }, 120000));
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(delegate, nullptr);
    EXPECT_TRUE(contains(printed, "Export done\n"));
    EXPECT_EQ(decodedSamples(outputPath, AV_SAMPLE_FMT_S16).size(), 60 * 44100 * 2 * 2);
}

TEST_F(AudioExporterTest, CancellingAllExportsStopsThemAndRemovesTheirFilesBeforeReturning)
{
    auto first = makeExporter("long.flac", kAudioFormatAppleLossless);
    auto second = makeExporter("long.flac", kAudioFormatMPEG4AAC);
    auto delegate = std::make_shared<RecordingDelegate>();
    first->setDelegate(delegate);
    second->setDelegate(delegate);
    first->exportAudio();
    second->exportAudio();

    // Checked at once, without waiting: both files must be gone and the queue empty when
    // cancelAllExports returns.
    AudioExporter::cancelAllExports();
    EXPECT_FALSE(FileManager::fileExistsAtPath(first->outputPath()));
    EXPECT_FALSE(FileManager::fileExistsAtPath(second->outputPath()));
    EXPECT_TRUE(first->exportQueue().operations().empty());

    // One delegate serves both exports, so a count of 2 means each sent its finish call.
    ASSERT_TRUE(spinUntil([&] { return delegate->finishCount == 2; }));
    EXPECT_EQ(delegate->error, ExportError::Cancelled);
}

TEST_F(AudioExporterTest, DurationIsComputedInSinglePrecision)
{
    auto exporter = makeExporter("Song.flac", kAudioFormatAppleLossless);
    EXPECT_EQ(exporter->duration(), 3.0);
    // 3600 s plus 1 µs: a float near 3600 has steps of 2^-12 s, about 0.000244, so the extra
    // microsecond rounds away and 3600.0 is exact.
    exporter->formatContext()->duration = 3600LL * 1000000 + 1;
    EXPECT_EQ(exporter->duration(), 3600.0);

    // Not the estimate from the first frames' bit rate (3.1 s), but what the
    // packets hold (5 s), as the player shows it; and where the container
    // has none, what its packets hold too.
    for (const char* name : {"vbr-no-header.mp3", "piped.mkv"}) {
        // Made with AudioExporter::create from fixture(name), stream index 0. An empty stop
        // callback lets the measure run over all packets. The tolerance of 4608 / 44100, about
        // 0.104 s, is one frame.
        auto exporter = AudioExporter::create(Url::fileURLWithPath(fixture(name)), 0, kAudioFormatMPEG4AAC);
        const auto reference = referenceDecode(fixture(name), 2);
        EXPECT_NEAR(exporter->measuredDuration({}), double(reference[0].size()) / 44100, 4608.0 / 44100) << name;
        // Asked to stop, it keeps what the container says.
        EXPECT_EQ(exporter->measuredDuration([] { return true; }), exporter->duration()) << name;
    }
}

// A file without a duration in its container still shows its progress.
TEST_F(AudioExporterTest, AnExportOfAFileWithoutADurationReportsItsProgress)
{
    // This file's container gives duration 0, yet the reports must still rise from below one half
    // to above it. They must end at 1.0 with at least three in all.
    auto exporter = makeExporter("long-piped.mkv", kAudioFormatAppleLossless);
    ASSERT_EQ(exporter->duration(), 0.0);
    auto delegate = std::make_shared<RecordingDelegate>();
    exporter->setDelegate(delegate);
    runToFinish(*exporter, *delegate);

    EXPECT_EQ(delegate->error, std::nullopt);
    ASSERT_GE(delegate->progress.size(), 3u);
    EXPECT_EQ(delegate->progress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(delegate->progress.begin(), delegate->progress.end()));
    EXPECT_GT(delegate->progress[delegate->progress.size() - 2], 0.5f);
    EXPECT_LT(delegate->progress.front(), 0.5f);
}

TEST_F(AudioExporterTest, ExportsWithoutASoundDevice)
{
    // The sound system's own output, told to use a driver that does not exist.
    qputenv("LYRE_AUDIO_OUTPUT", "sdl");
    qputenv("SDL_AUDIODRIVER", "lyre-no-such-driver");
    std::shared_ptr<AudioExporter> exporter;
    EXPECT_NO_THROW(exporter = makeExporter("Song.flac", kAudioFormatAppleLossless));
    // The variables are restored before the ASSERT below, so its early return cannot leave the
    // failing driver set for the tests after. The exporter is made even though its engine is not
    // running, and still writes all 3 s.
    qputenv("LYRE_AUDIO_OUTPUT", "null");
    qunsetenv("SDL_AUDIODRIVER");
    ASSERT_NE(exporter, nullptr);
    EXPECT_FALSE(exporter->engine().isRunning());

    auto delegate = std::make_shared<RecordingDelegate>();
    exporter->setDelegate(delegate);
    runToFinish(*exporter, *delegate);
    EXPECT_EQ(delegate->error, std::nullopt);
    EXPECT_EQ(decodedSamples(exporter->outputPath(), AV_SAMPLE_FMT_S16).size(), 3 * 44100 * 2 * 2);
}

TEST_F(AudioExporterTest, ACancelledExportNeverRemovesTheFileOfALaterExportOfTheSameName)
{
    auto cancelled = makeExporter("Song.flac", kAudioFormatAppleLossless);
    auto delegate = std::make_shared<RecordingDelegate>();
    cancelled->setDelegate(delegate);
    // The gate keeps the cancelled export from starting, so its clean-up runs only after the later
    // exporter has taken the same path.
    QueueGate gate(*cancelled);
    cancelled->exportAudio();
    cancelled->cancel();

    // The name is free again, and the next export of the song takes it.
    auto later = makeExporter("Song.flac", kAudioFormatAppleLossless);
    ASSERT_EQ(later->outputPath(), cancelled->outputPath());
    gate.release();
    ASSERT_TRUE(spinUntil([&] { return delegate->finishCount > 0; }));
    EXPECT_EQ(delegate->error, ExportError::Cancelled);
    // The later exporter never ran, yet the test expects its file to exist, as made with the
    // exporter. The cancelled export's clean-up, running after the gate opens, must leave that
    // file alone.
    EXPECT_TRUE(FileManager::fileExistsAtPath(later->outputPath()));
}
