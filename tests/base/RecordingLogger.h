#ifndef RECORDINGLOGGER_H
#define RECORDINGLOGGER_H

#include <LogSystem.h>
#include <SysLogger.h>

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

// Records what a log system hands its logger, and reports calls that
// overlap or arrive while the logger is stopped.
class RecordingLogger : public SysLogger
{
public:
    struct Message {
        int module;
        int level;
        QString text;
    };

    void moduleRegistered(QString name, int id) override
    {
        QMutexLocker locker(&mutex);
        registered.append(QStringLiteral("%1=%2").arg(name).arg(id));
    }
    void start() override
    {
        QMutexLocker locker(&mutex);
        running = true;
        ++starts;
    }
    void stop() override
    {
        QMutexLocker locker(&mutex);
        running = false;
    }
    void log(int module, LogSystem::LogLevel level, QString text) override
    {
        if (inCall.fetchAndAddOrdered(1) != 0)
            overlaps.fetchAndAddOrdered(1);
        {
            QMutexLocker locker(&mutex);
            if (!running && requireRunning)
                ++whileStopped;
            messages.append({module, level, text});
        }
        onLog(module, level, text);
        inCall.fetchAndAddOrdered(-1);
    }

    QStringList texts() const
    {
        QMutexLocker locker(&mutex);
        QStringList all;
        for (const Message &message : messages)
            all.append(message.text);
        return all;
    }
    QList<Message> all() const
    {
        QMutexLocker locker(&mutex);
        return messages;
    }
    LogSystem *attachedTo() const { return logSystem; }

    // Set false for loggers that are installed without being started.
    bool requireRunning = true;
    QAtomicInt overlaps;
    int whileStopped = 0;
    int starts = 0;
    QStringList registered;

protected:
    virtual void onLog(int, LogSystem::LogLevel, const QString &) {}

private:
    mutable QMutex mutex;
    QAtomicInt inCall;
    bool running = false;
    QList<Message> messages;
};

#endif
