#ifndef SCRIPTEDTCPPEER_H
#define SCRIPTEDTCPPEER_H

#include <QObject>
#include <QTcpServer>

// A stand-in for one port of a peer: it accepts connections and answers
// each one by a fixed script. Call listen() inside the host's NetLab scope.
class ScriptedTcpPeer : public QObject
{
    Q_OBJECT

public:
    enum Script {
        Refused,            // not listening at all
        Silent,             // accepts, never sends
        Greets,             // sends the greeting and keeps the connection
        GreetsAndCloses,    // sends the greeting and closes at once
        OtherData,          // sends something else first
        PartialGreeting,    // the greeting in two parts, a second apart
        ZeroBeforeGreeting, // a 0x00 byte, then the greeting
    };
    Q_ENUM(Script)

    explicit ScriptedTcpPeer(Script script, QObject *parent = nullptr);

    bool listen(quint16 port);

private slots:
    void serve();

private:
    Script script;
    QTcpServer server;
};

#endif
