#pragma once
// The software updater: it reads the appcast (Appcast.h) from the bundle's
// "UpdateFeedURL" and tells the user when a release newer than the bundle's
// "CFBundleShortVersionString" exists, offering its download page in the
// browser. It never downloads or runs anything itself.
//
// A check happens on request (checkForUpdates) or on schedule. Its three
// settings live in the user defaults: while automaticallyChecksKey holds
// true, a check is due once the date under lastCheckDateKey is older than
// checkIntervalKey seconds, or when there is no such date (or it lies in the
// future), and never sooner than launchDelay after the updater was made, so
// that launching stays quick. The date is written after every check that
// ran to its end, whatever it found, and a change of either of the other two
// settings re-arms the schedule at once. A requested check reports every
// outcome; a scheduled one speaks only to offer a newer release, and fails
// silently.
//
// Threads: the main thread. The settings may be written on any thread: the
// re-arming they cause runs on the main thread.

#include "Appcast.h"
#include "UpdatePresenter.h"
#include "core/UserDefaults.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace lyre {

struct FeedFetchResult;

class Updater : public QObject {
    Q_OBJECT
public:
    static const char* const automaticallyChecksKey; // "automaticallyChecksForUpdates", Boolean
    static const char* const checkIntervalKey;       // "updateCheckInterval", seconds as an integer
    static const char* const lastCheckDateKey;       // "lastUpdateCheckDate", a QDateTime in UTC

    // The interval is held to the range the Preferences offer, an hour to a
    // month, whatever the settings file says (CheckInterval.h).

    struct Environment {
        UserDefaults* defaults = nullptr; // the standard store when null
        QUrl feedUrl;
        QString currentVersion;
        QString applicationName;
        std::shared_ptr<UpdatePresenter> presenter;   // message boxes when null
        std::function<bool(const QUrl&)> openUrl;      // QDesktopServices::openUrl when empty
        std::function<QDateTime()> now;                // the system clock when empty
        int timeoutMs = 0;                             // http::defaultTimeoutMs when 0
        std::chrono::seconds launchDelay{60};          // no scheduled check before this has passed
    };

    // Made on first use from the main bundle and the standard store, and
    // armed then; it lives as long as the application object.
    static Updater& shared();

    explicit Updater(Environment environment, QObject* parent = nullptr);
    ~Updater() override;

    // A user-requested check: its outcome is always shown. While a scheduled
    // check runs, that check's outcome is shown instead of starting another.
    void checkForUpdates();

    bool isChecking() const { return static_cast<bool>(reply_); }
    // When the next scheduled check is due; nothing while automatic checks are off.
    std::optional<QDateTime> nextScheduledCheck() const;
    // The date of the last check that ran to its end; invalid when there is none.
    QDateTime lastUpdateCheckDate() const;
    const QUrl& feedUrl() const { return env_.feedUrl; }

signals:
    // After every check that ran to its end, once its outcome has been handed to the presenter.
    void checkFinished();

private:
    QDateTime now() const;
    qint64 checkInterval() const;
    void rearm();
    void timerFired();
    void startCheck(bool requested);
    void finishCheck(const FeedFetchResult& result);
    void present(const FeedFetchResult& result);
    QString failureMessage(const FeedFetchResult& result) const;

    Environment env_;
    UserDefaults& defaults_;
    std::unique_ptr<QNetworkAccessManager> network_; // made at the first check
    QDateTime notBefore_; // the end of the launch delay
    QTimer timer_;
    QPointer<QNetworkReply> reply_;
    bool requested_ = false; // the running check's outcome is shown whatever it is
    std::vector<UserDefaults::Handle> observers_;
};

} // namespace lyre
