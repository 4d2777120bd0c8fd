#include "WifiChannel.h"

WifiChannel::Band WifiChannel::bandOf(int f)
{
    if (f >= 2400 && f <= 2500)
        return Band::Ghz2_4;
    if (f >= 5150 && f <= 5895)
        return Band::Ghz5;
    if (f >= 5925 && f <= 7125)
        return Band::Ghz6;
    if (f >= 57000 && f <= 71000)
        return Band::Ghz60;
    return Band::None;
}

std::string WifiChannel::name(Band band)
{
    switch (band) {
    case Band::Ghz2_4:
        return "2.4 GHz";
    case Band::Ghz5:
        return "5 GHz";
    case Band::Ghz6:
        return "6 GHz";
    case Band::Ghz60:
        return "60 GHz";
    case Band::None:
        break;
    }
    return std::string();
}

int WifiChannel::number(int f)
{
    switch (bandOf(f)) {
    case Band::Ghz2_4:
        return f == 2484 ? 14 : (f - 2407) / 5;
    case Band::Ghz5:
        return (f - 5000) / 5;
    case Band::Ghz6:
        return f == 5935 ? 2 : (f - 5950) / 5; // 5935 MHz is channel 2, off the grid
    case Band::Ghz60:
        return (f - 56160) / 2160;
    case Band::None:
        break;
    }
    return 0;
}

int WifiChannel::frequencyMHz(Band band, int n)
{
    int f = 0;
    switch (band) {
    case Band::Ghz2_4:
        if (n > 14)
            return 0;
        f = n == 14 ? 2484 : 2407 + 5 * n;
        break;
    case Band::Ghz5:
        f = 5000 + 5 * n;
        break;
    case Band::Ghz6:
        f = n == 2 ? 5935 : 5950 + 5 * n;
        break;
    case Band::Ghz60:
        f = 56160 + 2160 * n;
        break;
    case Band::None:
        return 0;
    }
    return n > 0 && bandOf(f) == band && number(f) == n ? f : 0;
}
