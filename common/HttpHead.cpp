#include "HttpHead.h"

#include <QTcpSocket>

namespace {
const QByteArray headEnd = QByteArrayLiteral("\r\n\r\n");
}

HttpHead::Read HttpHead::peek(QTcpSocket *connection, int maxBytes)
{
    return of(connection->peek(maxBytes + 1), maxBytes);
}

HttpHead::Read HttpHead::of(const QByteArray &pending, int maxBytes)
{
    const int end = int(pending.indexOf(headEnd));
    if (end >= 0 && end + headEnd.size() <= maxBytes)
        return Read{State::Whole, pending.left(end + headEnd.size())};
    if (pending.size() > maxBytes)
        return Read{State::TooLong, QByteArray()};
    return Read{};
}
