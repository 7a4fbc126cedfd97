// The state files (open windows, recent documents) are written whole or not
// at all: a disk that fills up, or refuses to grow a file past a size, keeps
// the last file as it was, and no half-written file is left beside it.

#include "FileSizeLimit.h"
#include "WidgetTestMain.h"
#include "ui/StateFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <sys/mount.h>

using namespace lyre;

namespace {

// Drives writeFileAtomically into failures and checks afterwards that the old file is intact and
// that no other file was left in its folder. A failing read returns a marker instead of empty
// bytes, so it cannot pass for a file that was written empty. One test caps file size with
// test::FileSizeLimit inside a block. Another mounts a 16 KiB tmpfs over a temporary folder and
// fills it; where the mount fails, usually for lack of privilege, that test is skipped with the
// system's reason.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A tmpfs of 16 KiB mounted over the folder for as long as it lives.
class SmallTmpfs {
public:
    explicit SmallTmpfs(const QString& path) : path_(QFile::encodeName(path))
    {
        // The errno is kept for problem(), which the test reads only when the mount failed.
        mounted_ = ::mount("tmpfs", path_.constData(), "tmpfs", 0, "size=16k") == 0;
        error_ = errno;
    }
    ~SmallTmpfs()
    {
        // Only a mount made here is undone; the detach happens even if files on it are still open.
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
    }
    // Copying is blocked, so only one object owns the mount and unmounts it.
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool isMounted() const { return mounted_; }
    QString problem() const { return QString::fromLocal8Bit(std::strerror(error_)); }

private:
    QByteArray path_;
    bool mounted_ = false;
    int error_ = 0;
};

} // namespace

class StateFileTest : public QObject {
    Q_OBJECT

private slots:
    void aWrittenFileHoldsExactlyTheBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("state/windows.json");
        QVERIFY(writeFileAtomically(path, "first"));
        QVERIFY(writeFileAtomically(path, "second, longer"));
        QCOMPARE(contentsOf(path), QByteArray("second, longer"));
        // The folder holds only the target file, so no temporary file from either write is left
        // behind.
        QCOMPARE(QDir(dir.filePath("state")).entryList(QDir::Files), QStringList{"windows.json"});
    }

    void aWriteThatFailsKeepsTheLastFile_data()
    {
        QTest::addColumn<qint64>("limit"); // the size past which the disk refuses to grow a file
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("existing");
        // A limit of 0 refuses every byte, and 5000 or 100 cuts a write off partway through; the
        // third row checks that no file appears where none was before.
        QTest::newRow("nothing can be written") << qint64(0) << qsizetype(64 * 1024) << true;
        QTest::newRow("part of it is written") << qint64(5000) << qsizetype(64 * 1024) << true;
        QTest::newRow("part of it, and no file before") << qint64(5000) << qsizetype(64 * 1024) << false;
        QTest::newRow("a small file, none of it written") << qint64(0) << qsizetype(300) << true;
        QTest::newRow("a small file, part of it written") << qint64(100) << qsizetype(300) << true;
    }
    void aWriteThatFailsKeepsTheLastFile()
    {
        QFETCH(qint64, limit);
        QFETCH(qsizetype, size);
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString path = dir.filePath("windows.json");
        const QByteArray old = "{\"windows\": []}\n";
        if (existing)
            QVERIFY(writeFileAtomically(path, old));
        const QByteArray large(size, 'x');
        bool written = false;
        {
            // The limit lasts only for this block, so the checks below run with normal file sizes.
            test::FileSizeLimit full{rlim_t(limit)};
            QVERIFY(full.isSet());
            written = writeFileAtomically(path, large);
        }
        QVERIFY(!written);
        QCOMPARE(QFileInfo::exists(path), existing);
        if (existing)
            QCOMPARE(contentsOf(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), existing ? QStringList{"windows.json"} : QStringList{});
    }

    void aFullDiskKeepsTheLastFile()
    {
        QTemporaryDir dir;
        SmallTmpfs disk(dir.path());
        if (!disk.isMounted())
            QSKIP(qPrintable("a small tmpfs cannot be mounted here (" + disk.problem() + ")"));
        const QString path = dir.filePath("recent-documents.json");
        const QByteArray old = "[\"/music/a.flac\"]\n";
        QVERIFY(writeFileAtomically(path, old));
        {
            QFile filler(dir.filePath("filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            // Each 4096-byte write goes straight to the file because it is unbuffered, and the
            // loop ends at the first write that stores nothing, which means the tmpfs is full.
            while (filler.write(QByteArray(4096, 'f')) > 0) {
            }
        }
        QVERIFY(!writeFileAtomically(path, "[\"/music/a.flac\", \"/music/b.flac\"]\n"));
        QCOMPARE(contentsOf(path), old);
        // The names are listed in sorted order, and no temporary file sits beside the two.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"filler", "recent-documents.json"}));
        // Once there is room again, it is written.
        QVERIFY(QFile::remove(dir.filePath("filler")));
        // Removing the filler frees the space, and the same path can then be written in full.
        QVERIFY(writeFileAtomically(path, "[]\n"));
        QCOMPARE(contentsOf(path), QByteArray("[]\n"));
    }
};

LYRE_WIDGET_TEST_MAIN(StateFileTest)
#include "StateFileTest.moc"
