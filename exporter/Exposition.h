#ifndef EXPOSITION_H
#define EXPOSITION_H

#include <QByteArray>

#include <prometheus/labels.h>
#include <prometheus/metric_family.h>

#include <string>
#include <vector>

// Metrics as Prometheus reads them: families of samples built here, in
// base units, and written in the text exposition format by the
// prometheus-cpp library. Every name begins with `prefix`.
class Exposition
{
public:
    using Families = std::vector<prometheus::MetricFamily>;

    static constexpr char prefix[] = "dorsel_";
    static const QByteArray contentType;

    // A family named prefix + `name`.
    static prometheus::MetricFamily gauge(const std::string &name, const std::string &help);
    static prometheus::MetricFamily counter(const std::string &name, const std::string &help);
    // One sample of the family's type.
    static void add(prometheus::MetricFamily &family, double value, const prometheus::Labels &labels = {});
    // Adds the family, unless it holds no sample.
    static void append(Families &families, prometheus::MetricFamily family);

    static QByteArray text(const Families &families);
};

#endif
