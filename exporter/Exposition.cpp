#include "Exposition.h"

#include <prometheus/text_serializer.h>

#include <sstream>

const QByteArray Exposition::contentType = QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8");

namespace {
prometheus::MetricFamily family(const std::string &name, const std::string &help, prometheus::MetricType type)
{
    prometheus::MetricFamily made;
    made.name = Exposition::prefix + name;
    made.help = help;
    made.type = type;
    return made;
}
}

prometheus::MetricFamily Exposition::gauge(const std::string &name, const std::string &help)
{
    return family(name, help, prometheus::MetricType::Gauge);
}

prometheus::MetricFamily Exposition::counter(const std::string &name, const std::string &help)
{
    return family(name, help, prometheus::MetricType::Counter);
}

void Exposition::add(prometheus::MetricFamily &family, double value, const prometheus::Labels &labels)
{
    prometheus::ClientMetric sample;
    for (const auto &[name, labelValue] : labels)
        sample.label.push_back({name, labelValue});
    if (family.type == prometheus::MetricType::Counter)
        sample.counter.value = value;
    else
        sample.gauge.value = value;
    family.metric.push_back(sample);
}

void Exposition::append(Families &families, prometheus::MetricFamily family)
{
    if (!family.metric.empty())
        families.push_back(std::move(family));
}

QByteArray Exposition::text(const Families &families)
{
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, families);
    const std::string written = out.str();
    return QByteArray(written.data(), qsizetype(written.size()));
}
