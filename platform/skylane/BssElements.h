#ifndef BSSELEMENTS_H
#define BSSELEMENTS_H

#include <cstddef>
#include <optional>
#include <string>

// What an access point says of its own load in its beacons (the BSS Load
// element): how many stations it serves and how busy it finds its
// channel, in 255ths of the time.
struct BssLoad {
    int stations = 0;
    int utilisation = 0;

    bool operator==(const BssLoad &other) const
    {
        return stations == other.stations && utilisation == other.utilisation;
    }
};

// What a network's information elements (as its beacon or probe response
// carried them) tell of it: its name, the width of its channel and its
// load. The walk never reads past `size`; an element that runs past the
// end ends it, and a malformed element is left out.
struct BssElements {
    bool namePresent = false;
    std::string ssid; // raw bytes, at most 32
    std::optional<int> widthMHz;
    std::optional<int> centreMHz;
    std::optional<BssLoad> load;

    // `primaryMHz` is the network's own frequency, which places the
    // channel numbers the elements use in their band.
    static BssElements read(const unsigned char *data, std::size_t size, int primaryMHz);
};

#endif
