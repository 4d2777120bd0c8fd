#ifndef CHECKREPORT_H
#define CHECKREPORT_H

#include "CheckSequence.h"
#include "HostFacts.h"
#include "PeerFacts.h"
#include "bandwidth/BandwidthResult.h"
#include "reach/LatencyFigures.h"
#include "reach/RoundTrip.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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
    WifiFacts wifiAtStart;
    WifiFacts wifiAtEnd;
    // Round trips through the peer's echo before the measurement and while
    // its data flowed, gathered beside the sequence; not measured (empty)
    // for a phase the check never reached.
    LatencyFigures latencyIdle;
    LatencyFigures latencyDownload;
    // What the peer told of itself, asked for beside the check.
    PeerFacts peerFacts;
    // The answered probes while the data flowed, for the chart.
    QList<RoundTrip> roundTripsDownload;
    LatencyFigures latencyUpload;
    QList<RoundTrip> roundTripsUpload;

    Stage upnp;
    Stage ports;
    Stage bandwidthStage;
    bool mSearchReceived = false;
    bool notifyReceived = false;
    // Other instances that answered during the UPnP stage, not counted.
    QStringList alsoAnswered;
    QList<int> tcpFailedPorts;
    QList<int> udpFailedPorts;
    // The check was decided before the UDP echo answered or timed out.
    bool udpProbed = true;
    // Every TCP port failed for this one cause, which decided the check.
    TcpClients::FailureCause certainCause = TcpClients::FailureCause::None;
    // Peer → this machine; the stage's outcome and the grade go by it.
    BandwidthResult bandwidth;
    // This machine → peer, measured after the download when the peer
    // offers it; a failed upload fails the stage too.
    BandwidthResult upload;
    // The program was asked to end during the check: the stage it was in
    // and those after it are Stopped.
    bool interrupted = false;
    // Filled in beside the report (Diagnosis), which reads the rest: each
    // finding's text, and its stable id at the same index.
    QStringList diagnosis;
    QStringList findingIds;
    // Where writeTo() put the report: the folder and the name without its
    // extension; empty before.
    QString savedAs;
    // The chart's file beside the report (name only); empty when none was
    // written.
    QString chartFile;

    // The report of a check's result on the machine `host` describes, on
    // top of what was `gathered` beside the sequence for the same check
    // (round trips, the peer's facts). Round trips while nothing was
    // uploaded (the peer offers no upload) are left out: they tell nothing.
    static CheckReport compose(const CheckSequence::CheckResult &result, const HostFacts &host,
                               const CheckReport &gathered);
    static CheckReport compose(const CheckSequence::CheckResult &result, const HostFacts &host);

    // True when every stage ran and passed (never for an interrupted check).
    bool passed() const;

    // The JSON's layout, for scripts: raised when a field changes meaning
    // or goes; new fields alone leave it.
    static constexpr int jsonSchema = 2;

    QJsonObject toJson() const;
    QString toText() const;

    // "DorselDiagnosisTool-report-yyMMdd-hhmmss": the log folder's purge
    // takes reports with the log files.
    QString baseName() const;
    // Draws the report's chart into the file at `path`; false when it
    // could not.
    using ChartWriter = std::function<bool(const CheckReport &report, const QString &path)>;

    // Writes <folder><name>.json and .txt, the name being baseName() or,
    // when a report holds that name already, the first free one of
    // baseName()-2, -3, ...; an existing file is never replaced. With a
    // `chart` writer and a measurement to draw, <name>.png first, which
    // the report then names. Sets savedAs; false with `error` set when the
    // JSON or the text could not be written.
    bool writeTo(const QString &folder, QString *error = nullptr, const ChartWriter &chart = {});
    static constexpr int maxNameTries = 100;

    // A rate in decimal megabits per second with three significant figures,
    // as network tools print it.
    static QString megabits(double bitsPerSec);
    // " (12.3 s)", or nothing for a stage that has not ended.
    static QString secondsText(qint64 durationMs);
    static QString outcomeName(Outcome outcome);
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
