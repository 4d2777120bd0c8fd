#ifndef MODULELOG_H
#define MODULELOG_H

#include <QString>

// A component's handle on the program log: the module name it logs under
// and one call per level the program uses. Each name is defined once, in
// ModuleLogs below, and shared by every class that logs under it.
class ModuleLog
{
public:
    explicit constexpr ModuleLog(const char *name) : module(name) {}

    void critical(const QString &text) const;  // level 1
    void major(const QString &text) const;     // level 4
    void minor(const QString &text) const;     // level 6
    void write(int level, const QString &text) const;

    QString name() const { return QString::fromLatin1(module); }

private:
    const char *module;
};

namespace ModuleLogs {
inline constexpr ModuleLog tcpServers{"TcpServers"};
inline constexpr ModuleLog bandwidthSender{"BandwidthSender"};
inline constexpr ModuleLog tcpClients{"TcpClients"};
inline constexpr ModuleLog udpClients{"UdpClients"};
inline constexpr ModuleLog udpServers{"UdpServers"};
inline constexpr ModuleLog ssdpListenerThread{"SsdpListenerThread"};
inline constexpr ModuleLog mSearchSender{"MSearchSender"};
inline constexpr ModuleLog bandwidthUdpTester{"BandwidthUdpTester"};
inline constexpr ModuleLog udpBandwidthServer{"UdpBandwidthServer"};
}

#endif
