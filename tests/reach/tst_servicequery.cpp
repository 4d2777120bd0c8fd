#include "reach/ServiceQuery.h"
#include "service/TcpServers.h"
#include "wire/ServiceProtocol.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using Outcome = ServiceQuery::Outcome;
Q_DECLARE_METATYPE(Outcome)

namespace {
const quint16 port = 8557;
const QByteArray word = QByteArrayLiteral("Request Peer Facts");
const QByteArray payload = QByteArrayLiteral("{\"wifi\":{\"radio\":false,\"connected\":false}}");
// Every outcome comes within the greeting's and the answer's waits.
const int outcomeMs = 8000;

// One port of a peer that answers the question by a script.
class ScriptedService : public QObject
{
public:
    enum Script { Answers, AnswersInPieces, SilentAfterGreeting, ClosesAfterRequest, OtherWord, HugeAnswer,
                  NoGreeting, NotListening };

    explicit ScriptedService(Script script) : script(script)
    {
        if (script != NotListening)
            server.listen(QHostAddress::LocalHost, port);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *connection = server.nextPendingConnection()) {
                connection->setParent(this);
                connection->write(this->script == NoGreeting ? QByteArray("SSH-2.0-OpenSSH_9.2\r\n")
                                                             : ServiceProtocol::greeting);
                connect(connection, &QTcpSocket::readyRead, this, [this, connection] { answer(connection); });
            }
        });
    }

    QByteArray requests;

private:
    void answer(QTcpSocket *connection)
    {
        requests += connection->readAll();
        const QByteArray frame = ServiceProtocol::encodeAnswer(word, payload);
        switch (script) {
        case Answers:
            connection->write(frame);
            break;
        case AnswersInPieces:
            connection->write(frame.left(5));
            QTimer::singleShot(200, connection, [connection, frame] { connection->write(frame.mid(5, 20)); });
            QTimer::singleShot(400, connection, [connection, frame] { connection->write(frame.mid(25)); });
            break;
        case SilentAfterGreeting:
        case NoGreeting:
        case NotListening:
            break;
        case ClosesAfterRequest:
            connection->disconnectFromHost();
            break;
        case OtherWord:
            connection->write(ServiceProtocol::encodeAnswer("Test complete", payload));
            break;
        case HugeAnswer:
            connection->write(ServiceProtocol::encode(word, 1 << 20));
            break;
        }
    }

    Script script;
    QTcpServer server;
};
} // namespace

// A question asked of a peer's test service: against scripted peers on
// loopback in the test's own namespace, and against the real service with
// and without an answer to give.
class TestServiceQuery : public QObject
{
    Q_OBJECT

private slots:
    void scripted_data();
    void scripted();
    void realService_data();
    void realService();
};

void TestServiceQuery::scripted_data()
{
    QTest::addColumn<int>("script");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QByteArray>("answered");

    QTest::newRow("answers") << int(ScriptedService::Answers) << Outcome::Answered << payload;
    QTest::newRow("answers in pieces") << int(ScriptedService::AnswersInPieces) << Outcome::Answered << payload;
    QTest::newRow("older peer: silent") << int(ScriptedService::SilentAfterGreeting) << Outcome::NotOffered
                                        << QByteArray();
    QTest::newRow("older peer: closes") << int(ScriptedService::ClosesAfterRequest) << Outcome::NotOffered
                                        << QByteArray();
    QTest::newRow("another word's frame") << int(ScriptedService::OtherWord) << Outcome::Malformed << QByteArray();
    QTest::newRow("announces a megabyte") << int(ScriptedService::HugeAnswer) << Outcome::Malformed << QByteArray();
    QTest::newRow("not this program") << int(ScriptedService::NoGreeting) << Outcome::NoService << QByteArray();
    QTest::newRow("nothing listens") << int(ScriptedService::NotListening) << Outcome::NoService << QByteArray();
}

void TestServiceQuery::scripted()
{
    QFETCH(int, script);
    QFETCH(Outcome, outcome);
    QFETCH(QByteArray, answered);

    ScriptedService peer(static_cast<ScriptedService::Script>(script));
    ServiceQuery query(word);
    QSignalSpy finished(&query, &ServiceQuery::finished);
    QElapsedTimer clock;
    clock.start();
    query.start(QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, outcomeMs);
    qInfo("decided after %lld ms", clock.elapsed());
    QCOMPARE(finished.first().at(0).value<Outcome>(), outcome);
    QCOMPARE(finished.first().at(1).toByteArray(), answered);
    if (script != ScriptedService::NoGreeting && script != ScriptedService::NotListening)
        QCOMPARE(peer.requests, QByteArray("Request Peer Facts\0\0\0\0\0", 23));
    // Once only, and the connection gone.
    QTest::qWait(300);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!query.running());
}

void TestServiceQuery::realService_data()
{
    QTest::addColumn<bool>("tells");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("with facts to tell") << true << Outcome::Answered;
    QTest::newRow("without, as an older service") << false << Outcome::NotOffered;
}

void TestServiceQuery::realService()
{
    QFETCH(bool, tells);
    QFETCH(Outcome, outcome);

    TcpServers service;
    QHostAddress askedBy;
    if (tells) {
        service.setFactsSource([&askedBy](const QHostAddress &asker) {
            askedBy = asker;
            return payload;
        });
    }
    QVERIFY(service.startListen().isEmpty());
    QSignalSpy told(&service, &TcpServers::factsTold);

    ServiceQuery query(ServiceProtocol::requestPeerFacts);
    QSignalSpy finished(&query, &ServiceQuery::finished);
    query.start(QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, outcomeMs);
    QCOMPARE(finished.first().at(0).value<Outcome>(), outcome);
    QCOMPARE(finished.first().at(1).toByteArray(), tells ? payload : QByteArray());
    QCOMPARE(told.size(), tells ? 1 : 0);
    if (tells)
        QCOMPARE(askedBy, QHostAddress(QHostAddress::LocalHost));
}

QTEST_GUILESS_MAIN(TestServiceQuery)
#include "tst_servicequery.moc"
