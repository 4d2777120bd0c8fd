#ifndef TESTPORTHOLDER_H
#define TESTPORTHOLDER_H

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

// Who holds a test port this machine's service could not listen on: an
// instance of this program already running here (a --serve in the
// background greets on it as every instance does), or some other program.
class TestPortHolder : public QObject
{
    Q_OBJECT

public:
    enum class Holder { Unknown, ThisProgram, OtherProgram };
    Q_ENUM(Holder)

    explicit TestPortHolder(QObject *parent = nullptr);

    // Asks the holder of `port` on this machine; decided() follows once.
    void ask(quint16 port);
    Holder holder() const { return known; }

    // A local greeting comes at once; this allows for a busy machine.
    static constexpr int waitMs = 3000;

signals:
    void decided(TestPortHolder::Holder holder);

private:
    void readGreeting();
    void decide(Holder holder);

    QTcpSocket socket;
    QTimer timer;
    QByteArray received;
    Holder known = Holder::Unknown;
};

#endif
