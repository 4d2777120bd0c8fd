#include "NetLab.h"

#include <QAtomicInt>
#include <QProcess>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QAtomicInt labCounter;
const char *const linkNets[] = {"192.0.2.", "198.51.100.", "203.0.113."};
const int maxLinks = 3;

int openOwnNamespace()
{
    return ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
}

QString vethName(int serial, int host, int link)
{
    return QStringLiteral("v%1h%2l%3").arg(serial).arg(host).arg(link);
}
}

NetLab::NetLab(int hostCount, int linkCount)
    : serial(labCounter.fetchAndAddRelaxed(1))
    , links(linkCount)
    , outerFd(-1)
    , ready(false)
{
    ready = setUp(hostCount);
}

NetLab::~NetLab()
{
    leave();
    for (int link = 0; link < links; ++link)
        runOutside(QStringLiteral("ip link del %1 2>/dev/null").arg(bridgeName(link)));
    for (int fd : hostFds)
        ::close(fd);
    if (outerFd >= 0)
        ::close(outerFd);
}

bool NetLab::fail(const QString &message)
{
    error = QStringLiteral("NetLab: ") + message;
    return false;
}

bool NetLab::inPrivateNamespace()
{
    // The machine's own namespace cannot always be read (/proc/1 may be
    // closed to us), so the positive mark from netns-run is what counts.
    const QByteArray mark = qgetenv("DORSEL_NETNS");
    struct stat own;
    if (mark.isEmpty() || ::stat("/proc/thread-self/ns/net", &own) != 0)
        return false;
    return QByteArray::number(qulonglong(own.st_ino)) == mark;
}

bool NetLab::setUp(int hostCount)
{
    if (links < 1 || links > maxLinks)
        return fail(QStringLiteral("1 to %1 links").arg(maxLinks));
    if (!inPrivateNamespace())
        return fail(QStringLiteral("refusing to build a lab in the machine's own network namespace; run the test through tests/harness/netns-run"));
    outerFd = openOwnNamespace();
    if (outerFd < 0)
        return fail(QStringLiteral("cannot open the own network namespace"));

    for (int host = 0; host < hostCount; ++host) {
        if (::unshare(CLONE_NEWNET) != 0)
            return fail(QStringLiteral("unshare(CLONE_NEWNET) failed; needs root"));
        const int fd = openOwnNamespace();
        ::setns(outerFd, CLONE_NEWNET);
        if (fd < 0)
            return fail(QStringLiteral("cannot open a host namespace"));
        hostFds.append(fd);
    }

    for (int link = 0; link < links; ++link) {
        const QString bridge = bridgeName(link);
        if (runOutside(QStringLiteral("ip link add %1 type bridge mcast_snooping 0 && ip link set %1 up").arg(bridge)) != 0)
            return fail(QStringLiteral("cannot create bridge ") + bridge);
        for (int host = 0; host < hostCount; ++host) {
            const QString leg = vethName(serial, host, link);
            const QString command = QStringLiteral(
                "ip link add %1 type veth peer name %2 netns %3 && ip link set %1 master %4 up")
                .arg(leg, interfaceName(link), namespacePath(host), bridge);
            if (runOutside(command) != 0)
                return fail(QStringLiteral("cannot create veth ") + leg);
        }
    }

    for (int host = 0; host < hostCount; ++host) {
        QString command = QStringLiteral("ip link set lo up");
        for (int link = 0; link < links; ++link) {
            command += QStringLiteral(" && ip link set %1 up && ip addr add %2/24 dev %1")
                           .arg(interfaceName(link), address(host, link));
        }
        command += QStringLiteral(" && ip route add 224.0.0.0/4 dev %1").arg(interfaceName(0));
        QByteArray output;
        if (run(host, command, &output) != 0)
            return fail(QStringLiteral("cannot configure host %1: %2").arg(host).arg(QString::fromLocal8Bit(output)));
    }
    return true;
}

QString NetLab::address(int host, int link) const
{
    return QString::fromLatin1(linkNets[link]) + QString::number(host + 1);
}

QString NetLab::interfaceName(int link)
{
    return QStringLiteral("eth%1").arg(link);
}

QString NetLab::bridgeName(int link) const
{
    return QStringLiteral("b%1l%2").arg(serial).arg(link);
}

QString NetLab::legName(int host, int link) const
{
    return vethName(serial, host, link);
}

int NetLab::shareMedium(int link)
{
    return runOutside(QStringLiteral("ip link set %1 type bridge ageing_time 0").arg(bridgeName(link)));
}

QString NetLab::namespacePath(int host) const
{
    return fdPath(hostFds.at(host));
}

void NetLab::enter(int host)
{
    ::setns(hostFds.at(host), CLONE_NEWNET);
}

void NetLab::leave()
{
    if (outerFd >= 0)
        ::setns(outerFd, CLONE_NEWNET);
}

int NetLab::run(int host, const QString &command, QByteArray *output, int timeoutMs)
{
    return runIn(namespacePath(host), command, output, timeoutMs);
}

int NetLab::firewall(int host, const QStringList &rules)
{
    QString command = QStringLiteral("nft add table inet lab"
                                     " && nft add chain inet lab in '{ type filter hook input priority 0; }'"
                                     " && nft add chain inet lab out '{ type filter hook output priority 0; }'");
    for (const QString &rule : rules)
        command += QStringLiteral(" && nft add rule inet lab ") + rule;
    return run(host, command);
}

int NetLab::runOutside(const QString &command, QByteArray *output, int timeoutMs)
{
    return runIn(fdPath(outerFd), command, output, timeoutMs);
}

QString NetLab::fdPath(int fd) const
{
    return QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(fd);
}

int NetLab::runIn(const QString &namespacePath, const QString &command, QByteArray *output, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("nsenter"),
                  {QStringLiteral("--net=") + namespacePath, QStringLiteral("sh"), QStringLiteral("-c"), command});
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
