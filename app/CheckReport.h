#ifndef CHECKREPORT_H
#define CHECKREPORT_H

#include "CheckSequence.h"
#include "bandwidth/BandwidthUdpTester.h"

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

    enum class Measurement { NotRun, NoPort, Failed, Measured };

    struct Bandwidth {
        Measurement measurement = Measurement::NotRun;
        double bitsPerSec = 0;
        // The three means the result is chosen from, in bits per second.
        double lastMean = 0;
        double middleMean = 0;
        double overallMean = 0;
        // One receive rate per second, in KiB per second.
        QList<double> samples;
        qint64 bytes = 0;
        qint64 datagrams = 0;
        qint64 expected = 0;  // datagrams the peer sent, from their numbers
        qint64 lost = 0;
        qint64 outOfOrder = 0;

        // Lost datagrams in percent of those sent; 0 when nothing was sent.
        double lossPercent() const;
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
    Bandwidth bandwidth;
    QStringList diagnosis;

    // The report of the sequence's last check, with this machine's
    // addresses and network as they are now and the diagnosis filled in.
    static CheckReport compose(const CheckSequence::CheckResult &result, const BandwidthUdpTester::Figures &figures);

    // True when every stage ran and passed.
    bool passed() const;

    QJsonObject toJson() const;
    QString toText() const;

    // "DorselDiagnosisTool-report-yyMMdd-hhmmss": the log folder's purge
    // takes reports with the log files.
    QString baseName() const;
    // Writes <folder><baseName>.json and .txt; false with `error` set when
    // either could not be written.
    bool writeTo(const QString &folder, QString *error = nullptr) const;

    // A rate in decimal megabits per second with three significant figures,
    // as network tools print it.
    static QString megabits(double bitsPerSec);
    static QString outcomeName(Outcome outcome);
    static QString measurementName(Measurement measurement);
};

#endif
