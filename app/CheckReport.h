#ifndef CHECKREPORT_H
#define CHECKREPORT_H

#include "CheckSequence.h"
#include "HostFacts.h"
#include "bandwidth/BandwidthResult.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What one check found, kept for the person who reads it later: both
// machines, each stage's outcome and duration, the failed ports, the
// bandwidth figures and the plain-language diagnosis. Written beside the
// log files as JSON and as readable text.
class CheckReport
{
public:
    enum class Outcome { NotRun, Passed, Failed, Stopped };

    struct Stage {
        Outcome outcome = Outcome::NotRun;
        qint64 durationMs = -1;
    };

    QDateTime time;
    QStringList localAddresses;
    QString peer;
    QString ssid;

    Stage upnp;
    Stage ports;
    Stage bandwidthStage;
    bool mSearchReceived = false;
    bool notifyReceived = false;
    QList<int> tcpFailedPorts;
    QList<int> udpFailedPorts;
    BandwidthResult bandwidth;
    // Filled in beside the report (Diagnosis), which reads the rest.
    QStringList diagnosis;
    // Where writeTo() put the report: the folder and the name without its
    // extension; empty before.
    QString savedAs;

    // The report of a check's result on the machine `host` describes.
    static CheckReport compose(const CheckSequence::CheckResult &result, const HostFacts &host);

    // True when every stage ran and passed.
    bool passed() const;

    QJsonObject toJson() const;
    QString toText() const;

    // "DorselDiagnosisTool-report-yyMMdd-hhmmss": the log folder's purge
    // takes reports with the log files.
    QString baseName() const;
    // Writes <folder><name>.json and .txt, the name being baseName() or,
    // when a report holds that name already, the first free one of
    // baseName()-2, -3, ...; an existing file is never replaced. Sets
    // savedAs; false with `error` set when either could not be written.
    bool writeTo(const QString &folder, QString *error = nullptr);
    static constexpr int maxNameTries = 100;

    // A rate in decimal megabits per second with three significant figures,
    // as network tools print it.
    static QString megabits(double bitsPerSec);
    // " (12.3 s)", or nothing for a stage that has not ended.
    static QString secondsText(qint64 durationMs);
    static QString outcomeName(Outcome outcome);
    static QString measurementName(BandwidthResult::Outcome outcome);

    // What a failed UPnP stage lacked, and which ports failed ("TCP 8558"),
    // as both the report and the terminal name them.
    static QStringList upnpMissing(bool mSearchReceived, bool notifyReceived);
    static QStringList failedPorts(const QList<int> &tcpFailedPorts, const QList<int> &udpFailedPorts);
};

#endif
