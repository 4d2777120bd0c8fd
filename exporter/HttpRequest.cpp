#include "HttpRequest.h"

#include <QStringList>
#include <QUrl>

namespace {

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c <= ' ' || c >= 127 || c == ':')
            return false;
    }
    return true;
}

QString decoded(const QByteArray &part)
{
    QByteArray spaced = part;
    spaced.replace('+', ' ');
    return QUrl::fromPercentEncoding(spaced);
}
}

HttpRequest HttpRequest::parse(const QByteArray &head)
{
    HttpRequest request;
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return request;

    const QList<QByteArray> requestLine = lines.first().split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine.at(0)) || !requestLine.at(2).startsWith("HTTP/1.")
        || !requestLine.at(1).startsWith('/'))
        return request;
    request.method = requestLine.at(0);
    const QByteArray &target = requestLine.at(1);
    const int mark = target.indexOf('?');
    request.path = mark < 0 ? target : target.left(mark);
    if (mark >= 0) {
        for (const QByteArray &field : target.mid(mark + 1).split('&')) {
            if (field.isEmpty())
                continue;
            const int equals = field.indexOf('=');
            request.query.append({decoded(equals < 0 ? field : field.left(equals)),
                                  equals < 0 ? QString() : decoded(field.mid(equals + 1))});
        }
    }

    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const int colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon)))
            return HttpRequest();
        request.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }
    request.valid = true;
    return request;
}

QStringList HttpRequest::queryValues(const QString &name) const
{
    QStringList values;
    for (const auto &field : query) {
        if (field.first == name)
            values.append(field.second);
    }
    return values;
}

QByteArray HttpRequest::header(const QByteArray &lowerCaseName) const
{
    for (const auto &field : headers) {
        if (field.first == lowerCaseName)
            return field.second;
    }
    return QByteArray();
}
