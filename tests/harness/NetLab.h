#ifndef NETLAB_H
#define NETLAB_H

#include <QByteArray>
#include <QString>
#include <QVector>

// A small network of test hosts inside the private network namespace that
// netns-run gives a test. Each host is an anonymous network namespace held
// open by a file descriptor, so the whole lab vanishes with the test
// process, also when it is killed. Every link is a bridge in the test's own
// namespace with one veth leg per host.
//
// Host h has the address <link net>.(h + 1)/24 on interface "eth<link>":
// link 0 is 192.0.2.0/24, link 1 198.51.100.0/24, link 2 203.0.113.0/24.
// Multicast (224.0.0.0/4) is routed out of eth0.
//
// A thread that enter()s a host opens its sockets there, and so do the
// threads it starts; processes started from it run there as well. A Qt
// socket gets its OS socket at bind(), connectToHost(), listen() or its
// first writeDatagram(): do those while inside the host.
class NetLab
{
public:
    explicit NetLab(int hostCount, int linkCount = 1);
    ~NetLab();
    NetLab(const NetLab &) = delete;
    NetLab &operator=(const NetLab &) = delete;

    bool isReady() const { return ready; }
    QString errorString() const { return error; }

    int hostCount() const { return hostFds.size(); }
    int linkCount() const { return links; }
    QString address(int host, int link = 0) const;
    static QString interfaceName(int link);
    QString bridgeName(int link) const;
    // The bridge's leg toward host h on a link, in the test's own namespace:
    // traffic control there shapes what the host receives.
    QString legName(int host, int link = 0) const;

    // Makes a link a shared medium, as radio is: its bridge forgets where
    // each station is at once, so every frame reaches every host (a host
    // sees it as meant for another). Returns the exit code like run().
    int shareMedium(int link = 0);

    // A path that names host h's namespace for `nsenter --net=` and for
    // `ip link set ... netns`.
    QString namespacePath(int host) const;

    // Moves the calling thread into host h's namespace, or back out.
    void enter(int host);
    void leave();

    // Runs `sh -c command` inside host h's namespace; returns its exit code
    // (-1 when it could not run or timed out). Output and errors go to
    // `output` when given.
    int run(int host, const QString &command, QByteArray *output = nullptr, int timeoutMs = 30000);

    // Firewall rules inside host h, each "in <nft rule>" or "out <nft rule>"
    // for what arrives or leaves, in the table `inet lab` (deleting that
    // table lifts them); returns the exit code like run().
    int firewall(int host, const QStringList &rules);

    // Runs `sh -c command` in the test's own namespace, where the bridges are
    // (a capture on bridgeName(link) sees the whole link).
    int runOutside(const QString &command, QByteArray *output = nullptr, int timeoutMs = 30000);

    // True only when the calling thread is in the private namespace that
    // netns-run created for this test.
    static bool inPrivateNamespace();

    // Keeps the calling thread in a host for one scope.
    class Scope
    {
    public:
        Scope(NetLab &lab, int host) : lab(lab) { lab.enter(host); }
        ~Scope() { lab.leave(); }
    private:
        NetLab &lab;
    };

private:
    bool setUp(int hostCount);
    bool fail(const QString &message);
    QString fdPath(int fd) const;
    static int runIn(const QString &namespacePath, const QString &command, QByteArray *output, int timeoutMs);

    int serial;
    int links;
    int outerFd;
    QVector<int> hostFds;
    bool ready;
    QString error;
};

// Fails the current test when the lab could not be built.
#define NETLAB_VERIFY(lab) QVERIFY2((lab).isReady(), qPrintable((lab).errorString()))

#endif
