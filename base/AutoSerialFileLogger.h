#ifndef AUTOSERIALFILELOGGER_H
#define AUTOSERIALFILELOGGER_H

#include "FileBasedLogger.h"

#include <QDate>

// A file logger that opens a new, dated and serially numbered file at each
// start. A pattern such as "folder/App-YYMMDD-999.log" gives
// folder/App-120305-001.log, then -002.log, ... (YYYYMMDD for a four-digit
// year; the count of 9s is the minimum serial width). A pattern without
// that form is used as a plain file name, appended to.
class TESKBASE_EXPORT AutoSerialFileLogger : public FileBasedLogger
{
public:
    explicit AutoSerialFileLogger(QString pattern);
    ~AutoSerialFileLogger() override;

    QString getFileName() override;

protected:
    // Today's local date; tests override it to cross midnight.
    virtual QDate currentDate() const;

private:
    void parsePattern();
    QString candidate(const QString &base) const;

    bool serialMode;
    bool longYearFormat;
    int serialDigits;
    QString prefix;
    QString suffix;
    int nextSerial;
    QDate serialDate;
};

#endif
