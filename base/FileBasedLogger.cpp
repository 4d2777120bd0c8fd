#include "FileBasedLogger.h"
#include "LogLine.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <chrono>

namespace {
// Names another instance may take between the look and the opening.
const int maxNameAttempts = 100;
}

FileBasedLogger::FileBasedLogger(bool append)
    : append(append)
    , createNewFiles(false)
    , opened(false)
    , file(nullptr)
    , unflushed(false)
    , flusherQuits(false)
{
}

FileBasedLogger::~FileBasedLogger()
{
    {
        std::lock_guard<std::mutex> lock(fileMutex);
        flusherQuits = true;
    }
    flushWanted.notify_all();
    if (flusher.joinable())
        flusher.join();
    FileBasedLogger::stop();
}

void FileBasedLogger::setCreateNewFiles(bool createNew)
{
    std::lock_guard<std::recursive_mutex> life(lifeMutex);
    createNewFiles = createNew;
}

void FileBasedLogger::moduleRegistered(QString, int) {}

void FileBasedLogger::start()
{
    std::lock_guard<std::recursive_mutex> life(lifeMutex);
    {
        std::lock_guard<std::mutex> lock(fileMutex);
        if (opened)
            return;
    }
    QString name;
    QFile *opening = openNextFile(&name);
    if (!opening) {
        const QString warning = QStringLiteral("Unable to open log file \" \"%1\" \"! ").arg(name);
        qWarning("%s", qUtf8Printable(warning));
        return;
    }
    // A running program's file shows at once that it runs.
    opening->write(LogLine::header(QDateTime::currentDateTime()));
    opening->flush();

    std::lock_guard<std::mutex> lock(fileMutex);
    file = opening;
    opened = true;
    if (!flusher.joinable())
        flusher = std::thread(&FileBasedLogger::runFlusher, this);
}

QFile *FileBasedLogger::openNextFile(QString *name)
{
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text;
    if (createNewFiles)
        mode |= QIODevice::NewOnly;
    else
        mode |= append ? QIODevice::Append : QIODevice::Truncate;

    for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
        *name = getFileName();
        auto *opening = new QFile(*name);
        if (opening->open(mode))
            return opening;
        delete opening;
        // Another instance created it since the name was handed out.
        if (!createNewFiles || !QFileInfo::exists(*name))
            break;
    }
    return nullptr;
}

void FileBasedLogger::stop()
{
    std::lock_guard<std::recursive_mutex> life(lifeMutex);
    QFile *closing = nullptr;
    {
        std::lock_guard<std::mutex> lock(fileMutex);
        if (!opened)
            return;
        closing = file;
        file = nullptr;
        opened = false;
        unflushed = false;
    }
    closing->close();
    delete closing;
}

void FileBasedLogger::log(int module, LogSystem::LogLevel level, QString text)
{
    const QByteArray line = LogLine::fileLine(logSystem, module, level, text);
    std::lock_guard<std::mutex> lock(fileMutex);
    if (!opened)
        return;
    file->write(line);
    if (!unflushed) {
        unflushed = true;
        flushWanted.notify_one();
    }
}

// Flushes the file flushDelayMs after the first line that is not on disk
// yet; the lines that follow meanwhile go along with it. Sleeps while
// nothing is waiting, so an idle logger costs nothing.
void FileBasedLogger::runFlusher()
{
    const auto delay = std::chrono::milliseconds(flushDelayMs);
    std::unique_lock<std::mutex> lock(fileMutex);
    while (!flusherQuits) {
        flushWanted.wait(lock, [this] { return unflushed || flusherQuits; });
        flushWanted.wait_for(lock, delay, [this] { return flusherQuits; });
        if (opened && unflushed)
            file->flush();
        unflushed = false;
    }
}
