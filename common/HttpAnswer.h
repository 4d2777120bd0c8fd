#ifndef HTTPANSWER_H
#define HTTPANSWER_H

#include <QByteArray>

// A whole HTTP/1.1 answer that closes its connection, as this program's
// small HTTP servers (the device description, the metrics) give them.
class HttpAnswer
{
public:
    // `status` as "200 OK"; `extraHeaders` each ending in "\r\n".
    static QByteArray of(const QByteArray &status, const QByteArray &contentType, const QByteArray &body,
                         const QByteArray &extraHeaders = QByteArray());
    // A plain-text answer that says its status, and `detail` on a line of its
    // own when there is one.
    static QByteArray plain(const QByteArray &status, const QByteArray &extraHeaders = QByteArray(),
                            const QByteArray &detail = QByteArray());
};

#endif
