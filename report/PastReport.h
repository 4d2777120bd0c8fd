#ifndef PASTREPORT_H
#define PASTREPORT_H

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>

#include "Verdict.h"

// An earlier check, as its JSON report beside the log files tells it: when,
// with whom, the measured rate and the verdict. The files are the user's to
// edit, so reading them expects anything: what is not a report, or not one
// this program could have written, is skipped.
struct PastReport
{
    QDateTime time;
    QString peer;
    double bitsPerSecond = -1;  // -1: not measured
    bool passed = false;
    bool interrupted = false;
    // The report's verdict and its reason; none in a report written before
    // there were verdicts.
    std::optional<Verdict::Level> level;
    QString reason;
    // The report's text beside it (<name>.txt); empty when there is none.
    QString textFile;

    // "good", "problems" or "failed"; for an older report "passed", "failed"
    // or "interrupted".
    QString verdict() const;

    // A report's JSON; nothing when it is not one.
    static std::optional<PastReport> fromJson(const QByteArray &json);
    // The reports in `folder`, newest first; at most `limit` of the newest
    // files are read, each only when it is no larger than maxFileBytes and
    // openOwnFile() opens it.
    static QList<PastReport> inFolder(const QString &folder, int limit = maxReports);

    // Opens `path` for reading only when it is a regular file of this
    // process's own user, itself and not through a link: a report folder
    // may hold what this program never wrote, and a link or a device named
    // like a report must not lead the reading elsewhere or make it wait.
    static bool openOwnFile(QFile *file, const QString &path);

    // A report is a few KiB; with maxReports this bounds what one listing reads.
    static constexpr qint64 maxFileBytes = 64 * 1024;
    static constexpr int maxReports = 200;
    // A reason is one short sentence; an edited file's longer one is cut.
    static constexpr int maxReasonLength = 200;
    static constexpr int maxPeerChars = 64;
};

#endif
