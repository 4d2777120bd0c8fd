#include "BandwidthUdpTester.h"

#include "bandwidth/SettledRate.h"
#include "common/ModuleLog.h"
#include "wire/ServiceProtocol.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <limits>

namespace {
// Mean of samples[from, to), times bitsPerKiB; 0 for an empty range.
double meanBits(const QList<double> &samples, qsizetype from, qsizetype to)
{
    if (to <= from)
        return 0;
    double sum = 0;
    for (qsizetype i = from; i < to; ++i)
        sum += samples.at(i);
    return sum / double(to - from) * BandwidthFigures::bitsPerKiB;
}

QString kbits(double bitsPerSecond)
{
    return QString::number(bitsPerSecond / 1024, 'g', 6) + QStringLiteral(" KBit/s");
}
}

BandwidthUdpTester::BandwidthUdpTester()
    : commandConnection(nullptr),
      receiveThread(nullptr),
      total(0),
      reported(0)
{
    tickTimer.setInterval(tickMs);
    connect(&tickTimer, &QTimer::timeout, this, &BandwidthUdpTester::timeOut);
}

BandwidthUdpTester::~BandwidthUdpTester()
{
    tearDown();
}

void BandwidthUdpTester::startTest(const QHostAddress &peer, quint16 port)
{
    // A caller that did not wait for the outcome ends the test it started.
    tearDown();

    total = 0;
    reported = 0;
    startTime.start();
    tickTime.start();
    samples.clear();
    ticks.clear();
    tickedCounts = ReceiveThread::Counts();
    lastFigures = BandwidthFigures();

    receiveThread = new ReceiveThread;
    // Delivered through the thread object, so that the counts it still has
    // queued at the end can be taken in before it goes.
    connect(receiveThread, &ReceiveThread::getDataSize, receiveThread,
            [this](qint64 bytes) { recDataSize(bytes); }, Qt::QueuedConnection);
    receiveThread->start(QThread::InheritPriority);

    commandConnection = new QTcpSocket(this);
    connect(commandConnection, &QTcpSocket::readyRead, this, &BandwidthUdpTester::cmdConnectSuccess);
    connect(commandConnection, &QAbstractSocket::errorOccurred, this, &BandwidthUdpTester::socketError);
    commandConnection->connectToHost(peer, port, QIODevice::ReadWrite);

    tickTimer.start();
}

void BandwidthUdpTester::cmdConnectSuccess()
{
    auto *connection = qobject_cast<QTcpSocket *>(sender());
    if (!connection || !receiveThread)
        return;

    const QString peerPort = QString::number(connection->peerPort());
    if (ServiceProtocol::holdsGreeting(connection->read(greetingReadSize)))
        ModuleLogs::bandwidthUdpTester.major(QStringLiteral("Receive reply, port:") + peerPort);
    else
        ModuleLogs::bandwidthUdpTester.major(QStringLiteral("Not Receive reply, port:") + peerPort);

    const quint16 udpPort = receiveThread->localPort();
    const QByteArray request = ServiceProtocol::encode(ServiceProtocol::startUdpBandwidthTest, udpPort);
    ModuleLogs::bandwidthUdpTester.major(QStringLiteral("bandwidth socket listen port:") + QString::number(udpPort));
    if (connection->write(request) != request.size()) {
        ModuleLogs::bandwidthUdpTester.major(QStringLiteral("Start UDP bandwidth test failed!"));
        connection->close();
        stopTest();
        return;
    }
    ModuleLogs::bandwidthUdpTester.major(QStringLiteral("Start UDP bandwidth test!"));
}

void BandwidthUdpTester::socketError(QAbstractSocket::SocketError err)
{
    ModuleLogs::bandwidthUdpTester.major(QStringLiteral("Receive error:") + QString::number(int(err)));
    stopTest();
}

void BandwidthUdpTester::recDataSize(qint64 bytes)
{
    total += bytes;
}

void BandwidthUdpTester::timeOut()
{
    const qint64 elapsed = startTime.elapsed();
    const qint64 interval = qMax<qint64>(1, tickTime.restart());

    if (elapsed > testMs) {
        if (commandConnection) {
            commandConnection->write(ServiceProtocol::encode(ServiceProtocol::stopUdpBandwidthTest));
            commandConnection->flush();
        }
        ModuleLogs::bandwidthUdpTester.major(QStringLiteral("Stop UDP bandwidth test"));
        stopTest();
        return;
    }

    const qint64 delta = total - reported;
    reported = total;
    const qint64 rate = ((delta / interval) * 1000) / 1024;
    samples.append(double(rate));
    countTick(interval);
    ModuleLogs::bandwidthUdpTester.minor(QStringLiteral("Current speed:") + QString::number(double(8 * rate), 'g', 6)
                                         + QStringLiteral(" KBit/s"));
    sendRateReport(delta);
}

void BandwidthUdpTester::sendRateReport(qint64 delta)
{
    if (!commandConnection)
        return;
    // The report's field is 32 bits wide; a larger interval reports its
    // largest value, which still reads as "more than was sent".
    const qint32 field = qint32(qBound(qint64(0), delta, qint64(std::numeric_limits<qint32>::max())));
    if (commandConnection->write(ServiceProtocol::encode(ServiceProtocol::currentUdpBandwidth, field)) < 0)
        ModuleLogs::bandwidthUdpTester.major(QStringLiteral("Send UDP bandwidth failed!, e:") + commandConnection->errorString());
}

void BandwidthUdpTester::countTick(qint64 intervalMs)
{
    const ReceiveThread::Counts now = receiveThread ? receiveThread->progress() : tickedCounts;
    ticks.append(BandwidthFigures::Tick{qint64(now.highest) - tickedCounts.highest,
                                        now.received - tickedCounts.received, intervalMs});
    tickedCounts = now;
}

BandwidthFigures::Means BandwidthUdpTester::means(const QList<double> &samples, qint64 totalBytes, qint64 elapsedMs)
{
    const qsizetype n = samples.size();
    BandwidthFigures::Means means;
    means.last = meanBits(samples, 2 * n / 3, n);
    QList<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    means.middle = meanBits(sorted, n / 3, 2 * n / 3);
    means.overall = double((totalBytes / qMax<qint64>(1, elapsedMs)) * 8000);
    means.result = qMax(qMax(means.middle, means.last), means.overall);
    return means;
}

void BandwidthUdpTester::keepFigures(qint64 elapsedMs)
{
    BandwidthFigures &f = lastFigures;
    f.samples = samples;
    f.means = means(samples, total, elapsedMs);
    f.ticks = ticks;
    f.settled = SettledRate::of(samples, ticks);
    f.totalBytes = total;
    f.durationMs = elapsedMs;
}

void BandwidthUdpTester::stopTest()
{
    const qint64 elapsed = startTime.elapsed();
    tearDown();
    keepFigures(elapsed);

    if (total < minimumBytes) {
        emit testFailed();
        return;
    }
    const BandwidthFigures::Means &m = lastFigures.means;
    ModuleLogs::bandwidthUdpTester.major(QStringLiteral("Last avg:") + kbits(m.last));
    ModuleLogs::bandwidthUdpTester.major(QStringLiteral("Mid avg:") + kbits(m.middle));
    ModuleLogs::bandwidthUdpTester.major(QStringLiteral("Totle avg:") + kbits(m.overall));
    ModuleLogs::bandwidthUdpTester.major(QStringLiteral("Settled median:") + kbits(lastFigures.settled.median));
    emit testResult(lastFigures.settled.median);
}

void BandwidthUdpTester::tearDown()
{
    if (receiveThread) {
        receiveThread->stop();
        const ReceiveThread::Counts counts = receiveThread->counts();
        lastFigures.datagramsReceived = counts.received;
        lastFigures.datagramsExpected = qint64(counts.highest) + 1;
        lastFigures.datagramsLost = qMax<qint64>(0, lastFigures.datagramsExpected - counts.received);
        lastFigures.outOfOrder = counts.outOfOrder;
        // The loop has ended: what it still had queued belongs to this test,
        // and nothing of it may reach the next one.
        QCoreApplication::sendPostedEvents(receiveThread, QEvent::MetaCall);
        delete receiveThread;
        receiveThread = nullptr;
    }
    if (commandConnection) {
        disconnect(commandConnection, &QTcpSocket::readyRead, this, &BandwidthUdpTester::cmdConnectSuccess);
        disconnect(commandConnection, &QAbstractSocket::errorOccurred, this, &BandwidthUdpTester::socketError);
        commandConnection->close();
        commandConnection->deleteLater();
        commandConnection = nullptr;
    }
    tickTimer.stop();
}
