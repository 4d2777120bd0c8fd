#ifndef REPORTTERMS_H
#define REPORTTERMS_H

#include "CheckReport.h"

#include <QString>
#include <QStringList>

// The words and numbers a report is told in, shared by its text, its JSON,
// the terminal, the window and the diagnosis, so that each says a thing
// the same way.
class ReportTerms
{
    // Three significant figures, whole from 1000 on.
    static QString threeFigures(double value);

public:
    // A rate in decimal megabits per second with three significant figures,
    // as network tools print it.
    static QString megabits(double bitsPerSec);
    // An amount of data in decimal megabytes, likewise.
    static QString megabytes(double bytes);
    // " (12.3 s)", or nothing for a stage that has not ended.
    static QString secondsText(qint64 durationMs);
    static QString outcomeName(CheckReport::Outcome outcome);
    static QString measurementName(BandwidthResult::Outcome outcome);
    // The two directions, as a person reads them.
    static QString downloadLabel();
    static QString uploadLabel();
    // "63.1 Mbit/s", or what became of the measurement ("not offered").
    static QString resultText(const BandwidthResult &result);
    // "refused", "unreachable"; empty for None.
    static QString causeName(TcpClients::FailureCause cause);

    // What a failed UPnP stage lacked, and which ports failed ("TCP 8558"),
    // as both the report and the terminal name them.
    static QStringList upnpMissing(bool mSearchReceived, bool notifyReceived);
    // "also answered: 192.0.2.3, 192.0.2.4"; empty for none.
    static QString alsoAnsweredText(const QStringList &alsoAnswered);
    static QStringList failedPorts(const QList<int> &tcpFailedPorts, const QList<int> &udpFailedPorts);
};

#endif
