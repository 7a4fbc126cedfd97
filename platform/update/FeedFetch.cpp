/*
 * Downloads a feed while capping its size. Three reply handlers share one Fetch and refuse the
 * body once the declared length or the bytes read exceed maximumFeedSize. On finish they deliver
 * the result once, queued on context.
 */
#include "FeedFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

namespace lyre {

namespace {

// Small enough that Qt never holds much more than the limit in memory.
constexpr qint64 readBufferSize = 64 * 1024;

struct Fetch {
    FeedFetchResult result;
    bool finished = false;
    std::function<void(FeedFetchResult)> done;
};

void refuseIfTooLarge(QNetworkReply* reply, Fetch& fetch)
{
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    // A declared Content-Length over the limit refuses before any body arrives; otherwise the body
    // read so far decides.
    const bool declaredTooLarge = declared.isValid() && declared.toLongLong() > maximumFeedSize;
    if (!declaredTooLarge && fetch.result.body.size() <= maximumFeedSize)
        return;
    fetch.result.tooLarge = true;
    fetch.result.body.clear();
    // After the abort, finished still runs, but it keeps the cleared body and the tooLarge flag.
    reply->abort();
}

} // namespace

QNetworkReply* fetchFeed(QNetworkAccessManager& manager, const QUrl& url, int timeoutMs, QObject* context,
                         std::function<void(FeedFetchResult)> done)
{
    QNetworkReply* reply = manager.get(http::request(url, timeoutMs));
    reply->setReadBufferSize(readBufferSize);
    auto fetch = std::make_shared<Fetch>();
    fetch->done = std::move(done);

    // With context as receiver, the handlers stop when context is destroyed, and done is then
    // never called.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context, [reply, fetch] {
        if (!fetch->result.tooLarge)
            refuseIfTooLarge(reply, *fetch);
    });
    // Each read takes at most the room left plus one byte: with 10 bytes of room, at most 11 are
    // read.
    QObject::connect(reply, &QNetworkReply::readyRead, context, [reply, fetch] {
        if (fetch->result.tooLarge)
            return;
        // Never more than the limit and one byte: that byte is enough to refuse.
        fetch->result.body += reply->read(maximumFeedSize + 1 - fetch->result.body.size());
        refuseIfTooLarge(reply, *fetch);
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, context, fetch] {
        if (fetch->finished)
            return;
        fetch->finished = true;
        if (!fetch->result.tooLarge) {
            if (reply->isOpen()) // not after a timeout
                fetch->result.body += reply->read(maximumFeedSize + 1 - fetch->result.body.size());
            fetch->result.failure = http::failureOf(*reply);
            // A failed fetch reports its failure rather than its size.
            if (!fetch->result.failure && fetch->result.body.size() > maximumFeedSize) {
                fetch->result.tooLarge = true;
                fetch->result.body.clear();
            }
        }
        reply->deleteLater();
        // Queued so that done runs after this handler has returned, outside the reply's signal.
        QMetaObject::invokeMethod(context, [fetch] { fetch->done(std::move(fetch->result)); },
                                  Qt::QueuedConnection);
    });
    return reply;
}

} // namespace lyre
