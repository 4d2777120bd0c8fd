#ifndef WIFIFACTS_H
#define WIFIFACTS_H

#include <cstdint>
#include <optional>
#include <string>

// One direction's rate of a Wi-Fi link as the driver last used it.
struct WifiRate {
    std::optional<double> mbitPerSec;
    std::string standard; // "HT", "VHT", "HE", "EHT", or empty for legacy rates
    std::optional<int> mcs;
    std::optional<int> streams;

    bool known() const { return mbitPerSec.has_value(); }
};

// What this machine's radio says about its connection to the access point,
// read from the kernel's nl80211 interface. A machine without a connected
// Wi-Fi station interface gives facts with connected false; `radio` tells
// whether it has a wireless stack at all.
struct WifiFacts {
    bool radio = false;
    bool connected = false;
    std::string interface;
    std::uint32_t interfaceIndex = 0;
    std::string ssid;
    std::string bssid; // lower-case hex, colon separated
    std::optional<int> frequencyMHz;
    std::optional<int> channelWidthMHz;
    // The centre of the whole channel (of the primary one at 20 MHz).
    std::optional<int> centreFrequencyMHz;
    std::optional<int> signalDbm;
    std::optional<int> signalAverageDbm;
    WifiRate transmit;
    WifiRate receive;
    std::optional<std::uint32_t> connectedSeconds;
    std::optional<std::uint32_t> transmitRetries;
    std::optional<std::uint32_t> transmitFailed;

    // The band of the connected channel ("2.4 GHz", "5 GHz", "6 GHz",
    // "60 GHz"), empty when the frequency is unknown or outside them.
    std::string band() const;
    // The IEEE channel number of the connected frequency, 0 when unknown.
    int channel() const;

    // Reads the facts of the first connected station interface.
    static WifiFacts read();
};

#endif
