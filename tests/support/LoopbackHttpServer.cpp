/*
 * Serves HTTP on the loopback interface, one request at a time per connection, from a table of
 * routes that tests fill in. Each accepted socket gets an empty receive buffer in connections_;
 * read appends incoming bytes, cuts every complete request out of the buffer, records it in
 * requests_ and hands it to respond. respond looks the path up, falling back to a 404, and either
 * stays silent, aborts, streams an endless body paced by bytesWritten through keepSending, or
 * writes a whole answer and closes unless the client asked to keep the connection. Disconnection
 * erases the socket's buffer and schedules the socket for deletion.
 */
#include "LoopbackHttpServer.h"

#include <QTcpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lyre::test {

namespace {

// Size of each endless-body write; keepSending adds one only while at most this much is still
// unsent, so the pending data never exceeds twice it.
constexpr qsizetype endlessChunk = 64 * 1024;

// Unlisted codes get the word "Status": a 418 route yields "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// The first request in the buffer once all of it has arrived, and its length.
std::optional<std::pair<LoopbackHttpServer::Request, qsizetype>> parseRequest(const QByteArray& data)
{
    // For "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nab" the header ends, but only 2 of 3 body
    // bytes are there, so it returns nothing and the caller waits for more; with "abc" it consumes
    // headerEnd + 4 + 3 bytes.
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    // Lines are split on '\n' alone; trimming removes the '\r' each keeps.
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    LoopbackHttpServer::Request request;
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a name before the colon are skipped; a repeated header keeps its last
        // value.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing or non-numeric length counts as 0, so such a request has no body.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (data.size() - headerEnd - 4 < length)
        return std::nullopt;
    request.body = data.mid(headerEnd + 4, length);
    return std::pair{request, headerEnd + 4 + length};
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    server_.listen(QHostAddress::LocalHost);
    // The connection lives only as long as server_, its context object.
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // server_ is declared first, so it is destroyed after connections_; the sockets it owns may
    // still emit disconnected while it goes, and their handlers would erase from a map already
    // gone.
    for (auto& [socket, connection] : connections_)
        socket->disconnect(&server_);
}

void LoopbackHttpServer::route(const QByteArray& path, Route route)
{
    routes_[path] = std::move(route);
}

QUrl LoopbackHttpServer::url(const QByteArray& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QString::fromLatin1(path)));
}

quint16 LoopbackHttpServer::refusingPort()
{
    // Bound but never listening: a connection is refused, and, without
    // SO_REUSEADDR, no other socket may bind the port. A port only probed and
    // let go is free for whichever process on the machine binds next.
    struct HeldPort {
        int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        quint16 port = 0;
        HeldPort()
        {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            auto* name = reinterpret_cast<sockaddr*>(&address);
            if (socket < 0 || ::bind(socket, name, length) != 0 || ::getsockname(socket, name, &length) != 0)
                qFatal("no loopback port could be held: %s", strerror(errno));
            port = ntohs(address.sin_port);
        }
        ~HeldPort() { ::close(socket); }
    };
    // Function-local static: the port is bound on the first call and every later call returns it
    // until the process exits.
    static const HeldPort held;
    return held.port;
}

QUrl LoopbackHttpServer::refusingUrl()
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(refusingPort()));
}

void LoopbackHttpServer::accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Creates the socket's empty buffer, so read and respond always find an entry.
        connections_[socket];
        QObject::connect(socket, &QTcpSocket::readyRead, &server_, [this, socket] { read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, &server_, [this, socket] {
            connections_.erase(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::read(QTcpSocket* socket)
{
    connections_[socket].received += socket->readAll();
    // One read can hold several pipelined requests. respond may abort or close the socket, whose
    // handler then erases the entry, so the map is checked and the buffer reference taken afresh
    // on each pass.
    while (connections_.count(socket)) {
        QByteArray& received = connections_[socket].received;
        const auto parsed = parseRequest(received);
        if (!parsed)
            return;
        received.remove(0, parsed->second);
        requests_.push_back(parsed->first);
        respond(socket, parsed->first);
    }
}

void LoopbackHttpServer::respond(QTcpSocket* socket, const Request& request)
{
    const auto found = routes_.find(request.path);
    // A copy, so the answer does not depend on the table while it is written.
    const Route route = found != routes_.end() ? found->second : Route::answer(404, "not found");
    switch (route.kind) {
    case Route::Kind::Silent:
        return;
    case Route::Kind::CloseAtOnce:
        socket->abort();
        return;
    case Route::Kind::EndlessBody:
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nConnection: close\r\n\r\n");
        // With no length and Connection: close the body only ends when the client disconnects;
        // each flush triggers the next chunk.
        QObject::connect(socket, &QTcpSocket::bytesWritten, &server_, [this, socket] { keepSending(socket); });
        keepSending(socket);
        return;
    case Route::Kind::Answer:
        break;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reasonPhrase(route.status) + "\r\n";
    // A connection the client keeps alive stays open for its next request, as
    // real servers do: Qt sends a redirect's request on it.
    const bool keepAlive = route.declareLength && request.headers.value("connection").toLower() == "keep-alive";
    head += "Content-Type: application/rss+xml\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    if (!route.location.isEmpty())
        head += "Location: " + route.location + "\r\n";
    if (route.declareLength)
        head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    socket->write(head + "\r\n" + route.body);
    // disconnectFromHost first writes out what is still pending, so the answer is not cut off.
    if (!keepAlive)
        socket->disconnectFromHost();
}

void LoopbackHttpServer::keepSending(QTcpSocket* socket)
{
    // Stops once the client has gone, and holds back while more than a chunk waits to be sent.
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > endlessChunk)
        return;
    socket->write(QByteArray(endlessChunk, ' '));
}

} // namespace lyre::test
