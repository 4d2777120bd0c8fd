#include "FileBasedLogger.h"
#include "LogLine.h"

#include <QDateTime>
#include <QFile>
#include <QtDebug>

FileBasedLogger::FileBasedLogger(bool append)
    : append(append)
    , opened(false)
    , file(nullptr)
{
}

FileBasedLogger::~FileBasedLogger()
{
    FileBasedLogger::stop();
}

void FileBasedLogger::moduleRegistered(QString, int) {}

void FileBasedLogger::start()
{
    if (opened)
        return;
    const QString name = getFileName();
    file = new QFile(name);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text
        | (append ? QIODevice::Append : QIODevice::Truncate);
    if (!file->open(mode)) {
        const QString warning = QStringLiteral("Unable to open log file \" \"%1\" \"! ").arg(name);
        qWarning("%s", qUtf8Printable(warning));
        delete file;
        file = nullptr;
        return;
    }
    file->write(LogLine::header(QDateTime::currentDateTime()));
    opened = true;
}

void FileBasedLogger::stop()
{
    if (!opened)
        return;
    file->close();
    delete file;
    file = nullptr;
    opened = false;
}

void FileBasedLogger::log(int module, LogSystem::LogLevel level, QString text)
{
    if (!opened)
        return;
    file->write(LogLine::fileLine(logSystem, module, level, text));
}
