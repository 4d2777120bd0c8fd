#include "LogFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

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
    // Logs and reports name this user's peers and networks: the folders
    // made here, and the log folder itself, are for this user alone.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QString leaf = QDir::cleanPath(folder);
    QStringList missing;
    for (QString path = leaf; !QFileInfo::exists(path); path = QFileInfo(path).path()) {
        missing.prepend(path);
        if (QFileInfo(path).path() == path)
            break;
    }
    for (const QString &path : std::as_const(missing)) {
        if (!QDir().mkdir(path, ownerOnly) && !QFileInfo(path).isDir())
            return false;
    }
    return QFileInfo(leaf).isDir() && QFile::setPermissions(leaf, ownerOnly);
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
