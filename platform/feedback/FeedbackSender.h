#pragma once
// Posts a report's JSON to the feedback address. The user's words travel
// only to an address that http::isSafeToSend accepts: anything else is
// refused without sending. A redirect is not followed (a failure with its
// 3xx status), so they never travel further than that address.
//
// Threads: the thread of the access manager (the main thread); done is
// called once, queued on the context object, never once it has gone.

#include "network/HttpTransfer.h"

#include <QByteArray>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace lyre {

struct FeedbackSendResult {
    std::optional<http::Failure> failure;
    bool unsafeAddress = false; // the address was refused
    bool succeeded() const { return !failure && !unsafeAddress; }
};

// The reply, or null when the address was refused; it belongs to the manager.
QNetworkReply* sendFeedbackReport(QNetworkAccessManager& manager, const QUrl& url, const QByteArray& json,
                                  int timeoutMs, QObject* context, std::function<void(FeedbackSendResult)> done);

} // namespace lyre
