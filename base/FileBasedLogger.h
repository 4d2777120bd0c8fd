#ifndef FILEBASEDLOGGER_H
#define FILEBASEDLOGGER_H

#include "SysLogger.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

class QFile;

// A logger that writes one line per message into a text file: the file is
// opened with a header line at start() and closed at stop(). Which file is
// asked from getFileName().
//
// Lines are buffered, and reach the file at the latest flushDelayMs after
// they were written, so a program that is killed loses at most its last
// moment of lines. start(), stop() and log() exclude each other, so a
// logger stopped by its owner while the log system (or a diagnosis that
// redirected it) still calls log() from other threads is safe.
class TESKBASE_EXPORT FileBasedLogger : public SysLogger
{
public:
    explicit FileBasedLogger(bool append);
    ~FileBasedLogger() override;
    FileBasedLogger(const FileBasedLogger &) = delete;
    FileBasedLogger &operator=(const FileBasedLogger &) = delete;

    void moduleRegistered(QString name, int id) override;
    void start() override;
    void stop() override;
    void log(int module, LogSystem::LogLevel level, QString text) override;
    virtual QString getFileName() = 0;

    static constexpr int flushDelayMs = 500;

protected:
    // Each start creates a new file: a name that exists already (another
    // instance took it meanwhile) is passed over for the next getFileName().
    void setCreateNewFiles(bool createNew);

private:
    QFile *openNextFile(QString *name);
    void runFlusher();

    bool append;
    bool createNewFiles;
    bool opened;
    QFile *file;

    // Serialises start() and stop(); recursive, since getFileName() runs
    // under it and is the subclass's.
    std::recursive_mutex lifeMutex;
    std::mutex fileMutex; // guards opened, file and the flusher's state
    std::condition_variable flushWanted;
    bool unflushed;
    bool flusherQuits;
    std::thread flusher;
};

#endif
