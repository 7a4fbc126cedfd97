#pragma once
// One GET of the appcast, held to its limits: a feed larger than
// maximumFeedSize is refused, by its declared length before any of it is
// read or, when it declares none, as soon as more than that has arrived.
//
// Threads: the thread of the access manager (the main thread); done is
// called once, queued on the context object, so never from inside fetchFeed
// or an abort, and never once the context has gone.

#include "network/HttpTransfer.h"

#include <QByteArray>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace lyre {

inline constexpr qint64 maximumFeedSize = 1024 * 1024;

struct FeedFetchResult {
    QByteArray body;
    std::optional<http::Failure> failure;
    bool tooLarge = false;
};

// The reply belongs to the manager; it goes by itself after done has run.
QNetworkReply* fetchFeed(QNetworkAccessManager& manager, const QUrl& url, int timeoutMs, QObject* context,
                         std::function<void(FeedFetchResult)> done);

} // namespace lyre
