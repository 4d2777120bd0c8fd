#include "DescriptionFetcher.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {
const QByteArray headEnd = QByteArrayLiteral("\r\n\r\n");

QUrl urlOf(const QByteArray &location)
{
    return QUrl(QString::fromLatin1(location), QUrl::StrictMode);
}
}

DescriptionFetcher::DescriptionFetcher() = default;

DescriptionFetcher::~DescriptionFetcher()
{
    clear();
}

bool DescriptionFetcher::fetchable(const QByteArray &location, const QHostAddress &address)
{
    const QUrl url = urlOf(location);
    return url.isValid() && url.scheme() == QLatin1String("http") && url.port() > 0
        && QHostAddress(url.host()) == address;
}

QByteArray DescriptionFetcher::request(const QByteArray &location)
{
    const QUrl url = urlOf(location);
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    return "GET " + (path.isEmpty() ? QByteArray("/") : path) + " HTTP/1.1\r\n"
           "Host: " + url.host().toLatin1() + ':' + QByteArray::number(url.port()) + "\r\n"
           "Connection: close\r\n"
           "\r\n";
}

// The status line and the head's fields are read as an HTTP/1.x answer;
// a body of Content-Length bytes, or up to the end of the stream without
// one. A chunked body is none of ours.
DescriptionFetcher::Read DescriptionFetcher::readAnswer(const QByteArray &soFar, bool ended, QByteArray *body)
{
    if (soFar.size() > maxBytes)
        return Read::Failed;
    const qsizetype end = soFar.indexOf(headEnd);
    if (end < 0)
        return ended ? Read::Failed : Read::Incomplete;
    const QList<QByteArray> lines = soFar.left(end).split('\n');
    // The status line begins the answer.
    QByteArray statusLine = lines.first();
    if (statusLine.endsWith('\r'))
        statusLine.chop(1);
    const QList<QByteArray> status = statusLine.split(' ');
    if (status.size() < 2 || !status.at(0).startsWith("HTTP/1.") || status.at(1) != "200")
        return Read::Failed;
    qint64 length = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon <= 0)
            return Read::Failed;
        const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
        const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
        bool isNumber = false;
        if (name == "transfer-encoding")
            return Read::Failed;
        if (name == "content-length") {
            length = value.toLongLong(&isNumber);
            if (!isNumber || length < 0 || length > maxBytes)
                return Read::Failed;
        }
    }
    const QByteArray rest = soFar.mid(end + headEnd.size());
    if (length >= 0 && rest.size() >= length) {
        *body = rest.left(length);
        return Read::Complete;
    }
    if (length < 0 && ended) {
        *body = rest;
        return Read::Complete;
    }
    return ended ? Read::Failed : Read::Incomplete;
}

void DescriptionFetcher::fetch(const QHostAddress &address, const QByteArray &location)
{
    if (!fetchable(location, address))
        return;
    if (waiting.size() >= maxWaiting)
        waiting.removeFirst();
    waiting.append(Fetch{address, location});
    startWaiting();
}

void DescriptionFetcher::clear()
{
    waiting.clear();
    const std::vector<Running> dropped = std::move(running);
    running.clear();
    for (const Running &fetch : dropped) {
        fetch.socket->disconnect(this);
        fetch.socket->abort();
        fetch.socket->deleteLater();
    }
}

void DescriptionFetcher::startWaiting()
{
    while (running.size() < std::size_t(maxFetching) && !waiting.isEmpty()) {
        const Fetch next = waiting.takeFirst();
        auto *socket = new QTcpSocket(this);
        // The instances are on this machine's own links; a proxy has no
        // business between them.
        socket->setProxy(QNetworkProxy::NoProxy);
        running.push_back(Running{socket, next.address, QByteArray()});
        const QByteArray request = DescriptionFetcher::request(next.location);
        connect(socket, &QTcpSocket::connected, socket, [socket, request] { socket->write(request); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket, false); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { read(socket, true); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { read(socket, true); });
        QTimer::singleShot(fetchMs, socket, [this, socket] { finish(socket, QByteArray()); });
        socket->connectToHost(next.address, quint16(urlOf(next.location).port()));
    }
}

std::vector<DescriptionFetcher::Running>::iterator DescriptionFetcher::find(QTcpSocket *socket)
{
    return std::find_if(running.begin(), running.end(), [socket](const Running &r) { return r.socket == socket; });
}

void DescriptionFetcher::read(QTcpSocket *socket, bool ended)
{
    const auto fetch = find(socket);
    if (fetch == running.end())
        return;
    fetch->soFar += socket->read(maxBytes + 1 - fetch->soFar.size());
    QByteArray body;
    const Read state = readAnswer(fetch->soFar, ended, &body);
    if (state == Read::Complete)
        finish(socket, body);
    else if (state == Read::Failed)
        finish(socket, QByteArray());
}

void DescriptionFetcher::finish(QTcpSocket *socket, const QByteArray &document)
{
    const auto fetch = find(socket);
    if (fetch == running.end())
        return;
    const QHostAddress address = fetch->address;
    running.erase(fetch);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    emit fetched(address, document);
    startWaiting();
    if (isIdle())
        emit idle();
}
