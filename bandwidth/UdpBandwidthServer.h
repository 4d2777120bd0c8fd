#ifndef UDPBANDWIDTHSERVER_H
#define UDPBANDWIDTHSERVER_H

#include "bandwidth/UdpSendingSide.h"
#include "bandwidth/UdpServingEnd.h"
#include "common/LogThrottle.h"
#include "wire/ServiceProtocol.h"

#include <QByteArray>
#include <QList>

// Serves the download: streams datagrams to the client from its sending
// side, whose rate follows the client's once-a-second reports (RateControl),
// until the client says stop, closes the connection or sends no report for
// commandTimeoutMs.
class UdpBandwidthServer : public UdpServingEnd
{
    Q_OBJECT

public:
    UdpBandwidthServer();

    // Takes the connection over and starts sending to its peer at udpPort;
    // false when refused (nothing taken over).
    bool startTest(QTcpSocket *connection, int udpPort);

    // Only a rate report keeps a test going this long again.
    static constexpr int commandTimeoutMs = 10000;

    // What one command on the command connection says; `request` holds its
    // word and argument as sent.
    enum class CommandKind { Unparsable, Report, Stop, Unknown };
    struct Command {
        CommandKind kind;
        ServiceProtocol::Request request;
    };
    // Every command in one read, in order: whole messages (word, 0x00, four
    // argument bytes), then what is left as one command (a stop as clients
    // send it, without argument bytes). A client sends a report a second,
    // but a busy machine can read two seconds' commands at once.
    static QList<Command> commandsIn(QByteArray read);

signals:
    // At the end of every served test.
    void eStopTest();

private slots:
    void receiveCmdTimeout();

private:
    static CommandKind kindOf(const QByteArray &word);
    void readCommands(QTcpSocket *connection) override;
    void stopSide() override;
    qint64 dataBytes() const override { return sending.bytesSent(); }

    UdpSendingSide sending;
    LogThrottle unknownCommandLines;
    LogThrottle parseErrorLines;
};

#endif
