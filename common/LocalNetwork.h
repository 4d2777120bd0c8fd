#ifndef LOCALNETWORK_H
#define LOCALNETWORK_H

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QString>
#include <QStringList>

// The connected Wi-Fi network's SSID; empty when there is none.
QString currentWifiSsid();

// This machine's IPv4 addresses: those of interfaces that are up, running
// and not loopback, in interface order. Both forms give the same list.
QStringList localIpv4Strings();
QList<QHostAddress> localIpv4Addresses();
// The same addresses with their netmasks and broadcast addresses.
QList<QNetworkAddressEntry> localIpv4Networks();

// The same, telling whether the interfaces could be listed at all: a
// listing without even the loopback interface failed (for want of
// descriptors, say), and says nothing about the addresses.
bool listLocalIpv4Strings(QStringList *strings);

#endif
