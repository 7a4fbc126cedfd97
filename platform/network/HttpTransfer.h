#pragma once
// The HTTP conventions of the updater and the feedback reporter: every request
// names the application, gives up after a time without progress and follows
// a bounded number of redirects; a finished reply is judged into one failure
// kind, so that each caller words its own message.
//
// Threads: the thread of the QNetworkAccessManager (the main thread).

#include <QString>
#include <QUrl>
#include <optional>

class QNetworkReply;
class QNetworkRequest;

namespace lyre::http {

// A redirect chain longer than this ends the transfer as a loop.
inline constexpr int maximumRedirects = 10;
// Without a byte moving for this long, a transfer gives up.
inline constexpr int defaultTimeoutMs = 30000;

struct Failure {
    enum class Kind {
        Network,          // no connection, or it broke (detail: Qt's text)
        Timeout,          // no progress within the transfer timeout
        ServerError,      // an HTTP status outside 2xx (status)
        TooManyRedirects, // a redirect loop
        InsecureRedirect, // a redirect to a less safe or refused address
    };
    Kind kind;
    int status = 0;
    QString detail;
};

// A request for the URL with the application's user agent, the transfer
// timeout and the redirect limit.
QNetworkRequest request(const QUrl& url, int timeoutMs);

// What went wrong with a finished reply, or nothing when it ended with a 2xx
// status. A reply that the caller aborted itself is judged a timeout, so a
// caller that aborts for a reason of its own must remember that reason.
std::optional<Failure> failureOf(const QNetworkReply& reply);

// An http or https address with a host.
bool isWebAddress(const QUrl& url);

// https anywhere, or http to this machine only (127.0.0.0/8, ::1,
// "localhost"): the addresses a user's words may travel to.
bool isSafeToSend(const QUrl& url);

} // namespace lyre::http
