#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace testing_support {

// An HTTP server on 127.0.0.1 that answers every request with one fixed
// response, for tests of code that fetches over HTTP without leaving the
// machine.
class LoopbackHttpServer : public QObject {
public:
    // What the server does once it has written its response.
    enum class After { close, hold };

    // A complete response with this status, reason and body.
    LoopbackHttpServer(int status, QByteArray reason, QByteArray body)
        : LoopbackHttpServer("HTTP/1.1 " + QByteArray::number(status) + " " + reason +
                                 "\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
                                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
                             After::close) {}

    // These bytes as they are, then the connection closed, or held open with
    // nothing more sent (a server that stalls).
    LoopbackHttpServer(QByteArray response, After after) : response_(std::move(response)), after_(after) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Like a server that said "Connection: close": nothing
                    // more is read from a connection once it has answered.
                    if (socket->property("answered").toBool()) {
                        socket->readAll();
                        return;
                    }
                    QByteArray& request = pending_[socket];
                    request += socket->readAll();
                    if (!request.contains("\r\n\r\n")) return;
                    request_ = request;
                    request.clear();
                    ++requests_;
                    socket->write(response_);
                    socket->setProperty("answered", true);
                    if (after_ == After::close) socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    pending_.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }

    bool listening() const { return server_.isListening(); }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    int requests() const { return requests_; }
    // The last request received whole.
    const QByteArray& request() const { return request_; }

private:
    QByteArray response_;
    After after_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QByteArray request_;
    int requests_ = 0;
    // Last, so it goes first: its connections, closing as it goes, still
    // find the members above.
    QTcpServer server_;
};

}  // namespace testing_support
