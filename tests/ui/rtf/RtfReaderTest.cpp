// The RTF reader: what is RTF and what is not, the text it gives for each
// kind of escape and destination, the formatting of runs and paragraphs,
// hyperlink fields, and the application's own credits.

#include "ui/RtfReader.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

using lyre::readRtf;

// The document's characters, with paragraph and line separators as '\n' and
// no-break spaces kept.
QString textOf(const QTextDocument& document)
{
    // Unlike toPlainText, toRawText keeps no-break spaces. Paragraph and line separators come back
    // as U+2029 and U+2028 and are turned into '\n', so the cases can be written plainly.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

// A cursor's char format is that of the character before its position, hence index + 1 for the
// character at index.
QTextCharFormat formatOfCharacter(QTextDocument& document, int index)
{
    QTextCursor cursor(&document);
    cursor.setPosition(index + 1);
    return cursor.charFormat();
}

// The depth counts the \rtf1 group too: nested(3) is {\rtf1{{x}}}, three groups with x in the
// innermost.
QByteArray nested(int depth)
{
    return "{\\rtf1" + QByteArray(depth - 1, '{') + "x" + QByteArray(depth, '}');
}

TEST(RtfReader, BytesThatAreNotRtfOrEndInsideAGroupGiveNoDocument)
{
    // Each case is not RTF (empty, plain text, \rtfx1), ends inside a group or an escape, has
    // \bin99 asking for more bytes than follow, or nests one group past kMaxRtfGroupDepth.
    const QByteArray cases[] = {
        "",
        "Hello",
        "{\\rtfx1 Hello}",
        "{\\rtf",
        "{\\rtf1 Hello",
        "{\\rtf1 {\\b Hello}",
        "{\\rtf1 Hello\\",
        "{\\rtf1 \\bin99 {}}",
        nested(lyre::kMaxRtfGroupDepth + 1),
    };
    for (const QByteArray& input : cases) {
        // Only the first 40 bytes are traced, since the nesting case is long.
        SCOPED_TRACE(input.left(40).toStdString());
        EXPECT_EQ(readRtf(input), nullptr);
    }
}

struct TextCase {
    const char* what;
    QByteArray rtf;
    QString text;
};

TEST(RtfReader, ReadsTheTextOfEveryKindOfEscapeAndSkipsWhatIsNotBodyText)
{
    const TextCase cases[] = {
        {"paragraphs", "{\\rtf1 Hello\\par World}", "Hello\nWorld"},
        {"line ends in the file are not text", "{\\rtf1 a\r\nb\\\nc}", "ab\nc"},
        {"Windows-1252 by default", "{\\rtf1 Caf\\'e9 \\'80}", QString::fromUtf8("Café €")},
        {"the document's code page", "{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1}", QString::fromUtf8("Аб")},
        {"two hex escapes make one double-byte character", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}",
         QString::fromUtf8("あ")},
        {"a code page nobody knows reads as Windows-1252", "{\\rtf1\\ansicpg77777 \\'e9}", QString::fromUtf8("é")},
        {"\\u skips one fallback character", "{\\rtf1 \\u233?t\\'e9}", QString::fromUtf8("été")},
        {"a hex escape is one fallback character", "{\\rtf1 \\u233\\'e9x}", QString::fromUtf8("éx")},
        {"\\uc sets the fallback count", "{\\rtf1 \\uc2\\u233??x\\uc0\\u233 y}", QString::fromUtf8("éxéy")},
        {"\\uc ends with its group", "{\\rtf1 {\\uc2 \\u233??}\\u233?x}", QString::fromUtf8("ééx")},
        {"a closing brace ends the fallback", "{\\rtf1 {\\uc5 \\u233 a}b}", QString::fromUtf8("éb")},
        {"negative \\u values", "{\\rtf1 \\u-4064?}", QString(QChar(0xF020))},
        {"surrogate pairs", "{\\rtf1 \\u-10179?\\u-8704?}", QString::fromUtf8("😀")},
        {"a first half alone", "{\\rtf1 \\u-10179?x}", QString(QChar::ReplacementCharacter) + "x"},
        {"a second half alone", "{\\rtf1 \\u-8704?x}", QString(QChar::ReplacementCharacter) + "x"},
        {"symbols", "{\\rtf1 \\\\\\{\\}a\\~b\\_c\\-d}", QString::fromUtf8("\\{}a\u00a0b\u2011cd")},
        {"special characters", "{\\rtf1 x\\emdash y\\tab z\\line w\\ldblquote q\\rdblquote}",
         QString::fromUtf8("x—y\tz\nw“q”")},
        {"tables and information", "{\\rtf1 a{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red1;}{\\info{\\title T}}b}", "ab"},
        {"unknown \\* destinations", "{\\rtf1 a{\\*\\generator Word;}{\\*\\unknown{x}y}b}", "ab"},
        {"binary data with braces", "{\\rtf1 a{\\pict\\bin3 {}}}b}", "ab"},
        {"unknown words", "{\\rtf1 \\unknownword12 a\\pardirnatural b}", "ab"},
        {"a broken hex escape", "{\\rtf1 a\\'zzb}", "azzb"},
        {"control characters", "{\\rtf1 a\\'00\\'07\\u0?b}", "ab"},
        {"bytes after the document", "{\\rtf1 a}junk{", "a"},
        {"as deep as allowed", nested(lyre::kMaxRtfGroupDepth), "x"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto document = readRtf(c.rtf);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(textOf(*document), c.text);
    }
}

TEST(RtfReader, RunsTakeTheFormattingOfTheirGroupAndTheColourTable)
{
    const auto document = readRtf("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}"
                                  "p{\\b b{\\i i}}\\ul u\\ulnone {\\fs36 s}{\\cf1 r}{\\cf9 n}{\\b0 o}"
                                  "\\b\\i\\ul\\fs40\\cf2\\plain q\\b\\cf2 z}");
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(textOf(*document), "pbiusrnoqz");

    struct Expected {
        char character;
        bool bold, italic, underline;
        double points; // 0: not set
        QColor color; // invalid: not set
    };
    const Expected expected[] = {
        {'p', false, false, false, 0, {}},
        {'b', true, false, false, 0, {}},
        {'i', true, true, false, 0, {}},
        {'u', false, false, true, 0, {}},
        {'s', false, false, false, 18, {}},
        {'r', false, false, false, 0, QColor(255, 0, 0)},
        {'n', false, false, false, 0, {}},
        {'o', false, false, false, 0, {}},
        {'q', false, false, false, 0, {}},
        {'z', true, false, false, 0, QColor(0, 128, 255)},
    };
    // Each character is its own run here, so character i of the text is expected[i].
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(std::string(1, e.character));
        const QTextCharFormat format = formatOfCharacter(*document, i);
        EXPECT_EQ(format.fontWeight() == QFont::Bold, e.bold);
        EXPECT_EQ(format.fontItalic(), e.italic);
        EXPECT_EQ(format.fontUnderline(), e.underline);
        EXPECT_EQ(format.fontPointSize(), e.points);
        // A foreground is present only where \cf found a table entry, so an unknown index leaves
        // no foreground property at all.
        EXPECT_EQ(format.hasProperty(QTextFormat::ForegroundBrush), e.color.isValid());
        if (e.color.isValid()) {
            EXPECT_EQ(format.foreground().color(), e.color);
        }
    }
}

TEST(RtfReader, ParagraphsTakeTheAlignmentInEffectWhereTheyEnd)
{
    // The \qr after the last paragraph's text still applies to it, since a paragraph takes the
    // alignment in force at its end; \pard resets the second paragraph to the default.
    const auto document = readRtf("{\\rtf1\\qc centred\\par\\pard left\\par right\\qr}");
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->blockCount(), 3);
    EXPECT_EQ(document->findBlockByNumber(0).blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(document->findBlockByNumber(1).blockFormat().alignment(), Qt::AlignLeading);
    EXPECT_EQ(document->findBlockByNumber(2).blockFormat().alignment(), Qt::AlignTrailing);
}

TEST(RtfReader, AHyperlinkFieldsResultLinksToItsTargetAndOtherFieldsShowTheirResultOnly)
{
    // The first link's text spans offsets 4 to 12 and keeps its own bold. The PAGE field shows
    // only its result, 7 at offset 15, and carries no link. The \l switch makes the third field a
    // link to the fragment #top, and the \o tip adds no text.
    const auto document = readRtf(
        "{\\rtf1 See {\\field{\\*\\fldinst{HYPERLINK \"https://veldtwick.org/\"}}{\\fldrslt{\\b Veldtwick}}}"
        " p{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}"
        "{\\field{\\*\\fldinst HYPERLINK \\\\l \"top\" \\\\o \"a tip\"}{\\fldrslt up}}}");
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(textOf(*document), "See Veldtwick p7up");

    struct Expected {
        int at;
        QString href;
    };
    const Expected expected[] = {{0, {}}, {4, "https://veldtwick.org/"}, {12, "https://veldtwick.org/"},
                                 {14, {}}, {15, {}}, {16, "#top"}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.at);
        const QTextCharFormat format = formatOfCharacter(*document, e.at);
        EXPECT_EQ(format.isAnchor(), !e.href.isEmpty());
        EXPECT_EQ(format.anchorHref(), e.href);
        // Link characters are underlined; the other characters are not.
        EXPECT_EQ(format.fontUnderline(), !e.href.isEmpty());
    }
    EXPECT_EQ(formatOfCharacter(*document, 4).fontWeight(), QFont::Bold);
}

TEST(RtfReader, TheApplicationsCreditsReadWithEveryLibraryAndItsLicence)
{
    // The credits file's path comes from the build definition LYRE_CREDITS_RTF.
    QFile file(LYRE_CREDITS_RTF);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto document = readRtf(file.readAll());
    ASSERT_NE(document, nullptr);
    const QString text = textOf(*document);
    for (const char* expected : {"Lyre", "Veldtwick", "FFmpeg", "Qt", "SDL2", "libplist", "SQLite",
                                 "GNU Lesser General Public License", "zlib License", "public domain"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
}

} // namespace
