#ifndef TESTLENGTH_H
#define TESTLENGTH_H

#include "check/ServiceSettings.h"

#include <QStringList>
#include <QtGlobal>

// Whole checks whose point is not the measured figure measure for fewer
// seconds each way: CTest names the length in the test's environment
// (DORSEL_TEST_MEASUREMENT_SECONDS); unset, they measure the full length.
// The program itself never reads it: it gets the length as the user would.
namespace TestLength {

inline int seconds()
{
    return qEnvironmentVariableIntValue("DORSEL_TEST_MEASUREMENT_SECONDS");
}

// For a window or a session made in the test's own process.
inline ServiceSettings settings()
{
    ServiceSettings settings;
    if (seconds() > 0)
        settings.measurementSeconds = seconds();
    return settings;
}

// For a program the test starts.
inline QStringList options()
{
    if (seconds() <= 0)
        return {};
    return {QStringLiteral("--length"), QString::number(seconds())};
}

}

#endif
