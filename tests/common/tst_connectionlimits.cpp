#include "common/ConnectionLimits.h"

#include <QTest>

#include <memory>
#include <vector>

// A server's connection limits as a script of steps, each with what it
// gives: "+A" a connection from source A (yes/no), "!n" the n-th connection
// asked for what it came for, "-n" the n-th goes away, "?A" the connection
// that gives way to a newcomer from A ("#n", or none).
class TestConnectionLimits : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
};

void TestConnectionLimits::steps_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    // Two of one source, four in all.
    QTest::newRow("one source's share") << QStringList{"+A", "+A", "+A"} << QStringList{"yes", "yes", "no"};
    QTest::newRow("the whole") << QStringList{"+A", "+A", "+B", "+B", "+C"}
                               << QStringList{"yes", "yes", "yes", "yes", "no"};
    QTest::newRow("not full: nobody gives way") << QStringList{"+A", "?B"} << QStringList{"yes", "none"};
    QTest::newRow("the oldest idle of the largest share gives way")
        << QStringList{"+B", "+A", "+A", "+C", "?D", "+D"} << QStringList{"yes", "yes", "yes", "yes", "#1", "yes"};
    QTest::newRow("a connection that asked never gives way")
        << QStringList{"+A", "+A", "+B", "+C", "!0", "!1", "?D"} << QStringList{"yes", "yes", "yes", "yes", "", "", "#2"};
    QTest::newRow("equal shares: not to a source that has as many")
        << QStringList{"+A", "+B", "+C", "+D", "?A", "?E"} << QStringList{"yes", "yes", "yes", "yes", "none", "#0"};
    QTest::newRow("a source at its own share gets none")
        << QStringList{"+A", "+A", "+B", "+C", "?A"} << QStringList{"yes", "yes", "yes", "yes", "none"};
    QTest::newRow("all busy") << QStringList{"+A", "+A", "+B", "+B", "!0", "!1", "!2", "!3", "?C"}
                              << QStringList{"yes", "yes", "yes", "yes", "", "", "", "", "none"};
    QTest::newRow("one gone makes room") << QStringList{"+A", "+A", "+B", "+B", "-0", "+C"}
                                         << QStringList{"yes", "yes", "yes", "yes", "", "yes"};
    // Given way, it is no longer counted, and its end counts nothing twice.
    QTest::newRow("given way is released once") << QStringList{"+A", "+A", "+B", "+C", "?D", "+D", "-0", "+E", "+E"}
                                                << QStringList{"yes", "yes", "yes", "yes", "#0", "yes", "", "no", "no"};
}

void TestConnectionLimits::steps()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    ConnectionLimits limits(2, 4);
    std::vector<std::unique_ptr<QObject>> connections;
    QStringList results;
    for (const QString &step : std::as_const(steps)) {
        const QChar kind = step.at(0);
        const QString argument = step.mid(1);
        const quint32 source = quint32(argument.at(0).unicode());
        if (kind == QLatin1Char('+')) {
            connections.push_back(std::make_unique<QObject>());
            results << (limits.admit(connections.back().get(), source) ? "yes" : "no");
        } else if (kind == QLatin1Char('!')) {
            limits.markBusy(connections.at(argument.toUInt()).get());
            results << "";
        } else if (kind == QLatin1Char('-')) {
            connections.at(argument.toUInt()).reset();
            results << "";
        } else {
            QObject *given = limits.giveWayTo(source);
            const auto at = std::find_if(connections.begin(), connections.end(),
                                         [given](const std::unique_ptr<QObject> &c) { return given && c.get() == given; });
            results << (at == connections.end() ? QStringLiteral("none") : QStringLiteral("#%1").arg(at - connections.begin()));
        }
    }
    QCOMPARE(results, expected);
}

QTEST_GUILESS_MAIN(TestConnectionLimits)
#include "tst_connectionlimits.moc"
