#pragma once
// What the stress and fault tests of the application share: a seed that a
// failing run prints so that it can be replayed, a watchdog that ends a run
// that stopped moving, what the process holds (threads, open files), the
// export folder, a file manager that shows nothing, and a document window
// reached through its scene's controls.

#include "EventLoop.h"
#include "ShellTestSupport.h"

#include "ExportPopupViewController.h"
#include "app/Identifiers.h"
#include "core/FileManager.h"
#include "ExportViewController.h"
#include "PlayerViewController.h"
#include "ui/TimeSlider.h"
#include "ui/Workspace.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

namespace lyre::test {

constexpr int FixtureFrames = 101430; // flac16.flac: 2.3 s at 44.1 kHz

inline QString musicFolder() { return UserDatabase::homeDirectory() + QStringLiteral("/Music"); }
inline QString exportFolder() { return musicFolder() + QStringLiteral("/Lyre"); }

// The file manager: the reveal button's requests go nowhere.
class SilentWorkspace final : public DesktopWorkspace {
public:
    bool selectFile(const QString&, const QString&) override { return true; }
};

// The run's random numbers. The seed comes from LYRE_STRESS_SEED when it is
// set, else from the system; it is printed when the test function fails (and
// by the watchdog), so that the failing run can be played again.
class Seeded {
public:
    Seeded()
    {
        const QByteArray given = qgetenv("LYRE_STRESS_SEED");
        seed_ = given.isEmpty() ? std::random_device{}() : given.toULongLong();
        engine_.seed(seed_);
    }
    ~Seeded()
    {
        if (QTest::currentTestFailed())
            std::fprintf(stderr, "%s failed with the seed %llu: run it again with LYRE_STRESS_SEED=%llu\n",
                         QTest::currentTestFunction(), seed_, seed_);
    }
    unsigned long long seed() const { return seed_; }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
    double share() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }
    std::mt19937_64& engine() { return engine_; }

private:
    unsigned long long seed_ = 0;
    std::mt19937_64 engine_;
};

// Ends the process, saying where it stood, when the test has not moved on
// (tick) for a minute: a deadlock then fails the run at once, with its seed,
// instead of at CTest's time-out.
class Watchdog {
public:
    explicit Watchdog(unsigned long long seed) : seed_(seed), thread_([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            std::scoped_lock lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void tick(const char* doing)
    {
        doing_.store(doing);
        ticks_.fetch_add(1);
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        unsigned long seen = ticks_.load();
        while (!changed_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) {
            if (ticks_.load() == seen) {
                std::fprintf(stderr, "no progress for a minute while %s (seed %llu): a deadlock\n", doing_.load(), seed_);
                std::abort();
            }
            seen = ticks_.load();
        }
    }

    unsigned long long seed_;
    std::atomic<unsigned long> ticks_{0};
    std::atomic<const char*> doing_{"starting"};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false; // guarded by mutex_
    std::thread thread_;
};

// The entries of a /proc/self folder (the listing's own descriptor counts
// alike before and after).
inline int entriesOf(const char* folder)
{
    return int(QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}
inline int threadCount() { return entriesOf("/proc/self/task"); }
inline int openFileCount() { return entriesOf("/proc/self/fd"); }

// A document's window with the controls of its two tabs, found by the names
// the scenes give them.
struct DocumentWindow {
    Document* document = nullptr;
    Window* window = nullptr;
    TabViewController* tabs = nullptr;
    PlayerViewController* playerView = nullptr;
    ExportViewController* exportView = nullptr;

    explicit DocumentWindow(Document* opened) : document(opened), window(windowOf(opened)), tabs(tabsOf(opened))
    {
        if (!tabs)
            return;
        playerView = qobject_cast<PlayerViewController*>(tabs->tabViewItems()[0].viewController);
        exportView = qobject_cast<ExportViewController*>(tabs->tabViewItems()[1].viewController);
    }
    // Opened as the application opens a file, and on screen.
    static DocumentWindow openShown(const QString& path)
    {
        DocumentWindow opened(open(path));
        if (!opened.window || !QTest::qWaitForWindowExposed(opened.window))
            opened.playerView = nullptr;
        return opened;
    }
    bool isComplete() const { return playerView && exportView; }

    std::shared_ptr<AudioPlayer> player() const { return playerView->audioPlayer(); }
    template <typename T = QAbstractButton>
    T* player(const char* name) const
    {
        return playerView->view()->findChild<T*>(QLatin1String(name));
    }
    template <typename T = QPushButton>
    T* exporting(const char* name) const
    {
        exportView->loadViewIfNeeded();
        return exportView->view()->findChild<T*>(QLatin1String(name));
    }
    TimeSlider* slider() const { return playerView->timeSlider(); }
    QString elapsed() const { return playerView->timeElapsedLabel()->text(); }
    bool showsExportTab() const { return tabs->selectedTabViewItemIndex() == 1; }
    QString exportStatus() const { return exporting<QLabel>("statusLabel")->text(); }
    QString libraryNote() const
    {
        const auto* label = exporting<QLabel>("libraryLabel");
        return label->isVisible() ? label->text() : QString();
    }
    QMessageBox* sheet() const
    {
        for (QMessageBox* box : window->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
        return nullptr;
    }

    // The format chooser, once the Export… button has presented it.
    ExportPopupViewController* chooser() const
    {
        const auto& presented = playerView->presentedViewControllers();
        return presented.isEmpty() ? nullptr : qobject_cast<ExportPopupViewController*>(presented.first());
    }
    // Clicks Export…, picks the format with the keyboard (0 AAC, 1 Apple
    // Lossless) and clicks the chooser's Export. False when no chooser came.
    bool exportThroughTheChooser(int format) const
    {
        QTest::mouseClick(player("exportButton"), Qt::LeftButton);
        ExportPopupViewController* shown = chooser();
        if (!shown)
            return false;
        auto* formats = shown->view()->findChild<QComboBox*>(QStringLiteral("exportFormatPopup"));
        formats->setFocus();
        QTest::keyClick(formats, format == 0 ? Qt::Key_Home : Qt::Key_End);
        QTest::mouseClick(shown->view()->findChild<QPushButton*>(QStringLiteral("exportButton")), Qt::LeftButton);
        return true;
    }
    // Quit from the window's menu bar, as the user does: the menu opened with
    // a click, its item clicked. False when the menu or the item is missing.
    bool chooseQuit() const
    {
        QMenuBar* bar = window->menuBar();
        QAction* application = bar ? bar->actions().value(0) : nullptr;
        if (!application || !application->menu())
            return false;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(application).center());
        QMenu* menu = application->menu();
        if (!spinUntil([menu] { return menu->isVisible(); }))
            return false;
        for (QAction* item : menu->actions())
            if (item->text() == QLatin1String("Quit")) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
                return true;
            }
        return false;
    }
    bool waitForExportEnd(int timeoutMs = 120000) const
    {
        QPushButton* button = exporting("actionButton");
        return spinUntil([button] { return button->text() == QLatin1String("Done"); }, timeoutMs);
    }
};

} // namespace lyre::test
