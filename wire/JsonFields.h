#ifndef JSONFIELDS_H
#define JSONFIELDS_H

#include <QJsonValue>

#include <cmath>
#include <optional>
#include <string>
#include <type_traits>

// The fields of the JSON both sides of a check write about a radio. What a
// peer sent is read field by field: a reader takes a value only when it has
// the right type and lies within the bounds its caller gives, and gives
// none otherwise.
namespace JsonFields {

// A number within [low, high].
std::optional<double> number(const QJsonValue &value, double low, double high);

// A whole number within [low, high], as a T.
template <typename T = qint64>
std::optional<T> whole(const QJsonValue &value, qint64 low, qint64 high)
{
    const auto x = number(value, double(low), double(high));
    if (!x || *x != std::floor(*x))
        return std::nullopt;
    return T(*x);
}

// A BSSID as written here: lower-case hex, colon separated.
std::optional<std::string> bssid(const QJsonValue &value);

// The value written as a number, or null when there is none.
template <typename T>
QJsonValue orNull(const std::optional<T> &value)
{
    if (!value)
        return QJsonValue(QJsonValue::Null);
    if constexpr (std::is_floating_point_v<T>)
        return QJsonValue(double(*value));
    else
        return QJsonValue(qint64(*value));
}

} // namespace JsonFields

#endif
