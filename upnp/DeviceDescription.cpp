#include "DeviceDescription.h"

#include "upnp/SsdpDevice.h"
#include "upnp/SsdpProtocol.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

const QByteArray DeviceDescription::manufacturer = QByteArrayLiteral("Dorsel");
const QByteArray DeviceDescription::modelName = QByteArrayLiteral("DorselDiagnosisTool");
const QString DeviceDescription::friendlyNamePrefix = QStringLiteral("WiFi Test Tool on ");

QByteArray DeviceDescription::document(const SsdpDevice &device)
{
    QByteArray text;
    // The writer escapes whatever a host name holds.
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(QStringLiteral("urn:schemas-upnp-org:device-1-0"));
    xml.writeStartElement(QStringLiteral("root"));
    xml.writeAttribute(QStringLiteral("configId"), QString::number(device.configId));
    xml.writeStartElement(QStringLiteral("specVersion"));
    xml.writeTextElement(QStringLiteral("major"), QStringLiteral("1"));
    xml.writeTextElement(QStringLiteral("minor"), QStringLiteral("1"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("device"));
    xml.writeTextElement(QStringLiteral("deviceType"), QString::fromLatin1(SsdpProtocol::deviceTypeUrn));
    xml.writeTextElement(QStringLiteral("friendlyName"), friendlyNamePrefix + device.hostName);
    xml.writeTextElement(QStringLiteral("manufacturer"), QString::fromLatin1(manufacturer));
    xml.writeTextElement(QStringLiteral("modelName"), QString::fromLatin1(modelName));
    xml.writeTextElement(QStringLiteral("modelNumber"), QString::fromLatin1(device.version));
    xml.writeTextElement(QStringLiteral("UDN"), QString::fromLatin1(device.uuid));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return text;
}

QString DeviceDescription::hostName(const QByteArray &document)
{
    QXmlStreamReader xml(document);
    QString deviceType;
    QString friendlyName;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("root"))
        return QString();
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("device")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("deviceType"))
                deviceType = xml.readElementText();
            else if (xml.name() == QLatin1String("friendlyName"))
                friendlyName = xml.readElementText();
            else
                xml.skipCurrentElement();
        }
    }
    if (xml.hasError() || deviceType != QLatin1String(SsdpProtocol::deviceTypeUrn)
        || !friendlyName.startsWith(friendlyNamePrefix))
        return QString();
    return friendlyName.mid(friendlyNamePrefix.size());
}
