#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include "check/PeerAddress.h"
#include "check/ServiceSettings.h"
#include "exporter/TargetNetworks.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QString>
#include <QStringList>

// The program's options. Without any it opens its window; --serve runs the
// services without a window, --check runs one whole check from the
// terminal, --discover lists the instances on this machine's networks.
class CommandLine
{
public:
    enum class Mode { Window, Serve, Check, Discover, Help, Version, Invalid };

    // Reads the arguments, the program name first. Needs no application
    // object, so it can decide which kind of application to create; the
    // help and error texts name the program as it was started. A --check
    // address that cannot be a peer, given this machine's networks, is bad
    // usage, refused before any service starts; the networks are looked up
    // only for a --check address.
    using NetworkLookup = QList<QNetworkAddressEntry> (*)();
    static CommandLine parse(const QStringList &arguments, NetworkLookup ownNetworks = nullptr);

    Mode mode = Mode::Window;
    PeerAddress::Checked peer;  // --check
    bool json = false;        // --json: the report or the instances found as JSON on standard output
    // --serve's metrics endpoint: off while the port is 0.
    struct Metrics {
        quint16 port = 0;                                      // --metrics
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);  // --metrics-address
        TargetNetworks targets;                                // --metrics-allow
    };
    Metrics metrics;
    // --length, --as-older-version: for the window, --serve and --check.
    ServiceSettings settings;
    QString text;             // the help, version or error text to print

    // Exit status for bad usage or an invalid address.
    static constexpr int usageError = 2;
    // Exit status of --serve when a port it serves on is taken.
    static constexpr int portTaken = 1;
};

#endif
