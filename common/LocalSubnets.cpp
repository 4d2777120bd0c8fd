#include "LocalSubnets.h"

#include <QtEndian>

#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {
const int replyBufferSize = 16384;
const int replyWaitMs = 500;
}

LocalSubnets::~LocalSubnets()
{
    if (fd >= 0)
        ::close(fd);
}

bool LocalSubnets::open()
{
    if (fd >= 0)
        return true;
    fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    const timeval wait{0, replyWaitMs * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return true;
}

bool LocalSubnets::contains(const QHostAddress &source)
{
    if (!sinceRefresh.isValid() || sinceRefresh.elapsed() >= refreshMs) {
        QList<Subnet> now;
        if (read(&now))
            subnets = now;
        sinceRefresh.start();
    }
    return inAny(source, subnets);
}

bool LocalSubnets::inAny(const QHostAddress &source, const QList<Subnet> &subnets)
{
    bool isIpv4 = false;
    const QHostAddress address(source.toIPv4Address(&isIpv4));
    if (!isIpv4)
        return false;
    for (const Subnet &subnet : subnets) {
        if (address.isInSubnet(subnet))
            return true;
    }
    return false;
}

// One dump of the IPv4 addresses: each with its prefix length.
bool LocalSubnets::read(QList<Subnet> *read)
{
    if (!open())
        return false;
    struct {
        nlmsghdr header;
        ifaddrmsg message;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    request.header.nlmsg_type = RTM_GETADDR;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = ++sequence;
    request.message.ifa_family = AF_INET;
    if (::send(fd, &request, request.header.nlmsg_len, 0) < 0)
        return false;

    alignas(nlmsghdr) char buffer[replyBufferSize];
    for (;;) {
        const ssize_t size = ::recv(fd, buffer, sizeof buffer, 0);
        if (size <= 0)
            return false;
        int left = int(size);
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            // Replies to an earlier request that timed out are not this one.
            if (header->nlmsg_seq != sequence)
                continue;
            if (header->nlmsg_type == NLMSG_DONE)
                return true;
            if (header->nlmsg_type == NLMSG_ERROR)
                return false;
            if (header->nlmsg_type != RTM_NEWADDR)
                continue;
            const auto *message = static_cast<const ifaddrmsg *>(NLMSG_DATA(header));
            if (message->ifa_family != AF_INET)
                continue;
            int attributesLeft = int(IFA_PAYLOAD(header));
            quint32 local = 0;
            quint32 address = 0;
            bool hasLocal = false;
            bool hasAddress = false;
            for (auto *attribute = IFA_RTA(message); RTA_OK(attribute, attributesLeft);
                 attribute = RTA_NEXT(attribute, attributesLeft)) {
                if (RTA_PAYLOAD(attribute) < sizeof(quint32))
                    continue;
                if (attribute->rta_type == IFA_LOCAL) {
                    std::memcpy(&local, RTA_DATA(attribute), sizeof local);
                    hasLocal = true;
                } else if (attribute->rta_type == IFA_ADDRESS) {
                    std::memcpy(&address, RTA_DATA(attribute), sizeof address);
                    hasAddress = true;
                }
            }
            if (hasLocal || hasAddress)
                read->append({QHostAddress(qFromBigEndian(hasLocal ? local : address)), int(message->ifa_prefixlen)});
        }
    }
}
