#ifndef HTTPHEAD_H
#define HTTPHEAD_H

#include <QByteArray>

class QTcpSocket;

// The head of an HTTP request (up to its empty line) as it arrives on a
// connection of one of this program's small HTTP servers, read without
// taking it off the socket until it is whole or too long.
class HttpHead
{
public:
    enum class State { Coming, Whole, TooLong };
    struct Read {
        State state = State::Coming;
        QByteArray head;  // when Whole, the empty line included
    };

    static Read peek(QTcpSocket *connection, int maxBytes);
    // The same of bytes already read.
    static Read of(const QByteArray &pending, int maxBytes);
};

#endif
