#include "PastReport.h"

#include "LogFolder.h"

#include "common/PeerText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QLatin1String reportInfix("report-");
const QLatin1String measured("measured");
}

QString PastReport::verdict() const
{
    if (level)
        return Verdict::name(*level);
    if (interrupted)
        return QStringLiteral("interrupted");
    return passed ? QStringLiteral("passed") : QStringLiteral("failed");
}

std::optional<PastReport> PastReport::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject report = document.object();
    const QJsonValue time = report.value(QLatin1String("time"));
    const QJsonValue peer = report.value(QLatin1String("peer"));
    const QJsonValue passed = report.value(QLatin1String("passed"));
    if (!time.isString() || !peer.isString() || !passed.isBool())
        return std::nullopt;

    PastReport r;
    r.time = QDateTime::fromString(time.toString(), Qt::ISODate);
    if (!r.time.isValid())
        return std::nullopt;
    // Shown in a row of its own: an address, or a peer's name at most.
    r.peer = PeerText::clean(peer.toString(), maxPeerChars);
    r.passed = passed.toBool();
    r.interrupted = report.value(QLatin1String("interrupted")).toBool(false);
    r.level = Verdict::fromName(report.value(QLatin1String("verdict")).toString());
    if (r.level)
        r.reason = report.value(QLatin1String("verdictReason")).toString().left(maxReasonLength);
    // Older reports hold a rate of 0 for what was not measured: the
    // measurement's outcome decides. Reports before schema 3 keep the
    // download's figures under bandwidth.figures, with the outcome as
    // "measurement".
    const QJsonObject bandwidth = report.value(QLatin1String("bandwidth")).toObject();
    const bool schema3 = bandwidth.contains(QLatin1String("download"));
    const QJsonObject download = bandwidth.value(QLatin1String(schema3 ? "download" : "figures")).toObject();
    const QJsonValue rate = download.value(QLatin1String("bitsPerSecond"));
    if (download.value(QLatin1String(schema3 ? "result" : "measurement")).toString() == measured && rate.isDouble()
        && std::isfinite(rate.toDouble()) && rate.toDouble() >= 0)
        r.bitsPerSecond = rate.toDouble();
    return r;
}

bool PastReport::openOwnFile(QFile *file, const QString &path)
{
    // Checked on the open file, so that nothing can be swapped in between;
    // O_NONBLOCK keeps a FIFO from holding the open until a writer comes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

QList<PastReport> PastReport::inFolder(const QString &folder, int limit)
{
    // The names carry the time, so the newest sort last.
    const QString pattern = QLatin1String(LogFolder::fileTag) + reportInfix + QStringLiteral("*.json");
    QFileInfoList files = QDir(folder).entryInfoList({pattern}, QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::Reversed);
    if (files.size() > limit)
        files.resize(limit);

    QList<PastReport> reports;
    for (const QFileInfo &info : files) {
        if (info.size() > maxFileBytes)
            continue;
        QFile file;
        if (!openOwnFile(&file, info.filePath()))
            continue;
        // The file may have grown since it was listed.
        const QByteArray json = file.read(maxFileBytes + 1);
        if (json.size() > maxFileBytes)
            continue;
        std::optional<PastReport> report = fromJson(json);
        if (!report)
            continue;
        const QString text = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".txt");
        QFile textFile;
        if (openOwnFile(&textFile, text))
            report->textFile = text;
        reports.append(*report);
    }
    std::stable_sort(reports.begin(), reports.end(),
                     [](const PastReport &a, const PastReport &b) { return a.time > b.time; });
    return reports;
}
