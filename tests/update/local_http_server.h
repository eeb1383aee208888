// A small HTTP/1.1 server on the loopback interface, inside the test process: it answers GET
// requests from a table of paths (decoded), each with a body, a status, and whether it
// announces its length. Every connection closes after its answer. Enough for the update
// tests' manifests and installers; nothing here is meant for anything else.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace z472::test {

struct HttpFile {
    QByteArray body;
    int status = 200;
    bool announceLength = true;
    // A length announced in place of the body's (a server that says less or more).
    qint64 announcedLength = -1;
};

class LocalHttpServer : public QObject {
public:
    LocalHttpServer() {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void Put(const QString& path, HttpFile file) { files_[path] = std::move(file); }
    void Remove(const QString& path) { files_.remove(path); }
    int Requests(const QString& path) const { return requests_.value(path); }

private:
    void Serve(QTcpSocket* socket) {
        QByteArray& pending = buffers_[socket];
        pending += socket->readAll();
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> first = pending.left(pending.indexOf("\r\n")).split(' ');
        buffers_.remove(socket);
        const QString path = first.size() >= 2 ? QUrl::fromPercentEncoding(first[1]) : QString();
        ++requests_[path];
        QByteArray answer;
        if (!files_.contains(path)) {
            answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            const HttpFile& f = files_[path];
            answer = "HTTP/1.1 " + QByteArray::number(f.status) + " X\r\nConnection: close\r\n";
            if (f.announceLength)
                answer +=
                    "Content-Length: " +
                    QByteArray::number(f.announcedLength >= 0 ? f.announcedLength : f.body.size()) +
                    "\r\n";
            answer += "\r\n" + f.body;
        }
        socket->write(answer);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QString, HttpFile> files_;
    QMap<QString, int> requests_;
    QMap<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace z472::test
