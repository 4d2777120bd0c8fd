#ifndef UDPBATCH_H
#define UDPBATCH_H

#include <cstdint>

// Sends and receives UDP datagrams many per system call, over an IPv4
// socket descriptor that its owner binds, keeps and closes. Each batch lies
// in one buffer of equal slots, the i-th datagram at data + i * slotSize.

// The most datagrams one call takes; a larger count is cut to it.
constexpr int udpBatchCapacity = 64;

// Sends `count` datagrams of `size` bytes each to an IPv4 address and port
// (host byte order), in order. Returns how many the kernel took: all of them,
// or fewer when it refused one (its reason in errno), the first refused and
// all after it then unsent. A non-blocking socket whose buffer is full
// refuses with EAGAIN.
int sendUdpBatch(int descriptor, const char *data, int slotSize, int size, int count, std::uint32_t address,
                 std::uint16_t port);

struct UdpBatchDatagram {
    // The datagram's whole length, even when its slot held only the first
    // slotSize bytes.
    int size = 0;
    // The sender, IPv4 in host byte order; 0 for any other family.
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    // When the kernel took the datagram in, in nanoseconds of the system's
    // wall clock, on a socket that asked for it (stampUdpArrivals); -1
    // without.
    std::int64_t arrivalNs = -1;
};

// Takes up to `count` datagrams that have arrived, waiting up to `waitMs`
// for the first when none has. Each goes to its slot (cut to slotSize) and
// its length and sender to datagrams[i]. Returns how many were taken, 0 when
// none came in time, -1 on an error of the socket (errno).
int receiveUdpBatch(int descriptor, char *data, int slotSize, int count, UdpBatchDatagram *datagrams, int waitMs);

// Asks the kernel to note when each datagram arrives, so that a reader
// that takes datagrams some time after their arrival still knows it.
// False when it cannot.
bool stampUdpArrivals(int descriptor);

enum class UdpBuffer { Send, Receive };

// Asks for a socket buffer of `bytes`; the kernel bounds it by its
// net.core maximum. Returns the size granted (as the kernel counts it,
// twice the payload room), -1 when it could not be told.
int setUdpBufferSize(int descriptor, UdpBuffer buffer, int bytes);

#endif
