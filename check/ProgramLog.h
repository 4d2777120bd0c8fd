#ifndef PROGRAMLOG_H
#define PROGRAMLOG_H

#include <LogSystem.h>

#include <memory>

class AutoSerialFileLogger;

// The program's log file for one run: installs a dated serial file logger
// in the log system and starts logging; stop() ends logging and detaches
// the logger, so the file is complete before the window is torn down.
class ProgramLog
{
public:
    explicit ProgramLog(LogSystem *system);
    ~ProgramLog();
    ProgramLog(const ProgramLog &) = delete;
    ProgramLog &operator=(const ProgramLog &) = delete;

    void start(const QString &filePattern);
    void stop();

    static constexpr LogSystem::LogLevel threshold = LogSystem::MajorMsg;

private:
    LogSystem *system;
    std::unique_ptr<AutoSerialFileLogger> logger;
};

#endif
