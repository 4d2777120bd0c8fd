#ifndef WIFIFACTSJSON_H
#define WIFIFACTSJSON_H

#include "WifiFacts.h"

#include <QJsonObject>

// A radio's facts as a JSON object, the same in this machine's report and
// in what a peer tells of itself. Reading takes what a peer sent: each
// field is kept only when it has the right type and a value a radio can
// have; text with control characters is dropped.
class WifiFactsJson
{
public:
    static QJsonObject write(const WifiFacts &facts);
    static WifiFacts read(const QJsonObject &object);
};

#endif
