#pragma once

#include <QByteArray>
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
    LoopbackHttpServer(int status, QByteArray reason, QByteArray body) {
        server_.listen(QHostAddress::LocalHost, 0);
        response_ = "HTTP/1.1 " + QByteArray::number(status) + " " + reason +
                    "\r\nContent-Type: application/rss+xml\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body;
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n")) return;
                    ++requests_;
                    socket->write(response_);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool listening() const { return server_.isListening(); }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    int requests() const { return requests_; }
    const QByteArray& request() const { return request_; }

private:
    QTcpServer server_;
    QByteArray response_;
    QByteArray request_;
    int requests_ = 0;
};

}  // namespace testing_support
