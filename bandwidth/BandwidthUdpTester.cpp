#include "BandwidthUdpTester.h"

#include "bandwidth/ReceiveThread.h"
#include "bandwidth/SettledRate.h"
#include "common/DescriptorHeadroom.h"
#include "common/ModuleLog.h"
#include "wire/ServiceProtocol.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>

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
      reported(0),
      requested(false),
      lastDataMs(-1),
      earlyEnd(BandwidthFigures::EarlyEnd::None)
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
    greetingSoFar.clear();
    requested = false;
    lastDataMs = -1;
    earlyEnd = BandwidthFigures::EarlyEnd::None;
    startTime.start();
    tickTime.start();
    samples.clear();
    ticks.clear();
    tickedCounts = ReceiveThread::Progress();
    lastFigures = BandwidthFigures();

    if (!DescriptorHeadroom::available()) {
        ModuleLogs::bandwidthUdpTester.major(QStringLiteral("Start UDP bandwidth test failed! no descriptor to spare"));
        // Told after the caller has returned, as every other outcome.
        QTimer::singleShot(0, this, [this] { stopTest(); });
        return;
    }
    receiveThread = new ReceiveThread(peer);
    // Delivered through the thread object, so that the counts it still has
    // queued at the end can be taken in before it goes.
    connect(receiveThread, &ReceiveThread::getDataSize, receiveThread,
            [this](qint64 bytes) { recDataSize(bytes); }, Qt::QueuedConnection);
    receiveThread->start(QThread::InheritPriority);

    commandConnection = new QTcpSocket(this);
    // The peer sends a greeting and nothing else: whatever more it sends is
    // taken in blocks of this size and dropped, never gathered here.
    commandConnection->setReadBufferSize(discardBlock);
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
    if (requested) {
        connection->skip(connection->bytesAvailable());
        return;
    }
    greetingSoFar += connection->read(ServiceProtocol::maxGreetingRead - greetingSoFar.size());
    const ServiceProtocol::GreetingRead greeting = ServiceProtocol::readGreeting(greetingSoFar);
    if (greeting == ServiceProtocol::GreetingRead::Incomplete)
        return;
    requested = true;
    greetingSoFar.clear();
    connection->skip(connection->bytesAvailable());
    sendStartRequest(connection, greeting == ServiceProtocol::GreetingRead::Greeted);
}

void BandwidthUdpTester::sendStartRequest(QTcpSocket *connection, bool greeted)
{
    const QString peerPort = QString::number(connection->peerPort());
    if (greeted)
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
    lastDataMs = startTime.elapsed();
}

void BandwidthUdpTester::timeOut()
{
    const qint64 elapsed = startTime.elapsed();
    const qint64 interval = qMax<qint64>(1, tickTime.restart());

    if (elapsed > lengthMs) {
        stopPeer();
        ModuleLogs::bandwidthUdpTester.major(QStringLiteral("Stop UDP bandwidth test"));
        stopTest();
        return;
    }
    if (lastDataMs < 0 && elapsed >= firstDataMs) {
        endEarly(BandwidthFigures::EarlyEnd::NoData);
        return;
    }
    if (lastDataMs >= 0 && elapsed - lastDataMs >= stallMs) {
        endEarly(BandwidthFigures::EarlyEnd::PeerStopped);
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

void BandwidthUdpTester::stopPeer()
{
    if (!commandConnection)
        return;
    commandConnection->write(ServiceProtocol::encode(ServiceProtocol::stopUdpBandwidthTest));
    commandConnection->flush();
}

void BandwidthUdpTester::endEarly(BandwidthFigures::EarlyEnd why)
{
    stopPeer();
    earlyEnd = why;
    if (why == BandwidthFigures::EarlyEnd::NoData)
        ModuleLogs::bandwidthUdpTester.major(QStringLiteral("No UDP bandwidth data arrived, stop UDP bandwidth test"));
    else
        ModuleLogs::bandwidthUdpTester.major(QStringLiteral("UDP bandwidth data stopped, stop UDP bandwidth test"));
    stopTest();
}

void BandwidthUdpTester::sendRateReport(qint64 delta)
{
    if (!commandConnection)
        return;
    // The report's field is 32 bits wide; a larger interval reports its
    // largest value, which still reads as "more than was sent".
    const qint32 field = ServiceProtocol::clampedArgument(qMax(delta, qint64(0)));
    if (commandConnection->write(ServiceProtocol::encode(ServiceProtocol::currentUdpBandwidth, field)) < 0)
        ModuleLogs::bandwidthUdpTester.major(QStringLiteral("Send UDP bandwidth failed!, e:") + commandConnection->errorString());
}

void BandwidthUdpTester::countTick(qint64 intervalMs)
{
    const ReceiveThread::Progress now = receiveThread ? receiveThread->progress() : tickedCounts;
    ticks.append(BandwidthFigures::Tick{now.highest - tickedCounts.highest,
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
    f.earlyEnd = earlyEnd;
}

void BandwidthUdpTester::stopTest()
{
    const qint64 elapsed = startTime.elapsed();
    tearDown();
    keepFigures(elapsed);

    if (total < minimumBytes || earlyEnd != BandwidthFigures::EarlyEnd::None) {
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
        const SequenceTally &tally = receiveThread->tally();
        lastFigures.datagramsReceived = tally.received();
        lastFigures.datagramsExpected = tally.expected();
        lastFigures.datagramsLost = tally.lost();
        lastFigures.outOfOrder = tally.outOfOrder();
        const InterarrivalJitter &jitter = receiveThread->jitter();
        lastFigures.jitterMs = jitter.measured() ? jitter.microseconds() / 1000 : -1;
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
