#pragma once
// The lexical half of the RTF reader: braces, control words with their
// parameter, control symbols, and text bytes, hex escapes and escaped
// braces or backslashes as the bytes they stand for. Binary data (\bin N)
// is stepped over here, so that no byte of it is ever read as a token.
//
// Threads: none of its own; the caller's.

#include <QByteArrayView>

#include <optional>

namespace lyre::rtf {

struct Token {
    enum class Kind {
        End, // the input is used up
        OpenGroup,
        CloseGroup,
        Word, // \name or \nameN
        Symbol, // \ followed by one character that is not a letter
        Byte, // text, in the document's code page
        Binary, // \bin N and its N bytes
    };
    Kind kind = Kind::End;
    QByteArrayView word;
    std::optional<int> parameter; // of a word; beyond the range of int it saturates
    char character = 0; // of a symbol or a byte
};

class Tokenizer {
public:
    explicit Tokenizer(QByteArrayView in) : in_(in) {}

    // "{\rtf" and not a longer word.
    bool startsAsRtf() const;

    Token next();

private:
    bool atEnd() const { return pos_ >= in_.size(); }
    Token controlWord();
    std::optional<int> readParameter();
    std::optional<Token> hexEscape();

    QByteArrayView in_;
    qsizetype pos_ = 0;
};

} // namespace lyre::rtf
