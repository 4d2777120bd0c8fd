#ifndef SERVICEPROTOCOL_H
#define SERVICEPROTOCOL_H

#include <QByteArray>
#include <QList>
#include <QString>

// Wire format of the TCP test service: the greeting, the four ports and the
// request framing (command word, one 0x00 byte, signed 32-bit big-endian
// argument). Every component that speaks it uses this class.
class ServiceProtocol
{
public:
    static const QByteArray greeting;              // "Tesk reply"
    static const QList<int> ports;                 // 8557, 8558, 9527, 9528
    static const QByteArray requestBandwidthTest;  // "Request Bandwidth Test"
    static const QByteArray startUdpBandwidthTest; // "Start UDP bandwidth test"
    // Commands on a handed-over UDP bandwidth test connection.
    static const QByteArray currentUdpBandwidth;   // "Current UDP bandwidth"
    static const QByteArray stopUdpBandwidthTest;  // "Stop UDP bandwidth test"
    // TCP bandwidth test: the word heading every block, and the record that
    // ends the test with the byte count sent.
    static const QByteArray bandwidthTesting;      // "Bandwidth Testing"
    static const QByteArray testComplete;          // "Test complete"
    // Asks the peer for the facts it tells about itself; answered with the
    // same word in an answer frame. Older peers log it as unknown and stay
    // silent.
    static const QByteArray requestPeerFacts;      // "Request Peer Facts"
    // The upload test, this program's own extension: the checker asks with
    // the first word (argument 0) and the peer answers with the second,
    // naming the UDP port it receives on; then the peer reports each second
    // with currentUdpBandwidth (bytes) and udpUploadJitter (the data's
    // interarrival jitter so far in microseconds, -1 while unknown), and the
    // checker ends with stopUdpBandwidthTest. A peer without it answers
    // nothing.
    static const QByteArray startUdpUploadTest;    // "Start UDP upload test"
    static const QByteArray udpUploadPort;         // "UDP upload port"
    static const QByteArray udpUploadJitter;       // "UDP upload jitter"

    struct Request {
        QByteArray word;
        qint32 argument = 0;
    };

    // Builds one request message.
    static QByteArray encode(const QByteArray &word, qint32 argument);
    // A command without an argument: the word and its 0x00 byte.
    static QByteArray encode(const QByteArray &word);

    // Parses one read. False when it holds no 0x00 byte. The argument comes
    // from the (at most) four bytes after the 0x00; fewer than four give 0.
    static bool decode(const QByteArray &data, Request *request);

    // An answer frame: the word, one 0x00 byte, the payload's size as a
    // signed 32-bit big-endian integer, and the payload.
    static QByteArray encodeAnswer(const QByteArray &word, const QByteArray &payload);
    // Where an answer read from a stream stands: complete once the whole
    // payload is there; Malformed when the bytes cannot begin `word`'s frame
    // or announce more than maxAnswerPayload bytes.
    enum class AnswerRead { Incomplete, Complete, Malformed };
    static AnswerRead readAnswer(const QByteArray &soFar, const QByteArray &word, QByteArray *payload);
    static constexpr int maxAnswerPayload = 8192;
    // Takes the first whole message (word, 0x00, four argument bytes) off
    // the front of a stream's bytes; false, with `stream` unchanged, until
    // one has come whole.
    static bool takeMessage(QByteArray *stream, Request *request);

    // True when the text before the first 0x00 (all of it without one)
    // contains the greeting.
    static bool holdsGreeting(const QByteArray &data);

    // Where a greeting read from a stream stands. The greeting may come in
    // pieces; it is decided once the bytes so far hold it (Greeted), or
    // can no longer complete it: a 0x00 byte ends the text, no tail of the
    // text begins the greeting, or maxGreetingRead bytes came without it.
    enum class GreetingRead { Incomplete, Greeted, NotGreeted };
    static GreetingRead readGreeting(const QByteArray &soFar);
    static constexpr int maxGreetingRead = 1024;

    // A count or a time as the argument field can hold it: beyond its 32
    // bits, the nearest value it has.
    static qint32 clampedArgument(qint64 value);

    // The four bytes of a signed 32-bit big-endian integer.
    static QByteArray bigEndian(qint32 value);
};

#endif
