// libFuzzer's entry into window restoration: any bytes at all, as the
// archive of the last run's windows, must bring back what they can or be
// ignored, without a sanitizer finding, a leak or a hang.
//
// The archive is read by the real restoration, document controller and
// windows. Its documents are the media seeds of the open-and-fill fuzzer
// (the seeds name them), opened into real players as the application's
// documents open them; each window hands what the archive holds to its
// player as the document window does. Everything is closed again after
// each input.
//
// Threads: the fuzzer's thread is the main thread.

#include "AudioPlayer.h"
#include "core/Error.h"
#include "core/FileManager.h"
#include "ui/Coder.h"
#include "ui/DocumentBase.h"
#include "ui/DocumentController.h"
#include "ui/WindowController.h"
#include "ui/WindowRestoration.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

using namespace lyre;

class RestoredWindowController : public WindowController {
public:
    explicit RestoredWindowController(std::shared_ptr<AudioPlayer> player) : player_(std::move(player)) {}

    // What the document window's controller does with the archive.
    void windowDidDecodeRestorableState(Window&, Coder& coder) override
    {
        if (const auto time = coder.decodeNumber(QStringLiteral("lastCurrentTime")))
            player_->seekToTime(*time);
        if (const auto volume = coder.decodeNumber(QStringLiteral("volume")))
            player_->setVolume(float(*volume));
        if (const auto loop = coder.decodeNumber(QStringLiteral("loop")))
            player_->setLoop(*loop != 0);
        (void)player_->currentTime();
    }

private:
    std::shared_ptr<AudioPlayer> player_;
};

class RestoredDocument : public DocumentBase {
public:
    void readFromURL(const Url& url, const QString&) override
    {
        player_ = AudioPlayer::create(url);
        player_->prepareToPlay();
    }
    void makeWindowControllers() override { addWindowController(std::make_unique<RestoredWindowController>(player_)); }
    void close() override
    {
        player_.reset();
        DocumentBase::close();
    }

private:
    std::shared_ptr<AudioPlayer> player_;
};

struct Process {
    Process()
    {
        setenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))).constData(), 1);
        QStandardPaths::setTestModeEnabled(true);
        UserDatabase::setHomeDirectoryForTesting(home.path());
        DocumentController::setDocumentFactory([] { return std::make_unique<RestoredDocument>(); });
    }

    static std::unique_ptr<QApplication> applicationUnlessThere()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("LYRE_AUDIO_OUTPUT", "offline", 1);
        av_log_set_level(AV_LOG_QUIET);
        // The engine's tag and seek lines would drown the fuzzer's report.
        if (!std::freopen("/dev/null", "w", stdout))
            std::abort();
        // And so would Qt's warnings of what the offscreen platform cannot do.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return qApp ? nullptr : std::make_unique<QApplication>(argc, argv);
    }

    static inline int argc = 1;
    static inline char name[16] = "restoration";
    static inline char* argv[2] = {name, nullptr};
    // Made here unless the seeds program made one, which it needs for the frames.
    std::unique_ptr<QApplication> application = applicationUnlessThere();
    QTemporaryDir home;
    WindowRestoration restoration{home.filePath(QStringLiteral("windows.json"))};
};

Process& process()
{
    static Process shared;
    return shared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Process& shared = process();
    {
        QFile file(shared.restoration.archivePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    shared.restoration.restoreWindows();
    DocumentController::shared().closeAllDocuments();
    // Closed documents go at the next turn of the event loop, and their
    // windows at the turn after.
    for (int turn = 0; turn < 2; ++turn)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
