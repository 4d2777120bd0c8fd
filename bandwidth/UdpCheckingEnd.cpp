#include "UdpCheckingEnd.h"

#include "bandwidth/SteadyRate.h"
#include "common/DescriptorHeadroom.h"
#include "common/ModuleLog.h"
#include "common/Units.h"
#include "wire/ServiceProtocol.h"

#include <QTcpSocket>

UdpCheckingEnd::UdpCheckingEnd(const ModuleLog &log, const QString &testName, const QByteArray &stopCommand)
    : log(log),
      testName(testName),
      channel(this),
      stopCommand(stopCommand)
{
    tickTimer.setInterval(BandwidthFigures::tickMs);
    connect(&tickTimer, &QTimer::timeout, this, &UdpCheckingEnd::tick);
}

// The direction's side has gone with the derived object, its thread
// stopped; what is left is the connection.
UdpCheckingEnd::~UdpCheckingEnd()
{
    channel.release();
}

void UdpCheckingEnd::startTest(const QHostAddress &address, quint16 port)
{
    // A caller that did not wait for the outcome ends the test it started.
    tearDown();
    peer = address;
    greetingSoFar.clear();
    greetingDecided = false;
    earlyEnd = BandwidthFigures::EarlyEnd::None;
    lastFigures = BandwidthFigures();
    steadyEndDue = false;
    endedSteady = false;
    loadHeld = false;

    if (!DescriptorHeadroom::available()) {
        log.major(QStringLiteral("Start ") + testName + QStringLiteral(" failed! no descriptor to spare"));
        // Told after the caller has returned, as every other outcome.
        QTimer::singleShot(0, this, [this] { conclude(); });
        return;
    }
    prepare();
    QTcpSocket *connection = channel.open(peer, port);
    // The peer sends its greeting and a few answers at most: whatever more
    // it sends is taken in blocks of this size and dropped.
    connection->setReadBufferSize(readBlock);
    connect(connection, &QTcpSocket::readyRead, this, &UdpCheckingEnd::readConnection);
    connect(connection, &QAbstractSocket::errorOccurred, this, &UdpCheckingEnd::connectionError);
}

void UdpCheckingEnd::readConnection()
{
    QTcpSocket *connection = channel.connection();
    if (!connection)
        return;
    if (greetingDecided) {
        readAnswers(connection);
        return;
    }
    greetingSoFar += connection->read(ServiceProtocol::maxGreetingRead - greetingSoFar.size());
    const ServiceProtocol::GreetingRead greeting = ServiceProtocol::readGreeting(greetingSoFar);
    if (greeting == ServiceProtocol::GreetingRead::Incomplete)
        return;
    greetingDecided = true;
    greetingSoFar.clear();
    // The greeting is all a peer sends before it is asked.
    connection->skip(connection->bytesAvailable());
    greetingRead(connection, greeting == ServiceProtocol::GreetingRead::Greeted);
}

void UdpCheckingEnd::readAnswers(QTcpSocket *connection)
{
    connection->skip(connection->bytesAvailable());
}

void UdpCheckingEnd::connectionError(QAbstractSocket::SocketError error)
{
    log.major(QStringLiteral("Receive error:") + QString::number(int(error)));
    if (measuring)
        earlyEnd = connectionCutShort();
    conclude();
}

void UdpCheckingEnd::beginMeasuring()
{
    clock.start();
    measuring = true;
    tickTimer.start();
}

void UdpCheckingEnd::tick()
{
    // The measurement ends at the first tick at or past its length, and
    // that tick counts nothing: a 40-second test has 39 ticks in the
    // normal course, one more or less with timer jitter.
    if (steadyEndDue || clock.elapsed() >= qint64(length) * qint64(Units::msPerSecond)) {
        endedSteady = steadyEndDue;
        finish();
        return;
    }
    measuringTick();
    if (!measuring)
        return; // the tick ended the test
    const QList<double> samples = sideFigures(clock.elapsed()).samplesBitsPerSecond;
    if (!samples.isEmpty())
        emit ticked(int(samples.size()), length, samples.last());
}

void UdpCheckingEnd::stopTest()
{
    if (!channel.connection())
        return;
    if (measuring)
        channel.sendLast(stopCommand);
    log.major(QStringLiteral("Stop ") + testName + QStringLiteral(", cancelled"));
    tearDown();
}

void UdpCheckingEnd::followLoad(const QList<BandwidthFigures::Tick> &ticks)
{
    const bool wasHolding = load.holding();
    const WorkingLoad::Step step = load.after(ticks);
    if (step.kind == WorkingLoad::Step::Kind::Hold) {
        log.minor(QStringLiteral("Working load: hold the sender at ") + BandwidthFigures::kbits(step.bytesPerSecond * Units::bitsPerByte));
        holdSender(step.bytesPerSecond);
    } else if (step.kind == WorkingLoad::Step::Kind::Release) {
        log.minor(load.held() ? QStringLiteral("Working load over") : QStringLiteral("Working load: the sender did not follow"));
        holdSender(0);
    }
    if (load.holding() != wasHolding)
        emit workingLoad(load.holding());

    // Only a rate that has settled, and whose working load is over, may end
    // a quick test: a sender still climbing (slowed by a busy machine, say)
    // can look steady well below the link's rate.
    if (!quick || steadyEndDue || !measuring || load.phase() != WorkingLoad::Phase::Done
        || clock.elapsed() < qint64(quickMinimumSeconds) * qint64(Units::msPerSecond))
        return;
    QList<double> samples;
    for (const BandwidthFigures::Tick &tick : ticks)
        samples.append(tick.bitsPerSecond());
    // It ends at the next tick, as a full test does at its length: the stop
    // then goes alone, not in one read with this tick's report, which is
    // all an older peer would act on.
    steadyEndDue = SteadyRate::steady(samples);
}

void UdpCheckingEnd::finish()
{
    channel.sendLast(stopCommand);
    log.major(QStringLiteral("Stop ") + testName);
    conclude();
}

void UdpCheckingEnd::endEarly(BandwidthFigures::EarlyEnd why, const QString &text)
{
    channel.sendLast(stopCommand);
    earlyEnd = why;
    log.major(text);
    conclude();
}

void UdpCheckingEnd::conclude()
{
    const qint64 elapsed = measuring ? clock.elapsed() : 0;
    tearDown();
    lastFigures = sideFigures(elapsed);
    lastFigures.earlyEnd = earlyEnd;
    lastFigures.quick = quick;
    lastFigures.endedSteady = endedSteady;
    lastFigures.loadHeld = loadHeld;
    if (!lastFigures.givesRate()) {
        emit testFailed();
        return;
    }
    const BandwidthFigures::Means &m = lastFigures.means;
    log.major(QStringLiteral("Last avg:") + BandwidthFigures::kbits(m.last));
    log.major(QStringLiteral("Mid avg:") + BandwidthFigures::kbits(m.middle));
    log.major(QStringLiteral("Totle avg:") + BandwidthFigures::kbits(m.overall));
    log.major(QStringLiteral("Settled median:") + BandwidthFigures::kbits(lastFigures.settled.median));
    emit testResult(lastFigures.settled.median);
}

void UdpCheckingEnd::tearDown()
{
    stopSide();
    channel.release();
    tickTimer.stop();
    measuring = false;
    steadyEndDue = false;
    dropLoad();
}

void UdpCheckingEnd::dropLoad()
{
    const bool wasHolding = load.holding();
    loadHeld = load.held();
    load = WorkingLoad();
    if (wasHolding)
        emit workingLoad(false);
}
