#ifndef LOGTOMODULE_H
#define LOGTOMODULE_H

#include <QString>

// Logs one finished message under `module`, registering the module name
// with the log system on its first use. Safe from any thread.
void logToModule(const QString &module, int level, const QString &text);

// The log system's id for `module`, registered on first use and remembered
// for the rest of the run; negative when the log system refused it.
int loggedModuleId(const QString &module);

#endif
