/*
 * Turns RTF bytes into tokens by moving a single position, pos_, forward through the input view.
 * next() reads one character and hands off to controlWord, which reads the letters and then
 * readParameter, or to hexEscape for \'hh. Line breaks in the file are dropped, escaped braces and
 * backslashes come out as Byte tokens, and \bin has its payload stepped over inside controlWord.
 */
#include "RtfTokenizer.h"

#include <algorithm>
#include <climits>

namespace lyre::rtf {

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

Token tokenOf(Token::Kind kind, char character = 0)
{
    Token token;
    token.kind = kind;
    token.character = character;
    return token;
}

} // namespace

bool Tokenizer::startsAsRtf() const
{
    // Accepts "{\rtf1" or "{\rtf" followed by a non-letter, but not "{\rtfx", since a following
    // letter would make a longer control word.
    return in_.startsWith("{\\rtf") && !(in_.size() > 5 && isLetter(in_[5]));
}

Token Tokenizer::next()
{
    while (!atEnd()) {
        const char c = in_[pos_++];
        switch (c) {
        case '{':
            return tokenOf(Token::Kind::OpenGroup);
        case '}':
            return tokenOf(Token::Kind::CloseGroup);
        case '\r':
        case '\n':
            break; // line ends of the file are not text
        case '\\':
            // A lone backslash as the last byte yields the End token.
            if (atEnd())
                return {};
            if (isLetter(in_[pos_]))
                return controlWord();
            {
                const char symbol = in_[pos_++];
                if (symbol == '\'') {
                    if (const std::optional<Token> byte = hexEscape())
                        return *byte;
                    break; // a broken escape stands for nothing; the bytes after it read as usual
                }
                if (symbol == '\\' || symbol == '{' || symbol == '}')
                    return tokenOf(Token::Kind::Byte, symbol);
                return tokenOf(Token::Kind::Symbol, symbol);
            }
        default:
            return tokenOf(Token::Kind::Byte, c);
        }
    }
    return {};
}

Token Tokenizer::controlWord()
{
    const qsizetype start = pos_;
    while (!atEnd() && isLetter(in_[pos_]))
        ++pos_;
    Token token = tokenOf(Token::Kind::Word);
    token.word = in_.sliced(start, pos_ - start);
    token.parameter = readParameter();
    if (!atEnd() && in_[pos_] == ' ')
        ++pos_; // the space belongs to the word
    if (token.word == "bin") {
        // Raw bytes follow, braces and backslashes included.
        token.kind = Token::Kind::Binary;
        // The count is clamped between zero and the bytes left, so a negative or oversized N
        // cannot move pos_ outside the input.
        pos_ += std::min<qsizetype>(std::max(token.parameter.value_or(0), 0), in_.size() - pos_);
    }
    return token;
}

std::optional<int> Tokenizer::readParameter()
{
    // A minus counts only when a digit follows it; otherwise the '-' stays in place for next() to
    // read as text.
    const bool negative = !atEnd() && in_[pos_] == '-' && pos_ + 1 < in_.size() && isDigit(in_[pos_ + 1]);
    if (negative)
        ++pos_;
    if (atEnd() || !isDigit(in_[pos_]))
        return std::nullopt;
    long long value = 0;
    while (!atEnd() && isDigit(in_[pos_]))
        value = std::min<long long>(value * 10 + (in_[pos_++] - '0'), INT_MAX);
    return int(negative ? -value : value);
}

std::optional<Token> Tokenizer::hexEscape()
{
    if (pos_ + 2 > in_.size())
        return std::nullopt;
    const int high = hexValue(in_[pos_]);
    const int low = hexValue(in_[pos_ + 1]);
    if (high < 0 || low < 0)
        return std::nullopt;
    pos_ += 2;
    // Example: \'e9 gives 14 * 16 + 9 = 233.
    return tokenOf(Token::Kind::Byte, char(high * 16 + low));
}

} // namespace lyre::rtf
