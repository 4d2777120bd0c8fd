#ifndef FILEBASEDLOGGER_H
#define FILEBASEDLOGGER_H

#include "SysLogger.h"

#include <QString>

class QFile;

// A logger that writes one line per message into a text file: the file is
// opened with a header line at start() and closed at stop(). Which file is
// asked from getFileName().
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

private:
    bool append;
    bool opened;
    QFile *file;
};

#endif
