#pragma once
// Window restoration: the restorable windows of the open documents (each
// with its document's file, its frame and what its delegate encodes) are
// saved in one archive in the state folder while they are open and at quit,
// and brought back at the next launch.
//
// The archive is JSON, written whole to a temporary file and renamed over
// the last one, so a crash never leaves half of it. Reading is forgiving: a
// malformed archive is ignored as a whole, a window whose file has gone is
// skipped without a message, and each restored window gets only what its
// entry holds.
//
// Threads: main thread only.

#include <QObject>
#include <QString>
#include <QTimer>

namespace lyre {

class WindowRestoration : public QObject {
    Q_OBJECT
public:
    // $XDG_STATE_HOME/<bundle name>/windows.json
    static QString defaultArchivePath();

    explicit WindowRestoration(QString archivePath = defaultArchivePath(), QObject* parent = nullptr);

    const QString& archivePath() const { return archivePath_; }

    // Reopens the saved windows' documents, gives each window its frame,
    // lets its delegate decode its state, then shows it. Answers how many
    // windows came back.
    int restoreWindows();

    // Writes the archive now; false when it could not be written.
    bool saveWindows();
    // Saves at the next quiet moment (after a second without further changes).
    void scheduleSave();

    // From now on, saves when documents open and close, when their windows
    // move, when the application loses the focus, and every half minute.
    void startSaving();
    // No save happens after this (the windows closing at quit must not empty the archive).
    void stopSaving();

private:
    void watchWindows();
    QByteArray encodeWindows() const;

    QString archivePath_;
    QByteArray lastWritten_;
    bool saving_ = false;
    QTimer debounce_;
    QTimer periodic_;
};

} // namespace lyre
