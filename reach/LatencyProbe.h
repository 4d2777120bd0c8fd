#ifndef LATENCYPROBE_H
#define LATENCYPROBE_H

#include "LatencyFigures.h"
#include "RoundTrip.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class QNetworkDatagram;
class QUdpSocket;

// Measures round trips through a peer's UDP echo service, which every
// instance runs. Each probe carries a token drawn afresh for each phase and
// its number (see EchoProbe): this program's echo returns both, which no
// third host that cannot read the probes can forge, and once the peer's
// echo has answered so, only such answers count. An older echo answers
// every datagram with the same plain bytes to its source port; for it a
// probe is told by the socket its answer comes back to: each socket of a
// small pool has at most one probe out, and a socket whose probe went
// unanswered is replaced, so that a late answer cannot be taken for the
// next probe's. Its round trips are marked in the figures (olderEcho): a
// host that sees the probes could have answered them.
class LatencyProbe : public QObject
{
    Q_OBJECT

public:
    // A probe unanswered this long is lost.
    static constexpr int answerWaitMs = 2000;

    explicit LatencyProbe(QObject *parent = nullptr);
    ~LatencyProbe() override;

    // Sends up to `probes` probes (0: until stop()), `perSecond` a second,
    // to the peer's echo port; a phase already running is dropped. What
    // the peer's echo is known to answer carries over from the phases
    // before, toward the same peer.
    void start(const QHostAddress &peer, int perSecond, int probes = 0);
    // Ends the phase.
    void stop();
    // Forgets what the peer's echo answers (a new check: the peer may run
    // another version by now).
    void forgetPeer();

    // True once the peer's echo has answered a probe with its token.
    bool peerReturnsTokens() const { return tokensSeen; }

    // The phase's figures so far: probes still waiting for their answer
    // count neither as sent nor as lost.
    LatencyFigures figures() const;
    // The phase's answered probes so far, in the order their answers came.
    QList<RoundTrip> roundTrips() const { return tokensSeen ? tokenTrips : plainTrips; }

signals:
    // The last of a bounded number of probes was answered or given up.
    void finished();

private slots:
    void sendNext();
    void readAnswers();
    void giveUpLate();

private:
    // A socket may go while its own readyRead is being delivered: it is
    // cut off at once and deleted once control is back in the event loop.
    struct LaterDeleter {
        void operator()(QUdpSocket *socket) const;
    };
    struct Slot {
        std::unique_ptr<QUdpSocket, LaterDeleter> socket;
        qint64 sentAtNs = -1; // -1: no probe out
        quint32 number = 0;
    };

    void readAnswer(Slot &slot, const QNetworkDatagram &answer, qint64 nowNs);
    Slot *freeSlot();
    void replace(Slot &slot);
    int outstanding() const;
    void endIfDone();

    QHostAddress peer;
    bool tokensSeen = false;
    QByteArray token;
    quint32 nextNumber = 0;
    std::vector<Slot> pool;
    // Probes whose answer with the token may still come, by number: when
    // each was sent. A plain answer frees a probe's socket but leaves it
    // here until its wait is over.
    QHash<quint32, qint64> awaitingToken;
    QTimer sendTimer;
    QTimer lateTimer;
    QElapsedTimer clock;
    QList<RoundTrip> tokenTrips;
    QList<RoundTrip> plainTrips;
    int sent = 0;
    int limit = 0;
};

#endif
