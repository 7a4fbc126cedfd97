#include "FeedbackSender.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace lyre {

QNetworkReply* sendFeedbackReport(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& json,
                                  int timeoutMs, QObject* context, std::function<void(FeedbackSendResult)> done)
{
    auto finish = [context, done = std::move(done)](FeedbackSendResult result) {
        QMetaObject::invokeMethod(context, [done, result] { done(result); }, Qt::QueuedConnection);
    };
    if (!http::isSafeToSend(url)) {
        finish({std::nullopt, true});
        return nullptr;
    }
    QNetworkRequest request = http::request(url, timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    // No redirect is followed, so the words reach only the address checked
    // above; a redirect ends the transfer as a failure with its status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = manager.post(request, json);
    // The server's answer is not read; it is dropped as it comes so that it never piles up.
    QObject::connect(reply, &QNetworkReply::readyRead, context, [reply] { reply->readAll(); });
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, finish] {
        reply->deleteLater();
        finish({http::failureOf(*reply), false});
    });
    return reply;
}

} // namespace lyre
