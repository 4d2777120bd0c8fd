#include "QDebugLogger.h"
#include "LogLine.h"

#include <QDebug>

QDebugLogger::QDebugLogger() = default;

void QDebugLogger::moduleRegistered(QString, int) {}

void QDebugLogger::start() {}

void QDebugLogger::stop() {}

void QDebugLogger::log(int module, LogSystem::LogLevel level, QString text)
{
    qDebug().noquote() << LogLine::format(logSystem, module, level, text);
}
