#include "JsonFields.h"

#include <QRegularExpression>

std::optional<double> JsonFields::number(const QJsonValue &value, double low, double high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double x = value.toDouble();
    if (!(x >= low && x <= high))
        return std::nullopt;
    return x;
}

std::optional<std::string> JsonFields::bssid(const QJsonValue &value)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{2}(:[0-9a-f]{2}){5}$"));
    const QString text = value.toString();
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return text.toStdString();
}
