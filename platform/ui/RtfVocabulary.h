#pragma once
// The words of Rich Text Format that the reader knows by name, the code
// pages it decodes, and the one field instruction it reads (HYPERLINK).
//
// Threads: plain functions of their arguments, safe from any thread.

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace lyre::rtf {

// Where the text of a group goes.
enum class Destination { Text, Skipped, ColorTable, FieldInstruction };

// The character a symbol word stands for (\tab, \emdash…), or 0.
char16_t specialCharacter(QByteArrayView word);

// \ansi, \mac, \pc and \pca set the document's code page.
bool characterSetCodePage(QByteArrayView word, int& codePage);

// Destinations whose text is not body text: the font table, the style
// sheet, the information group, pictures, headers and footers…
bool isSkippedDestination(QByteArrayView word);

// The decoder for a Windows code page number; Windows-1252 for a number that
// names no code page we can decode.
QStringDecoder decoderForCodePage(int codePage);

// The link of a field instruction such as HYPERLINK "https://…" or
// HYPERLINK \l "anchor"; empty for any other field.
QString hyperlinkTarget(const QString& instruction);

} // namespace lyre::rtf
