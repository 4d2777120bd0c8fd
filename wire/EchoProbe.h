#ifndef ECHOPROBE_H
#define ECHOPROBE_H

#include <QByteArray>
#include <QtGlobal>

// The round-trip probe of this program's UDP echo, an extension of the
// plain probe: the prober's token (random, one per phase of probes, so that
// only the echo that received the probe can answer it) and the probe's
// number, after a word that tells it from a plain probe. The echo answers
// it with the answer word and the same token and number, in a datagram of
// the probe's size. An older echo answers every datagram with the plain
// "123", so its answers carry no token.
//
// probe:  "Echo probe" 0x00, token (8 bytes), number (32-bit big-endian)
// answer: "Echo reply" 0x00, token (8 bytes), number (32-bit big-endian)
class EchoProbe
{
public:
    static constexpr int tokenSize = 8;
    static const QByteArray probeWord;  // "Echo probe"
    static const QByteArray answerWord; // "Echo reply"

    struct Probe {
        QByteArray token; // tokenSize bytes
        quint32 number = 0;
        bool operator==(const Probe &other) const { return token == other.token && number == other.number; }
    };

    static QByteArray encodeProbe(const Probe &probe);
    static QByteArray encodeAnswer(const Probe &probe);
    // True, with what it carries, when `datagram` is exactly a probe, or
    // exactly an answer.
    static bool readProbe(const QByteArray &datagram, Probe *probe);
    static bool readAnswer(const QByteArray &datagram, Probe *probe);

    // A fresh token from the system's random source.
    static QByteArray newToken();
};

#endif
