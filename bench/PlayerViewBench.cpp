// lyre-bench-player-view: what a document window costs while its file
// plays. Two child processes play the same file for the same time on the
// null output, started side by side: one opens it as a document with its
// window shown and plays it from the window's play button (the refresh
// timer, the labels and the scrubber redrawn ten times a second), the other
// plays it with the player alone and no window. Each child reports the CPU
// time of its whole process (every thread) over the playing time; wait4
// gives the whole run with start-up. What the window adds is the difference,
// as a share of one core. Needs a display: run under xvfb-run -a.
//
//   lyre-bench-player-view [--runs N] [--seconds S] [--media DIR]
//   lyre-bench-player-view window|engine FILE SECONDS RESULT_FILE   (a child)
//
// Threads: the main thread drives everything; each child plays on its
// player's own threads.

#include "AudioPlayer.h"
#include "app/Document.h"
#include "playback/ChildProcess.h"
#include "ui/DocumentController.h"
#include "ui/PlayerViewController.h"
#include "ui/TabViewController.h"
#include "ui/WindowController.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

lyre::PlayerViewController* playerViewOf(lyre::DocumentBase* document)
{
    if (!document || document->windowControllers().isEmpty())
        return nullptr;
    auto* tabs = qobject_cast<lyre::TabViewController*>(document->windowControllers().first()->contentViewController());
    return tabs && !tabs->tabViewItems().empty()
               ? qobject_cast<lyre::PlayerViewController*>(tabs->tabViewItems().front().viewController)
               : nullptr;
}

// Plays the file for the given time, with or without its window, and
// writes the process's CPU seconds over that time to the result file.
int childMain(int argc, char** argv)
{
    const std::string mode = argv[1];
    const QString file = QString::fromLocal8Bit(argv[2]);
    const int seconds = std::atoi(argv[3]);
    const std::string result = argv[4];
    QApplication app(argc, argv);

    std::shared_ptr<lyre::AudioPlayer> alone;
    if (mode == "window") {
        auto* document = lyre::DocumentController::shared().openDocumentWithContentsOfURL(
            lyre::Url::fileURLWithPath(file), true, lyre::DocumentController::Errors::Ignore);
        auto* view = playerViewOf(document);
        if (!view)
            return 2;
        QApplication::processEvents();
        view->togglePlayPause();
    } else {
        alone = lyre::AudioPlayer::create(lyre::Url::fileURLWithPath(file));
        alone->prepareToPlay();
        alone->play();
    }
    // Measured from here: playback and, with the window, its refresh.
    const double before = processCpuSeconds();
    QTimer::singleShot(seconds * 1000, &app, [&] {
        std::ofstream(result) << processCpuSeconds() - before << "\n";
        app.quit();
    });
    app.exec();
    lyre::DocumentController::shared().closeAllDocuments();
    return 0;
}

struct Options {
    int runs = 3;
    int seconds = 30;
    std::string media = LYRE_BENCH_MEDIA_DIR;
};

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--runs" && hasValue)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--seconds" && hasValue)
            options.seconds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--media" && hasValue)
            options.media = argv[++i];
        else
            throw std::invalid_argument("usage: lyre-bench-player-view [--runs N] [--seconds S] [--media DIR]");
    }
    return options;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double readSeconds(const std::string& path)
{
    double value = -1;
    std::ifstream(path) >> value;
    if (value < 0)
        throw std::runtime_error("a child reported nothing in " + path);
    return value;
}

struct Side {
    std::vector<double> playing, whole;
};

int benchmarkMain(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    if (!std::getenv("DISPLAY"))
        throw std::runtime_error("no display: run under xvfb-run -a");
    // Files a minute long; the children play the first `seconds` of one.
    const int length = std::max(60, options.seconds + 10);
    const std::string makeMedia = std::string("sh ") + LYRE_BENCH_MEDIA_SCRIPT + " '" + options.media + "' " +
                                  std::to_string(length);
    if (std::system(makeMedia.c_str()) != 0)
        throw std::runtime_error("cannot make the media: " + makeMedia);
    const std::string file = options.media + "/long-" + std::to_string(length) + ".flac";
    const std::string self = argv[0];
    const std::string seconds = std::to_string(options.seconds);
    const std::map<std::string, std::string> environment{{"LYRE_AUDIO_OUTPUT", "null"}};
    char folder[] = "/tmp/lyre-bench-player-view-XXXXXX";
    if (!mkdtemp(folder))
        throw std::runtime_error("cannot make a temporary folder");

    Side window, engine;
    for (int run = 0; run < options.runs; ++run) {
        const std::string windowResult = std::string(folder) + "/window", engineResult = std::string(folder) + "/engine";
        lyre::bench::Child withWindow({self, "window", file, seconds, windowResult}, environment);
        lyre::bench::Child alone({self, "engine", file, seconds, engineResult}, environment);
        const auto windowCost = withWindow.wait();
        const auto engineCost = alone.wait();
        if (windowCost.exitStatus != 0 || engineCost.exitStatus != 0)
            throw std::runtime_error("a child failed");
        window.playing.push_back(readSeconds(windowResult));
        window.whole.push_back(windowCost.cpuSeconds());
        engine.playing.push_back(readSeconds(engineResult));
        engine.whole.push_back(engineCost.cpuSeconds());
    }
    rmdir(folder);

    const double span = options.seconds;
    const double added = (median(window.playing) - median(engine.playing)) / span * 100;
    std::printf("player view: %d s of playback of %s, %d run(s) side by side, medians\n", options.seconds,
                file.c_str(), options.runs);
    std::printf("  with the window:  %.3f s cpu while playing (%.2f %% of one core); %.3f s cpu for the whole run\n",
                median(window.playing), median(window.playing) / span * 100, median(window.whole));
    std::printf("  the player alone: %.3f s cpu while playing (%.2f %% of one core); %.3f s cpu for the whole run\n",
                median(engine.playing), median(engine.playing) / span * 100, median(engine.whole));
    std::printf("  the window adds %.2f %% of one core while playing; target under 1 %%: %s\n", added,
                added < 1.0 ? "met" : "MISSED");
    std::printf("  (start-up included, it adds %.3f s cpu)\n", median(window.whole) - median(engine.whole));
    std::printf("  commands: %s window %s %s RESULT; %s engine %s %s RESULT (LYRE_AUDIO_OUTPUT=null)\n", self.c_str(),
                file.c_str(), seconds.c_str(), self.c_str(), file.c_str(), seconds.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 5 && (std::string(argv[1]) == "window" || std::string(argv[1]) == "engine"))
            return childMain(argc, argv);
        return benchmarkMain(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lyre-bench-player-view: %s\n", e.what());
        return 1;
    }
}
