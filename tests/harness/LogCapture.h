#ifndef LOGCAPTURE_H
#define LOGCAPTURE_H

#include <LogSystem.h>
#include <SysLogger.h>

#include <QList>
#include <QMutex>
#include <QString>

// Records every message the process-wide log system delivers, for tests that
// check log lines. While it lives it is the installed logger, at threshold 7
// (the component's own level choices are still visible in `level`).
class LogCapture : public SysLogger
{
public:
    struct Line {
        QString module;
        int level;
        QString text;
    };

    explicit LogCapture(LogSystem::LogLevel threshold = LogSystem::DetailMsg);
    ~LogCapture() override;

    QList<Line> lines() const;
    // Lines of one module, optionally only those whose text starts with `prefix`.
    QList<Line> lines(const QString &module, const QString &prefix = QString()) const;
    bool contains(const QString &module, int level, const QString &text) const;
    void clear();

    void moduleRegistered(QString, int) override {}
    void start() override {}
    void stop() override {}
    void log(int module, LogSystem::LogLevel level, QString text) override;

private:
    mutable QMutex mutex;
    QList<Line> recorded;
};

#endif
