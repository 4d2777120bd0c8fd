#include "SteadyRate.h"

#include <cmath>

bool SteadyRate::steady(const QList<double> &samples)
{
    if (samples.size() < samplesNeeded)
        return false;
    QList<double> averages;
    for (qsizetype end = samples.size() - comparedAverages + 1; end <= samples.size(); ++end) {
        double sum = 0;
        for (qsizetype i = end - averagedTicks; i < end; ++i)
            sum += samples.at(i);
        averages.append(sum / averagedTicks);
    }
    double mean = 0;
    for (double a : averages)
        mean += a;
    mean /= double(averages.size());
    if (mean <= 0)
        return false;
    double squares = 0;
    for (double a : averages)
        squares += (a - mean) * (a - mean);
    const double deviation = std::sqrt(squares / double(averages.size()));
    return deviation <= mean * maxSpreadPercent / 100;
}
