#ifndef SSIDTEXT_H
#define SSIDTEXT_H

#include <string>

// A network name as the air carries it (up to 32 arbitrary bytes) made
// safe to show: valid UTF-8 stays as it is, while each byte of a control
// character (C0, DEL, C1, line and paragraph separators), of a character
// that reorders or hides text (bidirectional controls, zero-width
// characters) and of invalid UTF-8 is written as \xNN. The result is
// printable UTF-8 of at most four times the input's size, and showing it
// again changes nothing.
class SsidText
{
public:
    static std::string printable(const std::string &raw);
    static bool isPrintable(const std::string &text) { return printable(text) == text; }
};

#endif
