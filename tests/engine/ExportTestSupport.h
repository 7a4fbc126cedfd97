#pragma once
// What the exporter's tests share: the fixtures, a delegate that records its
// calls, running an export to its finish call, and reading exports back with
// the ffmpeg command-line tools (an independent decoder).

#include "AudioExporter.h"
#include "EventLoop.h"
#include "ExportNaming.h"
#include "core/FileManager.h"
#include "core/MainQueue.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace lyre::test {

inline QString exportFixture(const QString& name)
{
    return QStringLiteral(LYRE_EXPORT_FIXTURES "/") + name;
}

struct RecordingDelegate : AudioExporterDelegate {
    std::vector<float> progress;
    int finishCount = 0;
    std::optional<ExportError> error;
    std::function<void(float)> onProgress;

    void audioExporterDidProgress(float value) override
    {
        EXPECT_TRUE(MainQueue::isMainThread());
        progress.push_back(value);
        if (onProgress)
            onProgress(value);
    }
    void audioExporterDidFinish(AudioExporter&, std::optional<ExportError> finishError) override
    {
        EXPECT_TRUE(MainQueue::isMainThread());
        ++finishCount;
        error = finishError;
    }
};

// Runs the main queue until everything posted before this call has run.
inline void drainMainQueue()
{
    bool reached = false;
    MainQueue::async([&] { reached = true; });
    ASSERT_TRUE(spinUntil([&] { return reached; }));
}

inline std::shared_ptr<AudioExporter> makeExporter(const QString& fixture, std::uint32_t format, std::int64_t index = 0)
{
    return AudioExporter::create(Url::fileURLWithPath(exportFixture(fixture)), index, format);
}

// Exports and waits for the finish call (and anything posted before it).
inline void runToFinish(AudioExporter& exporter, const RecordingDelegate& delegate)
{
    exporter.exportAudio();
    ASSERT_TRUE(spinUntil([&] { return delegate.finishCount > 0; }, 120000));
    drainMainQueue();
}

inline QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The file's audio as ffmpeg decodes it, in a raw sample format ("s16le", "s32le", "f32le").
inline QByteArray decodedSamples(const QString& path, const QString& format, const QStringList& extra = {})
{
    return runTool("ffmpeg", QStringList{"-nostdin", "-v", "error", "-i", path} + extra + QStringList{"-f", format, "-"});
}

// ffprobe's "key=value" lines for the first audio stream and the container.
inline QMap<QString, QString> probe(const QString& path)
{
    const QByteArray text = runTool("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                "stream=codec_name,sample_rate,channels,sample_fmt,bits_per_raw_sample,duration_ts:"
                                                "format=format_name:format_tags=major_brand",
                                                "-of", "default=nw=1", path});
    QMap<QString, QString> values;
    for (const QByteArray& line : text.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values[QString::fromUtf8(line.left(eq)).remove("TAG:")] = QString::fromUtf8(line.mid(eq + 1));
    }
    return values;
}

// Each test starts with an empty export folder.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (FileManager::fileExistsAtPath(ExportNaming::exportFolder()))
            FileManager::removeItemAtPath(ExportNaming::exportFolder());
    }
    static QString exported(const QString& name) { return ExportNaming::exportFolder() + "/" + name; }
};

} // namespace lyre::test
