#pragma once
// A folder that the calling thread cannot write into while the object
// lives: its write bits are cleared, and when the process runs as root (as
// CI does) the thread also gives up the capability that lets root write
// anywhere, so that the bits bind it too. Capabilities belong to threads on
// Linux: only the calling thread is bound, which is where the application
// creates its export files (the main thread).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lyre::test {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : path_(QFile::encodeName(path))
    {
        struct stat st {};
        if (::stat(path_.constData(), &st) != 0)
            return;
        mode_ = st.st_mode & 07777;
        ::chmod(path_.constData(), mode_ & ~mode_t(0222));
        if (::geteuid() == 0)
            droppedOverride_ = setOverride(false);
    }
    ~ReadOnlyFolder()
    {
        if (droppedOverride_)
            setOverride(true);
        if (mode_)
            ::chmod(path_.constData(), mode_);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Whether a file really can't be made in the folder now.
    bool isSet() const
    {
        const QByteArray probe = path_ + "/.write-probe";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return errno == EACCES;
        ::close(fd);
        ::unlink(probe.constData());
        return false;
    }

private:
    // Raises or lowers CAP_DAC_OVERRIDE in the thread's effective set (it
    // stays permitted, so it can be raised again).
    static bool setOverride(bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        const unsigned bit = 1u << CAP_DAC_OVERRIDE;
        data[0].effective = on ? data[0].effective | bit : data[0].effective & ~bit;
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    QByteArray path_;
    mode_t mode_ = 0;
    bool droppedOverride_ = false;
};

} // namespace lyre::test
