#include "ServedTestFold.h"

#include <algorithm>

bool ServedTestFold::roomFor(const QString &peer) const
{
    QSet<QString> peers(echoes.keyBegin(), echoes.keyEnd());
    for (auto it = greetings.keyBegin(); it != greetings.keyEnd(); ++it)
        peers.insert(*it);
    return peers.contains(peer) || peers.size() < maxPeers;
}

bool ServedTestFold::fold(const ServedTest &test, Clock::time_point now)
{
    // The upload test is the last of a check: its echoes are told with it.
    if (test.kind == ServedTest::Kind::UdpUpload && test.outcome != ServedTest::Outcome::Busy) {
        auto found = echoes.find(test.peer);
        if (found != echoes.end())
            found->checkEnded = true;
        return false;
    }
    if (test.kind != ServedTest::Kind::UdpEcho && test.kind != ServedTest::Kind::PortGreeting)
        return false;
    if (!roomFor(test.peer))
        return false;
    if (test.kind == ServedTest::Kind::UdpEcho) {
        Echoes &e = echoes[test.peer];
        if (e.count == 0)
            e.first = now;
        e.port = test.port;
        ++e.count;
        e.last = now;
        return true;
    }
    Greetings &g = greetings[test.peer];
    if (g.ports.isEmpty())
        g.first = now;
    if (!g.ports.contains(test.port))
        g.ports.append(test.port);
    return true;
}

QStringList ServedTestFold::due(Clock::time_point now)
{
    QStringList lines;
    for (auto it = greetings.begin(); it != greetings.end();) {
        if (it->first + greetingSpread <= now) {
            lines.append(greetingLine(it.key(), *it));
            it = greetings.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = echoes.begin(); it != echoes.end();) {
        if (it->checkEnded || it->last + echoQuiet <= now) {
            lines.append(echoLine(it.key(), *it));
            it = echoes.erase(it);
        } else {
            ++it;
        }
    }
    return lines;
}

QString ServedTestFold::echoLine(const QString &peer, const Echoes &e)
{
    const double seconds = std::chrono::duration<double>(e.last - e.first).count();
    return ServedTest::echo(peer, e.port).subject()
        + QStringLiteral(": answered %1 %2 in %3 s")
              .arg(e.count)
              .arg(e.count == 1 ? QStringLiteral("probe") : QStringLiteral("probes"))
              .arg(QString::number(seconds, 'f', 1));
}

QString ServedTestFold::greetingLine(const QString &peer, const Greetings &g)
{
    QList<int> ports = g.ports;
    std::sort(ports.begin(), ports.end());
    if (ports.size() == 1)
        return ServedTest::greeting(peer, ports.first()).line();
    QStringList numbers;
    for (int port : ports)
        numbers.append(QString::number(port));
    return QStringLiteral("%1 TCP ports %2: greeted").arg(peer, numbers.join(QStringLiteral(", ")));
}
