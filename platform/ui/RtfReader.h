#pragma once
// A small reader of Rich Text Format, enough for the application's own
// credits and for what word processors write in such a file: groups,
// paragraphs, bold, italic, underline, font sizes, the colour table and
// foreground colours, centred and other aligned paragraphs, the common
// special characters, \u escapes with their fallback count, hex escapes in
// the document's code page (Windows-1252 unless \ansicpg says otherwise) and
// HYPERLINK fields. Everything else is skipped: unknown control words, and
// the text of destinations that are not body text (font table, style sheet,
// information, pictures, every \* group we do not read).
//
// Input is not trusted. Bytes that do not begin with "{\rtf", that end
// before the outermost group closes, or that nest groups deeper than
// kMaxGroupDepth are not RTF; nothing else is an error. Groups are kept on a
// heap stack, not the call stack, so the nesting bound is the only one that
// depth needs. Bytes after the outermost group are ignored.
//
// Threads: none of its own; it runs on the caller's thread. It needs no
// QGuiApplication: the document it returns is filled, not laid out.

#include <QByteArrayView>
#include <QTextDocument>

#include <memory>

namespace lyre {

constexpr int kMaxRtfGroupDepth = 256;

// A new document with the text and its formatting; null when the bytes are
// not RTF. A hyperlink's text carries the link as its anchor (anchorHref)
// and is underlined; its colour is the viewer's to choose.
std::unique_ptr<QTextDocument> readRtf(QByteArrayView rtf);

} // namespace lyre
