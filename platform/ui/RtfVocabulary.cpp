/*
 * Gives the RTF reader its knowledge of particular words. Special-character and
 * skipped-destination words are found by a linear scan of constant arrays, and charset words map
 * to code page numbers. Code page numbers become a QStringDecoder, with named fallbacks tried in
 * turn. Field instructions are split into space-separated or quoted arguments, from which the
 * hyperlink target is picked. No function keeps state between calls.
 */
#include "RtfVocabulary.h"

#include <QList>

#include <algorithm>
#include <iterator>

namespace lyre::rtf {

namespace {

struct SpecialCharacter {
    const char* word;
    char16_t character;
};

constexpr SpecialCharacter kSpecialCharacters[] = {
    {"tab", u'\t'},      {"line", 0x2028},      {"emdash", 0x2014},    {"endash", 0x2013},
    {"emspace", 0x2003}, {"enspace", 0x2002},   {"qmspace", 0x2005},   {"bullet", 0x2022},
    {"lquote", 0x2018},  {"rquote", 0x2019},    {"ldblquote", 0x201C}, {"rdblquote", 0x201D},
    {"zwj", 0x200D},     {"zwnj", 0x200C},
};

// Those written without \* by the word processors of the last thirty years.
constexpr const char* kSkippedDestinations[] = {
    "fonttbl", "stylesheet", "info", "pict", "object", "nonshppict",
    "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf",
    "footnote", "annotation", "filetbl", "listtable", "listoverridetable", "revtbl",
    "pntxta", "pntxtb", "txe", "xe", "tc",
    "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn",
};

// One argument of a field instruction; quoted records whether it came in double quotes, so that a
// quoted argument starting with a backslash is not read as a switch.
struct Token {
    QString text;
    bool quoted = false;
};

// Field instructions separate their arguments by spaces; a quoted argument
// may hold spaces.
QList<Token> instructionTokens(const QString& instruction)
{
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = instruction.size();
    while (i < n) {
        while (i < n && instruction[i].isSpace())
            ++i;
        if (i == n)
            break;
        Token token;
        if (instruction[i] == QLatin1Char('"')) {
            // An unclosed quote runs to the end of the instruction: "abc becomes the quoted token
            // abc.
            const qsizetype close = instruction.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype end = close < 0 ? n : close;
            token = {instruction.mid(i + 1, end - i - 1), true};
            i = close < 0 ? n : close + 1;
        } else {
            const qsizetype start = i;
            while (i < n && !instruction[i].isSpace())
                ++i;
            token.text = instruction.mid(start, i - start);
        }
        tokens.append(token);
    }
    return tokens;
}

} // namespace

// Returns 0 for unknown words, which the caller takes as no special character; no table entry maps
// to 0.
char16_t specialCharacter(QByteArrayView word)
{
    for (const SpecialCharacter& special : kSpecialCharacters)
        if (word == special.word)
            return special.character;
    return 0;
}

bool characterSetCodePage(QByteArrayView word, int& codePage)
{
    if (word == "ansi")
        codePage = 1252;
    else if (word == "mac")
        codePage = 10000;
    else if (word == "pc")
        codePage = 437;
    else if (word == "pca")
        codePage = 850;
    else
        return false;
    return true;
}

bool isSkippedDestination(QByteArrayView word)
{
    return std::any_of(std::begin(kSkippedDestinations), std::end(kSkippedDestinations),
                       [&](const char* skipped) { return word == skipped; });
}

QStringDecoder decoderForCodePage(int codePage)
{
    QList<QByteArray> names;
    // Candidates are tried in order, with windows-1252 always appended last, so for 932 the list
    // is windows-932, cp932, windows-1252. Zero or negative numbers get only windows-1252.
    if (codePage == 65001)
        names = {"UTF-8"};
    else if (codePage == 10000)
        names = {"macintosh"};
    else if (codePage > 0)
        names = {"windows-" + QByteArray::number(codePage), "cp" + QByteArray::number(codePage)};
    names.append("windows-1252");
    for (const QByteArray& name : names) {
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder;
    }
    // Qt without ICU knows no Windows code page; Latin-1 is the nearest.
    return QStringDecoder(QStringConverter::Latin1);
}

QString hyperlinkTarget(const QString& instruction)
{
    const QList<Token> tokens = instructionTokens(instruction);
    // The first token must be HYPERLINK, in any letter case; otherwise the result is empty.
    if (tokens.isEmpty() || tokens[0].text.compare(QLatin1String("HYPERLINK"), Qt::CaseInsensitive) != 0)
        return {};
    QString target;
    QString location;
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        const bool isSwitch = !token.quoted && token.text.startsWith(QLatin1Char('\\'));
        // \l, \o and \t consume the next token as their argument, so the text after \o is never
        // taken as the target; only the argument of \l is kept.
        const bool takesArgument = isSwitch && i + 1 < tokens.size()
                                   && (token.text == QLatin1String("\\l") || token.text == QLatin1String("\\o")
                                       || token.text == QLatin1String("\\t"));
        if (takesArgument) {
            if (token.text == QLatin1String("\\l"))
                location = tokens[i + 1].text;
            ++i;
        } else if (!isSwitch && target.isEmpty()) {
            target = token.text;
        }
    }
    // Example: HYPERLINK "page.html" \l "top" gives page.html#top; HYPERLINK \l "top" gives #top.
    if (!location.isEmpty())
        target += QLatin1Char('#') + location;
    return target;
}

} // namespace lyre::rtf
