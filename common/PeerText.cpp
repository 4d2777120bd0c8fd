#include "PeerText.h"

const QString PeerText::cutMark = QStringLiteral("\u2026");

namespace {

// A forbidden character as ASCII text: "\xNN", "\uNNNN" or "\UNNNNNNNN".
QString escape(char32_t c)
{
    if (c < 0x100)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    if (c < 0x10000)
        return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
}

// The character at `i` (a whole surrogate pair, or U+FFFD for a lone
// surrogate); `units` gets how many UTF-16 units it took.
char32_t characterAt(const QString &text, qsizetype i, qsizetype *units)
{
    const char16_t first = text.at(i).unicode();
    *units = 1;
    if (QChar::isHighSurrogate(first) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(first, text.at(i + 1).unicode());
    }
    return QChar::isSurrogate(first) ? char32_t(QChar::ReplacementCharacter) : char32_t(first);
}

// `moreFollows`: `text` is only the beginning of what came, so the result
// is cut even when `text` would fit.
QString cleaned(const QString &text, int maxChars, bool moreFollows)
{
    maxChars = qMax(maxChars, 1);
    QString out;
    int outChars = 0;
    // Where the text is cut if it must be: the end of the last piece that
    // leaves room for the mark.
    qsizetype cutAt = 0;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 0;
        const char32_t c = characterAt(text, i, &units);
        i += units;
        const bool forbidden = PeerText::isForbidden(c);
        const QString escaped = forbidden ? escape(c) : QString();
        const int pieceChars = forbidden ? int(escaped.size()) : 1;
        if (outChars + pieceChars > maxChars)
            return out.left(cutAt) + PeerText::cutMark;
        if (forbidden)
            out += escaped;
        else if (QChar::requiresSurrogates(c))
            out.append(QChar(QChar::highSurrogate(c))).append(QChar(QChar::lowSurrogate(c)));
        else
            out += QChar(char16_t(c));
        outChars += pieceChars;
        if (outChars <= maxChars - 1)
            cutAt = out.size();
    }
    return moreFollows ? out.left(cutAt) + PeerText::cutMark : out;
}

} // namespace

bool PeerText::isForbidden(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

int PeerText::length(const QString &text)
{
    int characters = 0;
    for (qsizetype i = 0; i < text.size(); ++characters) {
        qsizetype units = 0;
        characterAt(text, i, &units);
        i += units;
    }
    return characters;
}

QString PeerText::clean(const QString &text, int maxChars)
{
    return cleaned(text, maxChars, false);
}

// Only the beginning that can show is decoded: a character takes at most
// four bytes, so a longer text is cut anyway. The beginning ends before a
// character, never inside one.
QString PeerText::clean(const QByteArray &utf8, int maxChars)
{
    const qsizetype enough = 4 * (qsizetype(qMax(maxChars, 1)) + 1);
    if (utf8.size() <= enough)
        return cleaned(QString::fromUtf8(utf8), maxChars, false);
    qsizetype end = enough;
    for (int back = 0; back < 3 && (uchar(utf8.at(end)) & 0xc0) == 0x80; ++back)
        --end;
    return cleaned(QString::fromUtf8(utf8.constData(), end), maxChars, true);
}
