#pragma once
// File URLs, which are all the system handles: a path with the URL
// operations the callers use. Paths are UTF-8 on disk.

#include <QString>
#include <QUrl>

namespace lyre {

class Url {
public:
    Url() = default;
    static Url fileURLWithPath(const QString& path) { return Url(path); }
    static Url fromQUrl(const QUrl& url) { return Url(url.toLocalFile()); }

    bool isEmpty() const { return path_.isEmpty(); }
    const QString& path() const { return path_; }
    QByteArray fileSystemRepresentation() const { return path_.toUtf8(); }
    QUrl toQUrl() const { return QUrl::fromLocalFile(path_); }
    // "file:///home/…", for printing.
    QString absoluteString() const { return toQUrl().toString(QUrl::FullyEncoded); }

    QString lastPathComponent() const;
    // After the last dot of the last component ("live.2015.wav" gives "wav"), or empty.
    QString pathExtension() const;
    Url deletingPathExtension() const;
    Url deletingLastPathComponent() const;
    Url appendingPathComponent(const QString& component) const;
    Url appendingPathExtension(const QString& extension) const;
    // "." and ".." and repeated or trailing slashes removed, from the text
    // alone: symbolic links stay as they are spelt, so that a path through a
    // linked folder (a home folder on another disk) keeps its spelling.
    Url standardized() const;

    friend bool operator==(const Url&, const Url&) = default;

private:
    explicit Url(QString path) : path_(std::move(path)) {}
    QString path_;
};

} // namespace lyre
