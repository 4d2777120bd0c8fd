#include "ProbeRunner.h"

#include "ExporterLogs.h"
#include "check/CheckSession.h"

Probe::Probe(const QHostAddress &address, int waitMs, QObject *owner)
    : QObject(owner)
    , address(address)
{
    wait.setSingleShot(true);
    wait.setInterval(waitMs);
}

ProbeRunner::ProbeRunner(CheckSession &session, const TargetNetworks &targets, NetworkLookup ownNetworks)
    : session(session)
    , targets(targets)
    , ownNetworks(std::move(ownNetworks))
{
    connect(&session, &CheckSession::reportReady, this, &ProbeRunner::reportReady);
}

ProbeRunner::Target ProbeRunner::read(const QString &text) const
{
    const QList<QNetworkAddressEntry> networks = ownNetworks();
    const PeerAddress::Checked checked = PeerAddress::check(text, [&networks] { return networks; });
    if (checked.refusal != PeerAddress::Refusal::None)
        return Target{QHostAddress(), PeerAddress::refusalText(checked.refusal)};
    if (!targets.allows(checked.address, networks))
        return Target{QHostAddress(), checked.address.toString() + QStringLiteral(" is ") + targets.refusalText()};
    return Target{checked.address, QString()};
}

Probe *ProbeRunner::ask(const QHostAddress &target, int waitMs, QObject *owner)
{
    auto *probe = new Probe(target, waitMs, owner);
    connect(probe, &QObject::destroyed, this, &ProbeRunner::withdrawn);
    connect(&probe->wait, &QTimer::timeout, this, [this, probe] { gaveUp(probe); });
    queue.append(probe);
    probe->wait.start();
    if (!current)
        startNext();
    return probe;
}

void ProbeRunner::startNext()
{
    if (current || queue.isEmpty())
        return;
    current = queue.takeFirst();
    current->wait.stop();
    ModuleLogs::metricsEndpoint.major(QStringLiteral("Probe checks ") + current->address.toString());
    checkClock.start();
    // A scrape waits on the check: each direction ends once its rate is
    // steady.
    session.sequence().setQuick(true);
    session.sequence().start(PeerAddress::Checked{current->address, PeerAddress::Refusal::None});
}

// The scraper went away (or the program ends): a waiting probe leaves the
// queue, a running one's check stops as if interrupted.
void ProbeRunner::withdrawn(QObject *probe)
{
    if (probe != current) {
        // Half destroyed: only its address is compared.
        if (queue.removeIf([probe](const Probe *waiting) { return waiting == probe; }) > 0)
            emit ended(Ending::Withdrawn);
        return;
    }
    current = nullptr;
    ModuleLogs::metricsEndpoint.major(QStringLiteral("Probe withdrawn by its scraper, check interrupted"));
    session.interruptCheck();
    emit ended(Ending::Interrupted);
    // Not from within the destruction of the probe's owner.
    QTimer::singleShot(0, this, &ProbeRunner::startNext);
}

void ProbeRunner::gaveUp(Probe *probe)
{
    if (!queue.removeOne(probe))
        return;
    emit ended(Ending::Busy);
    emit probe->gaveUp(probe->wait.interval());
}

void ProbeRunner::reportReady(const CheckReport &report)
{
    // A check this runner did not start, or one it interrupted.
    if (!current)
        return;
    Probe *probe = current;
    current = nullptr;
    emit ended(report.passed() ? Ending::Passed : Ending::Failed);
    emit probe->checked(report, checkClock.elapsed());
    QTimer::singleShot(0, this, &ProbeRunner::startNext);
}
