// Showing a file in the desktop's file manager, as the export view's reveal
// and the library's do: on a session bus of the test's own (a dbus-daemon
// without service activation), with a file manager of the test's that
// records what it is asked to show, and an xdg-open on PATH that records
// what it is asked to open when no file manager answers.
//
// The bus is started once per process: Qt keeps the first session bus it
// connects to.

#include "ChildProcess.h"
#include "EventLoop.h"
#include "library/LibraryWorkspace.h"
#include "ui/Workspace.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using namespace lyre;

namespace {

// The file manager's interface on the bus; remembers each ShowItems call.
class RecordingFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::vector<QStringList> shown;

public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString&) { shown.push_back(uris); }
};

constexpr auto FileManagerService = "org.freedesktop.FileManager1";
constexpr auto FileManagerPath = "/org/freedesktop/FileManager1";

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeFile(const QString& path, const QByteArray& contents, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return false;
    return !permissions || file.setPermissions(permissions);
}

} // namespace

class FileManagerRevealTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(folder_->isValid());
        const QString config = folder_->filePath(QStringLiteral("bus.conf"));
        ASSERT_TRUE(writeFile(config, QStringLiteral(R"(<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy>
</busconfig>
)").arg(folder_->path()).toUtf8()));
        bus_ = std::make_unique<QProcess>();
        test::endWithThisProcess(*bus_);
        bus_->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus_->waitForStarted()) << "dbus-daemon: " << bus_->errorString().toStdString();
        ASSERT_TRUE(test::spinUntil([] { return bus_->canReadLine(); }));
        address_ = QString::fromUtf8(bus_->readLine().trimmed());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());

        const QString bin = folder_->filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(writeFile(bin + QStringLiteral("/xdg-open"),
                              QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(openedLog()).toUtf8(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));
    }

    static void TearDownTestSuite()
    {
        bus_->terminate();
        bus_->waitForFinished();
        bus_.reset();
        folder_.reset();
    }

    void SetUp() override
    {
        QFile::remove(openedLog());
        ASSERT_TRUE(files_.isValid());
    }

    // What the stand-in xdg-open was asked to open, one argument a line.
    static QString openedLog() { return folder_->filePath(QStringLiteral("opened.txt")); }

    QString existingFile(const QString& relative) const
    {
        const QString path = files_.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(writeFile(path, "audio"));
        return path;
    }

    static std::unique_ptr<QTemporaryDir> folder_;
    static std::unique_ptr<QProcess> bus_;
    static QString address_;
    QTemporaryDir files_;
};

std::unique_ptr<QTemporaryDir> FileManagerRevealTest::folder_;
std::unique_ptr<QProcess> FileManagerRevealTest::bus_;
QString FileManagerRevealTest::address_;

TEST_F(FileManagerRevealTest, TheFileManagerIsAskedToShowTheFileItselfNotItsFolder)
{
    QDBusConnection connection = QDBusConnection::connectToBus(address_, QStringLiteral("file-manager"));
    ASSERT_TRUE(connection.isConnected());
    RecordingFileManager fileManager;
    ASSERT_TRUE(connection.registerObject(QString::fromLatin1(FileManagerPath), &fileManager,
                                          QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(connection.registerService(QString::fromLatin1(FileManagerService)));
    const QString file = existingFile(QStringLiteral("Exports & Mixes/Ça #1.m4a"));

    // As the export view reveals a file it wrote: the file as its own root.
    EXPECT_FALSE(Workspace::shared().selectFile(file + QStringLiteral(".gone"), file + QStringLiteral(".gone")));
    EXPECT_TRUE(Workspace::shared().selectFile(file, file));

    ASSERT_TRUE(test::spinUntil([&] { return !fileManager.shown.empty(); }));
    ASSERT_EQ(fileManager.shown.size(), 1u) << "a name that is no file is not shown";
    EXPECT_EQ(fileManager.shown[0], QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(QUrl(fileManager.shown[0].value(0)).toLocalFile(), file);
    EXPECT_FALSE(QFile::exists(openedLog())) << "the file manager answered: nothing to open";

    connection.unregisterService(QString::fromLatin1(FileManagerService));
    connection.unregisterObject(QString::fromLatin1(FileManagerPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
}

TEST_F(FileManagerRevealTest, WithoutAFileManagerTheFilesFolderIsOpened)
{
    const QString file = existingFile(QStringLiteral("Exports & Mixes/Song.m4a"));

    showFileInFileManager(file);

    ASSERT_TRUE(test::spinUntil([] { return readAll(openedLog()).endsWith(QLatin1Char('\n')); }));
    EXPECT_EQ(readAll(openedLog()), files_.filePath(QStringLiteral("Exports & Mixes")) + QLatin1Char('\n'));
}

#include "FileManagerRevealTest.moc"
