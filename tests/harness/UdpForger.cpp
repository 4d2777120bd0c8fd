#include "UdpForger.h"

#include "NetLab.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <future>

namespace {
const int pollMs = 50;

in_addr_t ipv4(const QString &address)
{
    in_addr parsed{};
    ::inet_pton(AF_INET, address.toLatin1().constData(), &parsed);
    return parsed.s_addr;
}

quint16 checksum(const void *data, size_t size)
{
    quint32 sum = 0;
    const auto *bytes = static_cast<const quint8 *>(data);
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += quint32(bytes[i] << 8 | bytes[i + 1]);
    if (size % 2)
        sum += quint32(bytes[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return htons(quint16(~sum));
}
}

namespace {
// Every frame on the host's link-0 interface, whoever it is for.
int openPacketSocket()
{
    const int packetSocket = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_IP);
    link.sll_ifindex = int(::if_nametoindex(NetLab::interfaceName(0).toLatin1().constData()));
    if (packetSocket >= 0 && ::bind(packetSocket, reinterpret_cast<sockaddr *>(&link), sizeof link) != 0) {
        ::close(packetSocket);
        return -1;
    }
    return packetSocket;
}
}

// The socket is opened on the watching thread, inside the host, so that
// the caller's thread stays in whatever namespace it is in.
UdpForger::UdpForger(NetLab &lab, int host, const QString &address, quint16 port, Answer answer, int maxAnswers)
    : address(address)
    , port(port)
    , answer(std::move(answer))
    , maxAnswers(maxAnswers)
{
    std::promise<bool> opened;
    std::future<bool> ready = opened.get_future();
    thread = std::thread([this, &lab, host, &opened] {
        lab.enter(host);
        const int packetSocket = openPacketSocket();
        opened.set_value(packetSocket >= 0);
        if (packetSocket >= 0) {
            watch(packetSocket);
            ::close(packetSocket);
        }
        lab.leave();
    });
    watching = ready.get();
}

UdpForger::~UdpForger()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
}

void UdpForger::watch(int packetSocket)
{
    const in_addr_t watched = ipv4(address);
    char frame[2048];
    while (!stopping && answered < maxAnswers) {
        pollfd ready{packetSocket, POLLIN, 0};
        if (::poll(&ready, 1, pollMs) <= 0)
            continue;
        const ssize_t size = ::recv(packetSocket, frame, sizeof frame, 0);
        if (size < ssize_t(sizeof(iphdr) + sizeof(udphdr)))
            continue;
        iphdr ip;
        std::memcpy(&ip, frame, sizeof ip);
        if (ip.version != 4 || ip.protocol != IPPROTO_UDP || ip.daddr != watched
            || size < ssize_t(ip.ihl * 4 + sizeof(udphdr)))
            continue;
        udphdr udp;
        std::memcpy(&udp, frame + ip.ihl * 4, sizeof udp);
        if (ntohs(udp.dest) != port)
            continue;
        char source[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &ip.saddr, source, sizeof source);
        if (send(address, port, QString::fromLatin1(source), ntohs(udp.source), answer()))
            ++answered;
    }
}

bool UdpForger::send(const QString &fromAddress, quint16 fromPort, const QString &toAddress, quint16 toPort,
                     const QByteArray &payload)
{
    const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (raw < 0)
        return false;
    QByteArray packet(int(sizeof(iphdr) + sizeof(udphdr)) + payload.size(), '\0');
    iphdr ip{};
    ip.version = 4;
    ip.ihl = sizeof(iphdr) / 4;
    ip.ttl = 64;
    ip.protocol = IPPROTO_UDP;
    ip.tot_len = htons(quint16(packet.size()));
    ip.saddr = ipv4(fromAddress);
    ip.daddr = ipv4(toAddress);
    ip.check = checksum(&ip, sizeof ip);
    udphdr udp{};
    udp.source = htons(fromPort);
    udp.dest = htons(toPort);
    udp.len = htons(quint16(sizeof(udphdr) + size_t(payload.size())));
    // No UDP checksum (0): allowed over IPv4, and taken as it is.
    std::memcpy(packet.data(), &ip, sizeof ip);
    std::memcpy(packet.data() + sizeof ip, &udp, sizeof udp);
    std::memcpy(packet.data() + sizeof ip + sizeof udp, payload.constData(), size_t(payload.size()));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip.daddr;
    const bool sent = ::sendto(raw, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr *>(&to),
                               sizeof to) == packet.size();
    ::close(raw);
    return sent;
}
