#include "FoundInstances.h"

#include "common/PeerText.h"
#include "upnp/DeviceDescription.h"

#include <algorithm>

FoundInstances::FoundInstances()
{
    clock.start();
    // The subnets of the network this object is made in.
    subnets.open();
    connect(&fetcher, &DescriptionFetcher::fetched, this, &FoundInstances::describe);
    connect(&fetcher, &DescriptionFetcher::idle, this, &FoundInstances::fetchesDone);
}

void FoundInstances::note(const QHostAddress &address, const QByteArray &location)
{
    if (!subnets.contains(address))
        return;
    for (Entry &entry : entries) {
        if (entry.instance.address == address) {
            entry.heardMs = clock.elapsed();
            return;
        }
    }
    if (entries.size() >= capacity)
        dropStalest();
    entries.append(Entry{Instance{address, QString()}, clock.elapsed()});
    emit added(address);
    fetcher.fetch(address, location);
}

void FoundInstances::clear()
{
    fetcher.clear();
    const QList<Entry> gone = std::exchange(entries, {});
    for (const Entry &entry : gone)
        emit dropped(entry.instance.address);
}

QList<FoundInstances::Instance> FoundInstances::instances() const
{
    QList<Instance> list;
    list.reserve(entries.size());
    for (const Entry &entry : entries)
        list.append(entry.instance);
    return list;
}

QString FoundInstances::hostNameOf(const QByteArray &document)
{
    return PeerText::clean(DeviceDescription::hostName(document), maxNameChars);
}

void FoundInstances::describe(const QHostAddress &address, const QByteArray &document)
{
    const QString hostName = hostNameOf(document);
    if (hostName.isEmpty())
        return;
    for (Entry &entry : entries) {
        if (entry.instance.address == address && entry.instance.hostName != hostName) {
            entry.instance.hostName = hostName;
            emit named(address, hostName);
        }
    }
}

// A named instance served its description over TCP from its own address,
// which no forged answer can: the unnamed go first.
void FoundInstances::dropStalest()
{
    const auto stalest = std::min_element(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const bool aNamed = !a.instance.hostName.isEmpty();
        const bool bNamed = !b.instance.hostName.isEmpty();
        return aNamed != bNamed ? bNamed : a.heardMs < b.heardMs;
    });
    const QHostAddress address = stalest->instance.address;
    entries.erase(stalest);
    emit dropped(address);
}
