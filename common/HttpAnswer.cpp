#include "HttpAnswer.h"

QByteArray HttpAnswer::of(const QByteArray &status, const QByteArray &contentType, const QByteArray &body,
                          const QByteArray &extraHeaders)
{
    return "HTTP/1.1 " + status + "\r\n"
           "Content-Type: " + contentType + "\r\n"
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
           + extraHeaders +
           "Connection: close\r\n"
           "\r\n" + body;
}

QByteArray HttpAnswer::plain(const QByteArray &status, const QByteArray &extraHeaders, const QByteArray &detail)
{
    const QByteArray body = detail.isEmpty() ? status + "\n" : status + "\n" + detail + "\n";
    return of(status, "text/plain; charset=utf-8", body, extraHeaders);
}
