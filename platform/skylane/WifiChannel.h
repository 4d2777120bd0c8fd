#ifndef WIFICHANNEL_H
#define WIFICHANNEL_H

#include <string>

// Where a Wi-Fi frequency lies: its band and its IEEE channel number, and
// the way back from a channel number within a band to its frequency.
class WifiChannel
{
public:
    enum class Band { None, Ghz2_4, Ghz5, Ghz6, Ghz60 };

    static Band bandOf(int frequencyMHz);
    // "2.4 GHz", "5 GHz", "6 GHz", "60 GHz", or empty for None.
    static std::string name(Band band);
    // The IEEE channel number of a frequency, 0 outside every band.
    static int number(int frequencyMHz);
    // The centre frequency of channel `number` in `band`, 0 when the band
    // has no such channel.
    static int frequencyMHz(Band band, int number);
};

#endif
