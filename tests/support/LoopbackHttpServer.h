#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the tests of the updater and the
// feedback reporter. Each path answers as its route says: a status with a
// body, a redirect, an endless body, silence, or a connection closed at
// once. Every request it reads is kept, body included. An answer of a
// declared length keeps alive a connection that the client asked to keep.
//
// Threads: the thread that made it (the test's main thread); it serves
// while that thread's event loop runs.

#include <QByteArray>
#include <QMap>
#include <QTcpServer>
#include <QUrl>
#include <map>
#include <vector>

class QTcpSocket;

namespace lyre::test {

class LoopbackHttpServer {
public:
    struct Route {
        enum class Kind {
            Answer,       // status, headers and body
            EndlessBody,  // 200 without a length, sending until the client goes
            Silent,       // reads the request and never answers
            CloseAtOnce,  // closes the connection once the request is read
        };
        Kind kind = Kind::Answer;
        int status = 200;
        QByteArray body;
        QByteArray location;          // a Location header when not empty
        bool declareLength = true;    // a Content-Length header for an Answer

        static Route answer(int status, QByteArray body, bool declareLength = true)
        {
            Route route;
            route.status = status;
            route.body = std::move(body);
            route.declareLength = declareLength;
            return route;
        }
        static Route redirect(int status, QByteArray location)
        {
            Route route = answer(status, {});
            route.location = std::move(location);
            return route;
        }
        static Route of(Kind kind)
        {
            Route route;
            route.kind = kind;
            return route;
        }
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    // Unknown paths answer 404.
    void route(const QByteArray& path, Route route);
    void answer(const QByteArray& path, int status, QByteArray body) { route(path, Route::answer(status, std::move(body))); }

    QUrl url(const QByteArray& path) const;
    const std::vector<Request>& requests() const { return requests_; }

    // A loopback port, and an address on it, on which nothing listens, for
    // as long as this process lives: connections to it are refused, and no
    // test running beside can listen there meanwhile.
    static quint16 refusingPort();
    static QUrl refusingUrl();

private:
    struct Connection {
        QByteArray received;
    };

    void accept();
    void read(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Request& request);
    void keepSending(QTcpSocket* socket);

    QTcpServer server_;
    std::map<QByteArray, Route> routes_;
    std::map<QTcpSocket*, Connection> connections_;
    std::vector<Request> requests_;
};

} // namespace lyre::test
