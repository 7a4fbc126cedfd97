#include "FeedbackSender.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = manager.post(request, json);
    auto refused = std::make_shared<bool>(false);

    QObject::connect(reply, &QNetworkReply::redirected, context, [reply, refused](const QUrl& target) {
        if (http::isSafeToSend(reply->url().resolved(target))) {
            emit reply->redirectAllowed();
            return;
        }
        *refused = true;
        reply->abort();
    });
    // The server's answer is not read; it is dropped as it comes so that it never piles up.
    QObject::connect(reply, &QNetworkReply::readyRead, context, [reply] { reply->readAll(); });
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, refused, finish] {
        reply->deleteLater();
        if (*refused)
            finish({std::nullopt, true});
        else
            finish({http::failureOf(*reply), false});
    });
    return reply;
}

} // namespace lyre
