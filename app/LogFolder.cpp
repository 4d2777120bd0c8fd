#include "LogFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

const char LogFolder::fileTag[] = "DorselDiagnosisTool-";

LogFolder::LogFolder(const QString &path)
    : folder(path)
{
}

QString LogFolder::documentsLogPath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(QStringLiteral("%1/Tesk/Log/Common").arg(documents)).absolutePath() + QLatin1Char('/');
}

bool LogFolder::make() const
{
    return QDir().mkpath(folder);
}

void LogFolder::purge(const QDateTime &now) const
{
    const QDate today = now.date();
    const auto files = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        // Whole calendar days: the time of day does not count.
        const qint64 age = file.lastModified().date().daysTo(today);
        if (age > maxAgeDays && file.fileName().contains(QLatin1String(fileTag), Qt::CaseSensitive))
            QFile::remove(file.absoluteFilePath());
    }
}

QString LogFolder::logFilePattern() const
{
    return folder + QLatin1String(fileTag) + QLatin1String("YYMMDD-999.log");
}
