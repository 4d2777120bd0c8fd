#ifndef SERVICEQUERY_H
#define SERVICEQUERY_H

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

// Asks one question of a peer's TCP test service: connects to a test port,
// waits for the greeting, sends the request word and reads the answer frame
// that carries the same word. Older peers know only the words they were
// built with; they log an unknown one and stay silent, so a peer that
// greets but has not answered within answerWaitMs does not offer the word.
class ServiceQuery : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Answered,   // the payload came
        NotOffered, // greeted, then silence or a close
        NoService,  // no connection, or no greeting in time
        Malformed,  // something other than the word's answer came
    };
    Q_ENUM(Outcome)

    explicit ServiceQuery(const QByteArray &word, QObject *parent = nullptr);

    // Starts afresh; finished() follows once, unless stop() comes first.
    void start(const QHostAddress &peer, quint16 port);
    void stop();
    bool running() const { return timer.isActive(); }

    static constexpr int greetingWaitMs = 3000;
    static constexpr int answerWaitMs = 2000;

signals:
    void finished(ServiceQuery::Outcome outcome, const QByteArray &payload);

private:
    void readSome();
    void timedOut();
    void closed();
    void finish(Outcome outcome, const QByteArray &payload = QByteArray());

    QByteArray word;
    QTcpSocket socket;
    QTimer timer;
    QByteArray received;
    bool greeted = false;
};

#endif
