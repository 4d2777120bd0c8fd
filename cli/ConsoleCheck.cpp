#include "ConsoleCheck.h"

#include "bandwidth/UdpCheckingEnd.h"
#include "check/CheckSession.h"
#include "report/ReportTerms.h"
#include "report/ReportJson.h"
#include "report/ReportText.h"

#include <QJsonDocument>

#include <cstdio>

namespace {
QString took(const CheckSequence::StageTime &time)
{
    return ReportTerms::secondsText(time.durationMs);
}

// How long a direction is measured: "for 40 s", or until steady.
QString lengthText(const CheckSession &session)
{
    if (session.sequence().quick())
        return QStringLiteral("until its rate is steady (%1 to %2 s)")
            .arg(UdpCheckingEnd::quickMinimumSeconds)
            .arg(session.measurementSeconds());
    return QStringLiteral("for %1 s").arg(session.measurementSeconds());
}
}

ConsoleCheck::ConsoleCheck(CheckSession &session, bool json)
    : session(session)
    , sequence(session.sequence())
    , json(json)
    , out(stdout)
    , err(stderr)
{
    connect(&sequence, &CheckSequence::stageStarted, this, &ConsoleCheck::showStage);
    connect(&sequence, &CheckSequence::upnpResult, this, &ConsoleCheck::showUpnp);
    connect(&sequence, &CheckSequence::portResult, this, &ConsoleCheck::showPorts);
    connect(&sequence, &CheckSequence::downloadStarted, this, [this] {
        say(QStringLiteral("Bandwidth: measuring the download %1...").arg(lengthText(this->session)));
    });
    connect(&sequence, &CheckSequence::bandwidthMeasured, this, &ConsoleCheck::showMeasured);
    connect(&sequence, &CheckSequence::bandwidthTestFailed, this,
            [this] { say(ReportTerms::downloadLabel() + QStringLiteral(": failed")); });
    connect(&sequence, &CheckSequence::uploadStarted, this, [this] {
        say(QStringLiteral("Bandwidth: measuring the upload %1...").arg(lengthText(this->session)));
    });
    connect(&sequence, &CheckSequence::measurementTicked, this, &ConsoleCheck::showSecond);
    connect(&sequence, &CheckSequence::uploadEnded, this, [this](const BandwidthResult &result) {
        say(ReportTerms::uploadLabel() + QStringLiteral(": ") + ReportTerms::resultText(result)
            + took(this->sequence.result().bandwidthStage));
    });
    connect(&sequence, &CheckSequence::noBandwidthPort, this,
            [this] { say(QStringLiteral("Bandwidth: not measured, no port of the peer greeted")); });
    connect(&sequence, &CheckSequence::tcpProbeRefused, this,
            [this] { say(QStringLiteral("Ports: the previous TCP probe is still running")); });
    connect(&sequence, &CheckSequence::stoppedByNetworkChange, this,
            [this] { say(QStringLiteral("Network changed! The check stopped.")); });
    connect(&session, &CheckSession::reportReady, this, &ConsoleCheck::conclude);
}

void ConsoleCheck::start(const PeerAddress::Checked &peer)
{
    sequence.start(peer);
}

void ConsoleCheck::interrupt(int signalNumber)
{
    interruptedBy = signalNumber;
    say(QStringLiteral("Interrupted: the check stopped before it ended."));
    if (!session.interruptCheck())
        emit finished(signalStatusBase + signalNumber);
}

// With --json standard output carries the report alone.
void ConsoleCheck::say(const QString &line)
{
    QTextStream &stream = json ? err : out;
    stream << line << Qt::endl;
}

void ConsoleCheck::showStage(CheckSequence::Stage stage)
{
    switch (stage) {
    case CheckSequence::Stage::Upnp:
        say(QStringLiteral("Checking %1").arg(sequence.result().peer.toString()));
        say(QStringLiteral("UPnP: searching for the peer and waiting for its announcements (up to 30 s), "
                           "probing its ports meanwhile..."));
        break;
    case CheckSequence::Stage::Port:
        say(QStringLiteral("Ports: the probes of the peer's TCP test ports and UDP echo port..."));
        break;
    case CheckSequence::Stage::Bandwidth:
        // Taken only where the echo answered.
        if (sequence.result().udpFailedPorts.isEmpty())
            say(QStringLiteral("Bandwidth: round trips through the peer's echo before any load..."));
        break;
    case CheckSequence::Stage::Idle:
    case CheckSequence::Stage::Stopped:
        break;
    }
}

void ConsoleCheck::showUpnp(bool mSearchReceived, bool notifyReceived)
{
    const QString time = took(sequence.result().upnp);
    QStringList others;
    for (const QHostAddress &other : sequence.result().alsoAnswered)
        others << other.toString();
    const QString also = ReportTerms::alsoAnsweredText(others);
    if (mSearchReceived && notifyReceived) {
        say(QStringLiteral("UPnP: passed") + time + (also.isEmpty() ? QString() : QStringLiteral(" (") + also + QLatin1Char(')')));
        return;
    }
    QStringList details = ReportTerms::upnpMissing(mSearchReceived, notifyReceived);
    if (!also.isEmpty())
        details << also;
    say(QStringLiteral("UPnP: failed") + time + QStringLiteral(": ") + details.join(QStringLiteral(", ")));
}

void ConsoleCheck::showPorts(const QList<int> &tcpFailedPorts, const QList<int> &udpFailedPorts)
{
    const QString time = took(sequence.result().port);
    if (tcpFailedPorts.isEmpty() && udpFailedPorts.isEmpty()) {
        say(QStringLiteral("Ports: passed") + time);
        return;
    }
    const QStringList failed = ReportTerms::failedPorts(tcpFailedPorts, udpFailedPorts);
    say(QStringLiteral("Ports: failed") + time + QStringLiteral(": ") + failed.join(QStringLiteral(", ")));
}

void ConsoleCheck::showMeasured(double bitsPerSec)
{
    say(ReportTerms::downloadLabel() + QStringLiteral(": %1 Mbit/s").arg(ReportTerms::megabits(bitsPerSec)));
}

QString ConsoleCheck::secondLine(int seconds, double bitsPerSecond)
{
    const QString interval = QStringLiteral("%1-%2 s").arg(seconds - 1).arg(seconds);
    return interval.rightJustified(9) + ReportTerms::megabits(bitsPerSecond).rightJustified(9) + QStringLiteral(" Mbit/s");
}

void ConsoleCheck::showSecond(CheckSequence::Direction, int seconds, int, double bitsPerSecond)
{
    say(secondLine(seconds, bitsPerSecond));
}

void ConsoleCheck::conclude(const CheckReport &report, bool written, const QString &writeError)
{
    if (json) {
        out << QJsonDocument(ReportJson::of(report)).toJson();
    } else {
        out << Qt::endl << ReportText::of(report);
        if (written)
            out << "Report: " << report.savedAs << ".txt" << Qt::endl;
    }
    out.flush();
    if (!written)
        err << "Could not write the report: " << writeError << Qt::endl;
    if (interruptedBy)
        emit finished(signalStatusBase + interruptedBy);
    else
        emit finished(report.passed() ? passedStatus : failedStatus);
}
