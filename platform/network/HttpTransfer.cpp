/*
 * Builds the HTTP requests of the application and judges their replies. request() stamps a URL
 * with a user agent made from the main bundle's name and version, the caller's transfer timeout,
 * the redirect cap and a policy that refuses redirects to a less safe scheme. failureOf() sorts a
 * finished reply into one Failure kind by its Qt error and its HTTP status. The two predicates
 * test a URL by scheme, host and, for plain http, whether the host is this machine.
 */
#include "HttpTransfer.h"

#include "core/Bundle.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace lyre::http {

namespace {

// The name alone when the bundle has no short version, otherwise "name/version"; when the bundle
// has no name, a fixed default name stands in.
QByteArray userAgent()
{
    const QVariantMap& info = Bundle::main().infoDictionary();
    const QString name = info.value(QStringLiteral("CFBundleName"), QStringLiteral("Lyre")).toString();
    const QString version = info.value(QStringLiteral("CFBundleShortVersionString")).toString();
    return (version.isEmpty() ? name : name + QLatin1Char('/') + version).toUtf8();
}

} // namespace

QNetworkRequest request(const QUrl& url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setTransferTimeout(timeoutMs);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

std::optional<Failure> failureOf(const QNetworkReply& reply)
{
    const QVariant statusAttribute = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply that never got an HTTP answer, such as a refused connection, has no status attribute
    // and so reads as status 0.
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    switch (reply.error()) {
    case QNetworkReply::NoError:
        // Qt may report NoError for a status it does not count as an error, so anything outside
        // 200–299 still fails; a 304, for example, returns ServerError with status 304.
        if (status >= 200 && status < 300)
            return std::nullopt;
        // A redirect that was not followed, or a status Qt does not count as an error.
        return Failure{Failure::Kind::ServerError, status, {}};
    case QNetworkReply::TooManyRedirectsError:
        return Failure{Failure::Kind::TooManyRedirects, status, {}};
    case QNetworkReply::InsecureRedirectError:
        return Failure{Failure::Kind::InsecureRedirect, status, {}};
    case QNetworkReply::TimeoutError:
    // Both end up as Timeout with status 0, which is why an abort by the caller is
    // indistinguishable from a stalled transfer.
    case QNetworkReply::OperationCanceledError:
        return Failure{Failure::Kind::Timeout, 0, {}};
    default:
        // A reply with an error and a status of 400 or more, e.g. a 404, becomes ServerError 404;
        // an error with a lower or missing status keeps Qt's error text as detail.
        if (status >= 400)
            return Failure{Failure::Kind::ServerError, status, {}};
        return Failure{Failure::Kind::Network, status, reply.errorString()};
    }
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool isSafeToSend(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace lyre::http
