#ifndef LATENCYPROBE_H
#define LATENCYPROBE_H

#include "LatencyFigures.h"
#include "RoundTrip.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class QUdpSocket;

// Measures round trips through a peer's UDP echo service, which every
// instance runs. The echo answers each datagram with the same bytes to its
// source port, so a probe is told by the socket its answer comes back to:
// each socket of a small pool has at most one probe out, and a socket whose
// probe went unanswered is replaced, so that a late answer cannot be taken
// for the next probe's.
class LatencyProbe : public QObject
{
    Q_OBJECT

public:
    // A probe unanswered this long is lost.
    static constexpr int answerWaitMs = 2000;

    explicit LatencyProbe(QObject *parent = nullptr);
    ~LatencyProbe() override;

    // Sends up to `probes` probes (0: until stop()), `perSecond` a second,
    // to the peer's echo port; a phase already running is dropped.
    void start(const QHostAddress &peer, int perSecond, int probes = 0);
    // Ends the phase.
    void stop();

    // The phase's figures so far: probes still waiting for their answer
    // count neither as sent nor as lost.
    LatencyFigures figures() const
    {
        LatencyFigures f = LatencyFigures::of(RoundTrip::durations(answered), sent - outstanding());
        f.durationMs = qint64(elapsedMs());
        return f;
    }
    // The phase's answered probes so far, in the order their answers came.
    QList<RoundTrip> roundTrips() const { return answered; }
    // The figures of the probes sent from `fromMs` up to `toMs` after the
    // phase's start, counted as figures() counts.
    LatencyFigures figuresBetween(double fromMs, double toMs) const;
    // Milliseconds since the phase started, on the clock the round trips'
    // send times are on.
    double elapsedMs() const { return double(clock.nsecsElapsed()) / 1e6; }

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
    };

    Slot *freeSlot();
    void replace(Slot &slot);
    int outstanding() const;
    void endIfDone();

    QHostAddress peer;
    std::vector<Slot> pool;
    QTimer sendTimer;
    QTimer lateTimer;
    QElapsedTimer clock;
    QList<RoundTrip> answered;
    // When the probes given up were sent.
    QList<double> lostAtMs;
    int sent = 0;
    int limit = 0;
};

#endif
