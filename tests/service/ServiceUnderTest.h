#ifndef SERVICEUNDERTEST_H
#define SERVICEUNDERTEST_H

#include "harness/LogCapture.h"
#include "service/TcpServers.h"

#include <QSignalSpy>

// The TCP test service for one test function, with its log lines and its
// two signals recorded.
struct ServiceUnderTest
{
    LogCapture capture;
    TcpServers service;
    QSignalSpy started{&service, &TcpServers::startSendingData};
    QSignalSpy stopped{&service, &TcpServers::stopSendingData};
};

#endif
