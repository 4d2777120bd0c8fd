#include "AutoSerialFileLogger.h"

#include <QFileInfo>

namespace {
const QChar serialSeparator = QLatin1Char('-');
const QChar serialDigitMark = QLatin1Char('9');
const QLatin1String shortDateField("YYMMDD");
const QLatin1String longDateField("YYYYMMDD");
// The date field needs room in front of the last '-'.
const int minSeparatorIndex = 6;
}

AutoSerialFileLogger::AutoSerialFileLogger(QString pattern)
    : FileBasedLogger(true)
    , serialMode(false)
    , longYearFormat(false)
    , serialDigits(0)
    , prefix(pattern)
    , nextSerial(1)
    , serialDate(QDate::currentDate())
{
    parsePattern();
    // Two instances started at the same moment must not share a file.
    setCreateNewFiles(serialMode);
}

AutoSerialFileLogger::~AutoSerialFileLogger() = default;

void AutoSerialFileLogger::parsePattern()
{
    const QString pattern = prefix;
    const int d = pattern.lastIndexOf(serialSeparator);
    if (d < minSeparatorIndex)
        return;

    const QString tail = pattern.mid(d + 1);
    int digits = 0;
    while (digits < tail.size() && tail.at(digits) == serialDigitMark)
        ++digits;
    if (digits == 0)
        return;

    const QString head = pattern.left(d).toUpper();
    if (!head.endsWith(shortDateField))
        return;

    serialDigits = digits;
    suffix = tail.mid(digits);
    longYearFormat = head.endsWith(longDateField);
    prefix = pattern.left(d - (longYearFormat ? longDateField.size() : shortDateField.size()));
    serialMode = true;
}

QDate AutoSerialFileLogger::currentDate() const
{
    return QDate::currentDate();
}

QString AutoSerialFileLogger::getFileName()
{
    if (!serialMode)
        return prefix;

    const QDate today = currentDate();
    if (today != serialDate) {
        serialDate = today;
        nextSerial = 1;
    }
    const QString base = prefix
        + serialDate.toString(longYearFormat ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyMMdd"))
        + serialSeparator;

    QString name = candidate(base);
    while (QFileInfo::exists(name)) {
        ++nextSerial;
        name = candidate(base);
    }
    ++nextSerial;
    return name;
}

QString AutoSerialFileLogger::candidate(const QString &base) const
{
    return base + QStringLiteral("%1").arg(nextSerial, serialDigits, 10, QLatin1Char('0')) + suffix;
}
