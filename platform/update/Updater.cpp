/*
 * Schedules and runs appcast checks. The constructor fills in an empty Environment's gaps and arms
 * a single-shot timer. When the timer fires, timerFired starts a scheduled check if
 * nextScheduledCheck says one is due; checkForUpdates starts a requested one. startCheck hands the
 * fetch to fetchFeed. finishCheck records the check date, re-arms, and then picks what the
 * presenter shows. reply_ is the only sign that a check is running: isChecking reads it, and rearm
 * does nothing while it is set, leaving the re-arming to finishCheck.
 */
#include "Updater.h"

#include "CheckInterval.h"
#include "FeedFetch.h"
#include "core/Bundle.h"
#include "core/MainQueue.h"
#include "core/SharedObjects.h"
#include "core/Strings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <algorithm>
#include <chrono>

namespace lyre {

const char* const Updater::automaticallyChecksKey = "automaticallyChecksForUpdates";
const char* const Updater::checkIntervalKey = "updateCheckInterval";
const char* const Updater::lastCheckDateKey = "lastUpdateCheckDate";

namespace {

// The timer is re-armed at least this often, so that an interval longer than
// a QTimer can wait (a month) and a machine that slept are both caught up.
constexpr qint64 longestWaitMs = 3600 * 1000;

} // namespace

Updater& Updater::shared()
{
    // The QPointer goes null if the updater is deleted, so a later call makes a fresh one instead
    // of returning a dangling reference.
    static QPointer<Updater> updater;
    if (!updater) {
        const Bundle& bundle = Bundle::main();
        Environment environment;
        environment.feedUrl = QUrl(bundle.objectForInfoDictionaryKey(QStringLiteral("UpdateFeedURL")).toString());
        environment.currentVersion = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString();
        environment.applicationName = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
        updater = new Updater(std::move(environment));
        SharedObjects::keep(updater);
    }
    return *updater;
}

// defaults_ is bound from env_ after the move. This works because members are built in declaration
// order and env_ is declared before defaults_.
Updater::Updater(Environment environment, QObject* parent)
    : QObject(parent)
    , env_(std::move(environment))
    , defaults_(env_.defaults ? *env_.defaults : UserDefaults::standard())
{
    if (env_.applicationName.isEmpty())
        env_.applicationName = QStringLiteral("Lyre");
    if (!env_.presenter)
        env_.presenter = UpdatePresenter::messageBoxes(env_.applicationName);
    if (!env_.openUrl)
        env_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // A negative timeout is treated like zero: both fall back to the default.
    if (env_.timeoutMs <= 0)
        env_.timeoutMs = http::defaultTimeoutMs;

    // With the default 60-second launchDelay, no scheduled check is due before now + 60 s, even
    // when no check date is stored.
    notBefore_ = now().addSecs(env_.launchDelay.count());
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &Updater::timerFired);
    // A setting may be written on any thread, while rearm touches the timer, so from another
    // thread the call is queued to this object's thread.
    for (const char* key : {automaticallyChecksKey, checkIntervalKey}) {
        observers_.push_back(defaults_.addObserver(QString::fromLatin1(key), [this](const QVariant&) {
            if (MainQueue::isMainThread())
                rearm();
            else
                QMetaObject::invokeMethod(this, &Updater::rearm, Qt::QueuedConnection);
        }));
    }
    // With automatic checks off, or with no web address to fetch from, the timer stays stopped.
    rearm();
}

// Observers are removed first, so a setting change can't call rearm on an updater being destroyed.
// The reply is disconnected so that finishCheck cannot run when the access manager, reset last,
// aborts it.
Updater::~Updater()
{
    for (UserDefaults::Handle handle : observers_)
        defaults_.removeObserver(handle);
    // A check still running is dropped with the access manager, and tells nobody.
    if (reply_)
        reply_->disconnect(this);
    network_.reset();
}

void Updater::checkForUpdates()
{
    startCheck(true);
}

QDateTime Updater::now() const
{
    return env_.now ? env_.now() : QDateTime::currentDateTimeUtc();
}

qint64 Updater::checkInterval() const
{
    return checkIntervalFrom(defaults_.objectForKey(QString::fromLatin1(checkIntervalKey)));
}

QDateTime Updater::lastUpdateCheckDate() const
{
    // The store gives back the QDateTime it was given, or its ISO 8601 text once reopened.
    return defaults_.objectForKey(QString::fromLatin1(lastCheckDateKey)).toDateTime();
}

std::optional<QDateTime> Updater::nextScheduledCheck() const
{
    if (!defaults_.boolForKey(QString::fromLatin1(automaticallyChecksKey)) || !http::isWebAddress(env_.feedUrl))
        return std::nullopt;
    // notBefore_ sets a floor on the due time. A last date later than now, from a clock set back,
    // counts as no date, so the check is due at once.
    const QDateTime now = std::max(this->now(), notBefore_);
    const QDateTime last = lastUpdateCheckDate();
    if (!last.isValid() || last > now)
        return now;
    // Example: a last check 2 h ago with a 1 h interval gives now; with a one-day interval it
    // gives last + 1 day.
    return std::max(now, last.addSecs(checkInterval()));
}

void Updater::rearm()
{
    timer_.stop();
    if (isChecking())
        return; // the check re-arms when it ends
    const std::optional<QDateTime> next = nextScheduledCheck();
    if (!next)
        return;
    // A check due in 3 days makes the timer fire after an hour; timerFired finds it not yet due
    // and re-arms. A due time in the past clamps to 0.
    const qint64 waitMs = std::clamp(now().msecsTo(*next), qint64(0), longestWaitMs);
    timer_.start(std::chrono::milliseconds(waitMs));
}

void Updater::timerFired()
{
    // The due time is checked again because a clamped wait can end before the check is due.
    const std::optional<QDateTime> next = nextScheduledCheck();
    if (next && *next <= now())
        startCheck(false);
    else
        rearm();
}

void Updater::startCheck(bool requested)
{
    // A request during a running check only marks that check as requested. A scheduled start never
    // clears an earlier request.
    if (isChecking()) {
        requested_ = requested_ || requested;
        return;
    }
    if (!http::isWebAddress(env_.feedUrl)) {
        if (requested)
            env_.presenter->showFailure(localized("This copy of %1 has no address to look for updates at.")
                                            .arg(env_.applicationName));
        return;
    }
    // The timer stays stopped while the check runs; finishCheck re-arms it.
    timer_.stop();
    requested_ = requested;
    if (!network_)
        network_ = std::make_unique<QNetworkAccessManager>();
    // done is queued, never called inside fetchFeed, so reply_ is set before finishCheck can clear
    // it.
    reply_ = fetchFeed(*network_, env_.feedUrl, env_.timeoutMs, this,
                       [this](FeedFetchResult result) { finishCheck(result); });
}

void Updater::finishCheck(const FeedFetchResult& result)
{
    // reply_ must be cleared before rearm; otherwise rearm would still see a running check and
    // leave the timer stopped.
    reply_.clear();
    const bool requested = std::exchange(requested_, false);
    // The date is written after failures too, so a failing server is tried again after the
    // interval rather than at once.
    defaults_.setValue(now().toUTC(), QString::fromLatin1(lastCheckDateKey));
    rearm();

    if (result.failure || result.tooLarge) {
        if (requested)
            env_.presenter->showFailure(failureMessage(result));
    } else if (const std::optional<Appcast> appcast = Appcast::parse(result.body); !appcast) {
        if (requested)
            env_.presenter->showFailure(localized("The update information from the server could not be read."));
    } else if (const std::optional<AppcastItem> newest = appcast->newerThan(env_.currentVersion)) {
        env_.presenter->offerUpdate(*newest, env_.currentVersion,
                                    [open = env_.openUrl, page = newest->downloadPage] { open(page); });
    } else if (requested) {
        env_.presenter->showUpToDate(env_.currentVersion);
    }
    emit checkFinished();
}

QString Updater::failureMessage(const FeedFetchResult& result) const
{
    // Callers pass only results with tooLarge or failure set, so failure is dereferenced only once
    // tooLarge is known to be false.
    if (result.tooLarge)
        return localized("The update information from the server is larger than 1 MiB, so it was not read.");
    using Kind = http::Failure::Kind;
    switch (result.failure->kind) {
    case Kind::Timeout:
        return localized("The update server did not answer in time. Try again later.");
    case Kind::ServerError:
        return localized("The update server answered with an error (HTTP %1). Try again later.")
            .arg(result.failure->status);
    case Kind::TooManyRedirects:
        return localized("The update server redirected the request too many times.");
    case Kind::InsecureRedirect:
        return localized("The update server redirected the request to an address that is not secure.");
    // A network failure falls through to the general message, which carries the failure's detail.
    case Kind::Network:
        break;
    }
    return localized("%1 couldn't reach the update server (%2). Check your connection to the Internet and try again.")
        .arg(env_.applicationName, result.failure->detail);
}

} // namespace lyre
