#pragma once
// A music library of its own for each test: the library folder, the home
// folder (and so the media folder) in a temporary folder, and a workspace
// that records what the library would show on the desktop.

#include "EventLoop.h"
#include "core/FileManager.h"
#include "core/MainQueue.h"
#include "library/LibraryWorkspace.h"
#include "library/MusicLibrary.h"
#include "library/ScriptingApplication.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace lyre::test {

class RecordingWorkspace final : public LibraryWorkspace {
public:
    struct Event {
        QString what; // "activate" or "reveal"
        qint64 databaseID = 0;
        QString path;
        bool onMainThread = false;
    };

    void activate() override { record({QStringLiteral("activate"), 0, {}, MainQueue::isMainThread()}); }
    void revealTrack(qint64 id, const QString& path) override
    {
        record({QStringLiteral("reveal"), id, path, MainQueue::isMainThread()});
    }
    std::vector<Event> events() const
    {
        std::scoped_lock lock(mutex_);
        return events_;
    }

private:
    void record(Event event)
    {
        std::scoped_lock lock(mutex_);
        events_.push_back(std::move(event));
    }
    mutable std::mutex mutex_;
    std::vector<Event> events_; // guarded by mutex_
};

class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        savedHome_ = UserDatabase::homeDirectory();
        UserDatabase::setHomeDirectoryForTesting(root_.filePath(QStringLiteral("home")));
        MusicLibrary::setLocationForTesting(libraryFolder());
        LibraryWorkspace::setShared(workspace_);
    }
    void TearDown() override
    {
        LibraryWorkspace::setShared(nullptr);
        MusicLibrary::setLocationForTesting({});
        UserDatabase::setHomeDirectoryForTesting(savedHome_);
    }

    // Starts again with no library and a workspace that has seen nothing.
    void resetLibrary()
    {
        library_.reset();
        QDir(libraryFolder()).removeRecursively();
        QFile::remove(libraryFolder()); // a file standing where the folder goes
        workspace_ = std::make_shared<RecordingWorkspace>();
        LibraryWorkspace::setShared(workspace_);
    }

    QString libraryFolder() const { return root_.filePath(QStringLiteral("Library")); }
    QString path(const QString& relative) const { return root_.filePath(relative); }

    // The test's own connection to the library, made (with the library) on first use.
    MusicLibrary& library()
    {
        if (!library_)
            library_ = MusicLibrary::open(libraryFolder());
        return *library_;
    }

    // Writes a file (and its folders) under the temporary root; answers its path.
    QString writeFile(const QString& relative, const QByteArray& contents)
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(contents);
        return file;
    }
    static QByteArray contents(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Changes the library's index behind its back, as a damaged or foreign library would be.
    void alter(const char* sql, const QVariantList& values = {})
    {
        auto db = sqlite::Database::open(library().databasePath());
        db.execute("PRAGMA foreign_keys = ON");
        db.prepare(sql).bind(values).run();
    }

    // Waits until every application object made since `made` is gone: the
    // library has been left by whatever asked it.
    static bool waitUntilLibraryIsLeft(std::uint64_t made)
    {
        return spinUntil([made] {
            return ScriptingApplication::connectionsMade() > made && ScriptingApplication::connectionsOpen() == 0;
        });
    }

    QTemporaryDir root_;
    QString savedHome_;
    std::shared_ptr<RecordingWorkspace> workspace_ = std::make_shared<RecordingWorkspace>();
    std::unique_ptr<MusicLibrary> library_;
};

} // namespace lyre::test
