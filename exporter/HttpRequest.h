#ifndef HTTPREQUEST_H
#define HTTPREQUEST_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One HTTP/1.x request head as the metrics endpoint reads it: the method,
// the path, the query's fields (percent-decoded) and the headers. Pure.
struct HttpRequest
{
    bool valid = false;
    QByteArray method;
    QByteArray path;
    // Each field of the query in order; a field without '=' has an empty
    // value.
    QList<QPair<QString, QString>> query;
    // Names in lower case, values trimmed.
    QList<QPair<QByteArray, QByteArray>> headers;

    // The head up to and including its empty line; invalid unless its
    // request line is "METHOD TARGET HTTP/1.x" and every header line has a
    // name and a colon.
    static HttpRequest parse(const QByteArray &head);

    // Every value the query gives `name`.
    QStringList queryValues(const QString &name) const;
    // The first value of the header `lowerCaseName`; null when absent.
    QByteArray header(const QByteArray &lowerCaseName) const;
};

#endif
