#include "UdpUploadTester.h"

#include "bandwidth/BandwidthUdpTester.h"
#include "bandwidth/SendUdpThread.h"
#include "bandwidth/SettledRate.h"
#include "common/DescriptorHeadroom.h"
#include "common/ModuleLog.h"
#include "wire/ServiceProtocol.h"

#include <QTcpSocket>

namespace {
const int progressCheckMs = 250;
}

UdpUploadTester::UdpUploadTester()
    : lengthMs(BandwidthUdpTester::testMs)
{
    answerTimer.setSingleShot(true);
    connect(&answerTimer, &QTimer::timeout, this, &UdpUploadTester::answerTimeout);
    progressTimer.setInterval(progressCheckMs);
    connect(&progressTimer, &QTimer::timeout, this, &UdpUploadTester::checkProgress);
}

UdpUploadTester::~UdpUploadTester()
{
    tearDown();
}

void UdpUploadTester::startTest(const QHostAddress &address, quint16 port)
{
    tearDown();
    peer = address;
    received.clear();
    rateControl = RateControl();
    samples.clear();
    ticks.clear();
    total = 0;
    sentAtReport = 0;
    jitterUs = -1;
    lastFigures = BandwidthFigures();

    if (!DescriptorHeadroom::available()) {
        QTimer::singleShot(0, this, [this] { fail(QStringLiteral("no descriptor to spare")); });
        return;
    }
    state = State::Greeting;
    commandConnection = new QTcpSocket(this);
    commandConnection->setReadBufferSize(maxReadBytes);
    connect(commandConnection, &QTcpSocket::readyRead, this, &UdpUploadTester::readPeer);
    connect(commandConnection, &QAbstractSocket::errorOccurred, this, &UdpUploadTester::connectionError);
    commandConnection->connectToHost(peer, port);
    answerTimer.start(greetingMs);
}

void UdpUploadTester::readPeer()
{
    if (!commandConnection)
        return;
    received += commandConnection->read(maxReadBytes - received.size());
    if (state == State::Greeting) {
        const ServiceProtocol::GreetingRead greeting = ServiceProtocol::readGreeting(received);
        if (greeting == ServiceProtocol::GreetingRead::Incomplete)
            return;
        // The greeting is all a peer sends before it is asked.
        received.clear();
        ask();
        return;
    }
    ServiceProtocol::Request message;
    while (state != State::Idle && ServiceProtocol::takeMessage(&received, &message)) {
        if (state == State::Asked && message.word == ServiceProtocol::udpUploadPort)
            startSending(quint16(message.argument));
        else if (state == State::Sending && message.word == ServiceProtocol::currentUdpBandwidth)
            takeReport(message.argument);
        else if (state == State::Sending && message.word == ServiceProtocol::udpUploadJitter)
            jitterUs = message.argument;
    }
    // A full buffer without a whole message never becomes one.
    if (received.size() >= maxReadBytes)
        received.clear();
}

void UdpUploadTester::ask()
{
    state = State::Asked;
    commandConnection->write(ServiceProtocol::encode(ServiceProtocol::startUdpUploadTest, 0));
    ModuleLogs::udpUploadTester.major(QStringLiteral("Start UDP upload test!"));
    answerTimer.start(answerMs);
}

void UdpUploadTester::answerTimeout()
{
    if (state == State::Greeting) {
        fail(QStringLiteral("no greeting"));
        return;
    }
    ModuleLogs::udpUploadTester.major(QStringLiteral("No answer to the UDP upload test request: not offered"));
    tearDown();
    emit notOffered();
}

void UdpUploadTester::startSending(quint16 udpPort)
{
    answerTimer.stop();
    if (udpPort == 0) {
        fail(QStringLiteral("invalid UDP port"));
        return;
    }
    state = State::Sending;
    ModuleLogs::udpUploadTester.major(QStringLiteral("UDP upload to port:") + QString::number(udpPort));
    sendThread = new SendUdpThread;
    // The target first: it sets the datagram size that the pacing uses.
    sendThread->setTarget(peer, udpPort);
    sendThread->setSource(commandConnection->localAddress());
    sendThread->setSpeed(rateControl.rate());
    sendThread->start(QThread::InheritPriority);
    testClock.start();
    sinceReport.start();
    progressTimer.start();
}

void UdpUploadTester::takeReport(qint32 bytes)
{
    const qint64 interval = qMax<qint64>(1, sinceReport.restart());
    const qint64 delta = qMax(0, bytes);
    total += delta;
    samples.append(double(((delta / interval) * 1000) / 1024));
    // All datagrams are of one size: the bytes tell how many arrived.
    const qint64 sentNow = sendThread->datagramsSent();
    const qint64 sent = sentNow - sentAtReport;
    sentAtReport = sentNow;
    ticks.append(BandwidthFigures::Tick{sent, qMin(sent, delta / sendThread->datagramSize()), interval});

    const RateControl::RateChange change = rateControl.apply(bytes);
    ModuleLogs::udpUploadTester.minor(QString::fromLatin1(change.note));
    sendThread->setSpeed(change.rate);
}

void UdpUploadTester::checkProgress()
{
    if (testClock.elapsed() > lengthMs) {
        finish();
        return;
    }
    if (sinceReport.elapsed() >= reportStallMs)
        fail(QStringLiteral("the peer stopped reporting"));
}

void UdpUploadTester::finish()
{
    const qint64 elapsed = testClock.elapsed();
    // With an argument, as every message of this exchange: the peer reads
    // them whole from the stream.
    commandConnection->write(ServiceProtocol::encode(ServiceProtocol::stopUdpBandwidthTest, 0));
    commandConnection->flush();
    tearDown();

    BandwidthFigures &f = lastFigures;
    f.samples = samples;
    f.ticks = ticks;
    f.means = BandwidthUdpTester::means(samples, total, elapsed);
    f.settled = SettledRate::of(samples, ticks);
    f.totalBytes = total;
    f.durationMs = elapsed;
    for (const BandwidthFigures::Tick &t : std::as_const(ticks)) {
        f.datagramsExpected += t.sent;
        f.datagramsReceived += t.received;
    }
    f.datagramsLost = f.datagramsExpected - f.datagramsReceived;
    f.jitterMs = jitterUs >= 0 ? double(jitterUs) / 1000 : -1;
    if (total < BandwidthUdpTester::minimumBytes) {
        ModuleLogs::udpUploadTester.major(QStringLiteral("UDP upload test failed: too little arrived"));
        emit testFailed();
        return;
    }
    ModuleLogs::udpUploadTester.major(QStringLiteral("UDP upload settled median:")
                                      + QString::number(f.settled.median / 1024, 'g', 6) + QStringLiteral(" KBit/s"));
    emit testResult(f.settled.median);
}

void UdpUploadTester::connectionError(QAbstractSocket::SocketError error)
{
    fail(QStringLiteral("connection error ") + QString::number(int(error)));
}

void UdpUploadTester::fail(const QString &why)
{
    ModuleLogs::udpUploadTester.major(QStringLiteral("UDP upload test failed: ") + why);
    const qint64 elapsed = state == State::Sending ? testClock.elapsed() : 0;
    tearDown();
    lastFigures.samples = samples;
    lastFigures.ticks = ticks;
    lastFigures.totalBytes = total;
    lastFigures.durationMs = elapsed;
    emit testFailed();
}

void UdpUploadTester::tearDown()
{
    state = State::Idle;
    answerTimer.stop();
    progressTimer.stop();
    if (sendThread) {
        sendThread->stop();
        delete sendThread;
        sendThread = nullptr;
    }
    if (commandConnection) {
        disconnect(commandConnection, nullptr, this, nullptr);
        commandConnection->close();
        commandConnection->deleteLater();
        commandConnection = nullptr;
    }
}
