#ifndef PEERTEXT_H
#define PEERTEXT_H

#include <QByteArray>
#include <QString>

// Text that came from the network (a name, a header value, a word a peer
// sent), made fit for one log line, a file or a widget. Whoever sent it
// decides neither how many lines it takes nor how it reads:
// - control characters (Cc: C0, DEL, C1), format characters (Cf, the
//   bidirectional overrides and isolates among them) and the line and
//   paragraph separators (Zl, Zp) are shown as escapes, "\x0a", "\u202e",
//   "\U000e0001", so that nothing breaks a line or turns the text around
//   and what was sent is still visible;
// - invalid UTF-8 and lone surrogates become U+FFFD;
// - the result holds at most `maxChars` characters (code points), the cut
//   falling between characters and between escapes, and ending in cutMark.
// Everything else passes unchanged.
class PeerText
{
public:
    static constexpr int defaultMaxChars = 256;
    static const QString cutMark; // "…"

    static QString clean(const QString &text, int maxChars = defaultMaxChars);
    // The same for UTF-8 bytes as they came.
    static QString clean(const QByteArray &utf8, int maxChars = defaultMaxChars);

    // True for the characters clean() never lets through as they are.
    static bool isForbidden(char32_t c);
    // The number of characters (code points) in `text`.
    static int length(const QString &text);
};

#endif
