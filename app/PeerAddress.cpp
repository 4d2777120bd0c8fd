#include "PeerAddress.h"

#include <QRegularExpression>

QHostAddress PeerAddress::parse(const QString &text)
{
    static const QRegularExpression dottedQuad(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch match = dottedQuad.match(text);
    if (!match.hasMatch())
        return QHostAddress();
    quint32 value = 0;
    for (int group = 1; group <= 4; ++group) {
        const uint number = match.captured(group).toUInt();
        if (number > 255)
            return QHostAddress();
        value = (value << 8) | number;
    }
    return QHostAddress(value);
}
