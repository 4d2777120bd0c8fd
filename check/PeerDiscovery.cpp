#include "PeerDiscovery.h"

#include "upnp/DescriptionFetcher.h"
#include "upnp/DeviceDescription.h"
#include "upnp/MSearchSender.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QUrl>

PeerDiscovery::PeerDiscovery()
    : network(new QNetworkAccessManager(this))
{
    // The peers are on this machine's own links; a proxy has no business
    // between them.
    network->setProxy(QNetworkProxy::NoProxy);
    network->setTransferTimeout(fetchMs);
    searchTimer.setSingleShot(true);
    searchTimer.setInterval(searchMs);
    fetchTimer.setSingleShot(true);
    fetchTimer.setInterval(fetchMs);
    connect(&searchTimer, &QTimer::timeout, this, [this] {
        searchOver = true;
        search.reset();
        fetchTimer.start();
        finishWhenDone();
    });
    connect(&fetchTimer, &QTimer::timeout, this, [this] {
        fetching = 0;
        finishWhenDone();
    });
    clock.start();
}

PeerDiscovery::~PeerDiscovery() = default;

void PeerDiscovery::start()
{
    search = std::make_unique<MSearchSender>();
    connect(search.get(), &MSearchSender::instanceAnswered, this, &PeerDiscovery::note);
    search->startSearch(searches);
    searchTimer.start();
}

void PeerDiscovery::note(const QHostAddress &address, const QByteArray &location)
{
    if (searchOver)
        return;
    for (Instance &instance : found) {
        if (instance.address == address) {
            instance.heardAtMs = clock.elapsed();
            return;
        }
    }
    const bool described = DescriptionFetcher::fetchable(location, address);
    found.append(Instance{address, QString(), described ? location : QByteArray(), clock.elapsed()});
    emit changed();
    if (described)
        fetch(location, address);
}

void PeerDiscovery::refresh()
{
    for (const Instance &instance : std::as_const(found)) {
        if (!instance.location.isEmpty())
            fetch(instance.location, instance.address);
    }
}

void PeerDiscovery::forgetUnheardFor(qint64 silentMs)
{
    const qint64 now = clock.elapsed();
    const qsizetype before = found.size();
    found.removeIf([&](const Instance &instance) { return now - instance.heardAtMs > silentMs; });
    if (found.size() != before)
        emit changed();
}

void PeerDiscovery::fetch(const QByteArray &location, const QHostAddress &address)
{
    ++fetching;
    QNetworkReply *reply = network->get(QNetworkRequest(QUrl(QString::fromLatin1(location))));
    // A description is a few hundred bytes; anything much longer is not ours.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxDescriptionBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] { fetched(reply, address); });
}

void PeerDiscovery::clear()
{
    found.clear();
    emit changed();
}

void PeerDiscovery::fetched(QNetworkReply *reply, const QHostAddress &address)
{
    reply->deleteLater();
    if (done)
        return;
    --fetching;
    const QString hostName =
        reply->error() == QNetworkReply::NoError ? DeviceDescription::hostName(reply->readAll()) : QString();
    for (Instance &instance : found) {
        if (instance.address == address && !hostName.isEmpty()) {
            instance.heardAtMs = clock.elapsed();
            if (instance.hostName != hostName) {
                instance.hostName = hostName;
                emit changed();
            }
        }
    }
    finishWhenDone();
}

void PeerDiscovery::finishWhenDone()
{
    if (done || !searchOver || fetching > 0)
        return;
    done = true;
    fetchTimer.stop();
    emit finished();
}

QString PeerDiscovery::text(const QList<Instance> &instances)
{
    QString lines;
    for (const Instance &instance : instances) {
        lines += instance.address.toString();
        if (!instance.hostName.isEmpty())
            lines += QLatin1Char(' ') + instance.hostName;
        lines += QLatin1Char('\n');
    }
    return lines;
}

QByteArray PeerDiscovery::json(const QList<Instance> &instances)
{
    QJsonArray array;
    for (const Instance &instance : instances) {
        array.append(QJsonObject{{QStringLiteral("address"), instance.address.toString()},
                                 {QStringLiteral("hostName"), instance.hostName.isEmpty()
                                                                  ? QJsonValue(QJsonValue::Null)
                                                                  : QJsonValue(instance.hostName)}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}
