#ifndef LOGSYSTEM_H
#define LOGSYSTEM_H

#include "teskbase_export.h"

#include <QString>
#include <QStringList>

#include <cstdarg>
#include <cstdint>
#include <mutex>

class SysLogger;

// The process-wide log dispatcher: modules register a name for a small id,
// messages are filtered by started state, module mask and level, formatted
// printf-style and handed to the one current logger.
class TESKBASE_EXPORT LogSystem
{
public:
    enum LogLevel : std::int32_t {
        Fatal = 0,
        Critical = 1,
        Error = 2,
        MajorWarning = 3,
        MajorMsg = 4,
        MinorWarning = 5,
        MinorMsg = 6,
        DetailMsg = 7,
    };

    static constexpr int maxModules = 256;
    static constexpr int maskWords = maxModules / 32;

    LogSystem();
    LogSystem(const LogSystem &) = delete;
    LogSystem &operator=(const LogSystem &) = delete;

    static LogSystem *getSysLogSystem();

    int registerLoggedModule(QString name);
    QStringList getRegisteredModules();

    void enableModuleLog(int id);
    void disableModuleLog(int id);
    void enableAllLog();
    void disableAllLog();
    void setLogLevel(LogLevel level);

    void setLogger(SysLogger *logger);
    void startLog();
    void stopLog();

    // A finished text, logged as it is: no printf expansion, so a caller
    // with plain text need not escape its percent signs.
    void logText(int module, LogLevel level, const QString &text);

    // `format` is taken by value on purpose: va_start needs a last named
    // parameter that is not a reference.
    void log(int module, LogLevel level, QString format, ...);
    void log(int module, LogLevel level, QString format, va_list args);

    // Calls with arguments come here first: on its own, a literal 0 as the
    // first argument would convert to a null va_list and select the form
    // above. A va_list argument still selects that form.
    template <typename First, typename... Rest>
    void log(int module, LogLevel level, QString format, First first, Rest... rest)
    {
        void (LogSystem::*printfForm)(int, LogLevel, QString, ...) = &LogSystem::log;
        (this->*printfForm)(module, level, format, first, rest...);
    }

private:
    friend class LogDiagnoseEntity;

    bool passes(int module, int level) const;
    bool accepts(int module, int level);
    // Filters and delivers a finished text; no printf expansion.
    void dispatch(int module, LogLevel level, const QString &text);
    void deliver(int module, LogLevel level, const QString &text);
    void replaceLogger(SysLogger *logger);

    // Standard mutexes, so that ThreadSanitizer sees the ordering they give.
    std::mutex stateMutex;
    std::recursive_mutex outputMutex;
    QStringList moduleNames;
    int lastModuleId;
    SysLogger *logger;
    int logLevel;
    bool started;
    std::uint32_t moduleMask[maskWords];
    bool inLoggerCall;
};

#endif
