#ifndef HTTPEXCHANGE_H
#define HTTPEXCHANGE_H

#include "HttpRequest.h"

#include <QObject>
#include <QPointer>

class QTcpSocket;

// One request on a connection of the metrics server and the one answer it
// gets, now or later (a probe answers once its check has ended). Belongs
// to its connection: gone with it. Tells when the client went away before
// it was answered.
class HttpExchange : public QObject
{
    Q_OBJECT

public:
    HttpExchange(QTcpSocket *connection, const HttpRequest &request);

    const HttpRequest &request() const { return asked; }
    // The client's address, as text.
    QString client() const;

    // Sends the whole answer and closes the connection; later calls do
    // nothing.
    void answer(const QByteArray &whole);
    bool answered() const { return done; }

    // How long a client may take to read an answer before it is cut off.
    static constexpr int answerReadMs = 10000;

signals:
    // The client closed its connection before the answer.
    void abandoned();

private:
    void connectionClosed();

    QPointer<QTcpSocket> connection;
    const HttpRequest asked;
    bool done = false;
};

#endif
