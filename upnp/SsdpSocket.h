#ifndef SSDPSOCKET_H
#define SSDPSOCKET_H

#include <QByteArray>
#include <QHostAddress>

// A thin layer over the platform's datagram socket calls for the SSDP
// listener: one IPv4 UDP socket plus a wake-up channel, so that another
// thread can end a blocked receive. Every failing call leaves the platform's
// error code in errorCode().
class SsdpSocket
{
public:
    SsdpSocket();
    ~SsdpSocket();
    SsdpSocket(const SsdpSocket &) = delete;
    SsdpSocket &operator=(const SsdpSocket &) = delete;

    bool open();
    bool isOpen() const;
    bool setReuseAddress();
    bool bindAny(quint16 port);
    bool joinGroup(const QHostAddress &group, const QHostAddress &interfaceAddress);
    bool leaveGroup(const QHostAddress &group, const QHostAddress &interfaceAddress);

    // Blocks until a datagram arrives or wake() is called. Returns the
    // datagram's size (at most maxSize bytes are kept), receiveFailed, or
    // woken; once woken, every later call returns woken at once.
    static constexpr qint64 receiveFailed = -1;
    static constexpr qint64 woken = -2;
    qint64 receive(char *data, qint64 maxSize, QHostAddress *sender, quint16 *senderPort);

    qint64 sendTo(const QByteArray &data, const QHostAddress &address, quint16 port);

    // Safe from any thread while another one is inside receive().
    void wake();

    // Only once no thread is inside receive().
    void close();

    int errorCode() const { return error; }

private:
    bool fail();
    bool changeMembership(int option, const QHostAddress &group, const QHostAddress &interfaceAddress);

    int handle;
    int wakeRead;
    int wakeWrite;
    int error;
};

#endif
