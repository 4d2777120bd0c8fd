#ifndef PEERADDRESS_H
#define PEERADDRESS_H

#include <QHostAddress>
#include <QString>

// The peer's address as a person types it, read the same way by the window
// and the terminal: four dotted groups of one to three decimal digits, each
// at most 255. A leading zero is not octal ("010" is ten): the window's
// field invites three-digit groups such as "192.168.001.010".
class PeerAddress
{
public:
    // The address; null when the text is not one.
    static QHostAddress parse(const QString &text);
};

#endif
