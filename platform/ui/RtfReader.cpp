// The reader walks the bytes once. Text bytes of the document's code page
// wait in `pending_` and are decoded as one run when anything else comes
// (a control word, a group, a paragraph), so that the two bytes of a
// double-byte code page written as two hex escapes decode together. Each
// run goes where the current group's destination says: the body text, the
// colour table, a field's instruction, or nowhere.

#include "RtfReader.h"

#include "RtfTokenizer.h"
#include "RtfVocabulary.h"

#include <QColor>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

namespace lyre {

namespace {

using rtf::Destination;
using rtf::Token;

// \fs counts half-points; 1638 points is where word processors stop.
constexpr int kMaxHalfPoints = 3276;

// What a group inherits from the one around it and loses when it closes.
struct GroupState {
    Destination destination = Destination::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 0; // 0: the viewer's size
    int colorIndex = 0; // 0: the viewer's colour
    Qt::Alignment alignment = Qt::AlignLeading;
    int fallbackCount = 1; // \uc: characters written after each \u for older readers
    int field = -1; // the \field this group is part of
    QString href; // inside a hyperlink's result
};

class Reader {
public:
    explicit Reader(QByteArrayView in)
        : tokens_(in), document_(std::make_unique<QTextDocument>()), cursor_(document_.get())
    {
    }

    std::unique_ptr<QTextDocument> read();

private:
    GroupState& state() { return groups_.back(); }

    // Tokens.
    bool openGroup();
    void closeGroup();
    void controlWord(const Token& token);
    void controlSymbol(char symbol);
    void textByte(unsigned char byte);
    bool skipsAsFallback();

    // What the words mean.
    void word(QByteArrayView name, std::optional<int> parameter);
    bool characterFormatting(QByteArrayView name, std::optional<int> parameter);
    bool paragraphFormatting(QByteArrayView name);
    bool documentSetting(QByteArrayView name, std::optional<int> parameter);
    bool destinationWord(QByteArrayView name);
    void colorComponent(QByteArrayView name, std::optional<int> parameter);

    // Output.
    void paragraph();
    void unicode(int value);
    void unicodeUnit(char16_t unit);
    void settleSurrogate();
    void flush();
    void output(const QString& text);
    void colorTableText(const QString& text);
    void applyBlockFormat();
    QTextCharFormat charFormat() const;
    QStringDecoder& decoder();

    rtf::Tokenizer tokens_;
    std::vector<GroupState> groups_;
    bool ignorable_ = false; // \* seen: the next word names a destination we may not know
    int fallbackLeft_ = 0; // characters after a \u still to skip
    QByteArray pending_; // text bytes not yet decoded
    char16_t highSurrogate_ = 0; // a \u that waits for the second half of its pair
    int codePage_ = 1252;
    std::optional<QStringDecoder> decoder_;
    std::vector<QColor> colors_; // invalid: the viewer's colour
    int components_[3] = {-1, -1, -1}; // of the colour table entry being read
    std::vector<QString> fieldInstructions_;
    std::unique_ptr<QTextDocument> document_;
    QTextCursor cursor_;
};

std::unique_ptr<QTextDocument> Reader::read()
{
    if (!tokens_.startsAsRtf())
        return nullptr;
    // One edit for the whole document: the document otherwise brings its
    // blocks up to date after every insertion, going over the paragraph so
    // far each time, which makes the reading quadratic in the number of
    // formatting changes. Nobody undoes the reading.
    document_->setUndoRedoEnabled(false);
    cursor_.beginEditBlock();
    for (Token token = tokens_.next(); token.kind != Token::Kind::End; token = tokens_.next()) {
        switch (token.kind) {
        case Token::Kind::OpenGroup:
            if (!openGroup())
                return nullptr;
            break;
        case Token::Kind::CloseGroup:
            closeGroup();
            if (groups_.empty()) {
                cursor_.endEditBlock();
                return std::move(document_);
            }
            break;
        case Token::Kind::Word:
            controlWord(token);
            break;
        case Token::Kind::Symbol:
            controlSymbol(token.character);
            break;
        case Token::Kind::Byte:
            textByte(static_cast<unsigned char>(token.character));
            break;
        case Token::Kind::Binary:
            flush();
            skipsAsFallback();
            break;
        case Token::Kind::End:
            break;
        }
    }
    return nullptr; // the outermost group never closed
}

bool Reader::openGroup()
{
    flush();
    settleSurrogate();
    if (groups_.size() >= std::size_t(kMaxRtfGroupDepth))
        return false;
    groups_.push_back(groups_.empty() ? GroupState{} : groups_.back());
    fallbackLeft_ = 0;
    ignorable_ = false;
    return true;
}

void Reader::closeGroup()
{
    flush();
    settleSurrogate();
    // The last paragraph has no \par: it takes what the document ends with.
    if (groups_.size() == 1)
        applyBlockFormat();
    groups_.pop_back();
    fallbackLeft_ = 0;
    ignorable_ = false;
}

void Reader::controlWord(const Token& token)
{
    flush();
    if (skipsAsFallback())
        return;
    word(token.word, token.parameter);
}

void Reader::controlSymbol(char symbol)
{
    if (symbol == '*') {
        ignorable_ = true;
        return;
    }
    flush();
    if (skipsAsFallback())
        return;
    switch (symbol) {
    case '~':
        unicodeUnit(0x00A0);
        break;
    case '_':
        unicodeUnit(0x2011);
        break;
    case '\r':
    case '\n':
        paragraph();
        break;
    default:
        break; // optional hyphens, index subentries and formula characters show nothing
    }
}

void Reader::textByte(unsigned char byte)
{
    if (skipsAsFallback())
        return;
    if (byte < 0x20 && byte != '\t')
        return;
    pending_.append(char(byte));
}

bool Reader::skipsAsFallback()
{
    if (fallbackLeft_ == 0)
        return false;
    --fallbackLeft_;
    return true;
}

void Reader::word(QByteArrayView name, std::optional<int> parameter)
{
    GroupState& s = state();
    if (std::exchange(ignorable_, false) && name != "fldinst") {
        s.destination = Destination::Skipped;
        return;
    }
    if (s.destination == Destination::Skipped)
        return;
    if (s.destination == Destination::ColorTable) {
        colorComponent(name, parameter);
        return;
    }
    if (name == "u") {
        unicode(parameter.value_or(0));
    } else if (name == "par" || name == "sect" || name == "page") {
        paragraph();
    } else if (const char16_t character = rtf::specialCharacter(name)) {
        unicodeUnit(character);
    } else if (!characterFormatting(name, parameter) && !paragraphFormatting(name)
               && !documentSetting(name, parameter)) {
        destinationWord(name);
    }
}

bool Reader::characterFormatting(QByteArrayView name, std::optional<int> parameter)
{
    GroupState& s = state();
    const bool on = parameter.value_or(1) != 0;
    if (name == "b") {
        s.bold = on;
    } else if (name == "i") {
        s.italic = on;
    } else if (name == "ul") {
        s.underline = on;
    } else if (name == "ulnone") {
        s.underline = false;
    } else if (name == "fs") {
        if (parameter && *parameter > 0)
            s.halfPoints = std::min(*parameter, kMaxHalfPoints);
    } else if (name == "cf") {
        s.colorIndex = parameter.value_or(0);
    } else if (name == "uc") {
        s.fallbackCount = std::max(parameter.value_or(1), 0);
    } else if (name == "plain") {
        s.bold = s.italic = s.underline = false;
        s.halfPoints = 0;
        s.colorIndex = 0;
    } else {
        return false;
    }
    return true;
}

bool Reader::paragraphFormatting(QByteArrayView name)
{
    Qt::Alignment& alignment = state().alignment;
    if (name == "pard" || name == "ql")
        alignment = Qt::AlignLeading;
    else if (name == "qc")
        alignment = Qt::AlignHCenter;
    else if (name == "qr")
        alignment = Qt::AlignTrailing;
    else if (name == "qj")
        alignment = Qt::AlignJustify;
    else
        return false;
    return true;
}

bool Reader::documentSetting(QByteArrayView name, std::optional<int> parameter)
{
    int codePage;
    if (name == "ansicpg" && parameter)
        codePage = *parameter;
    else if (!rtf::characterSetCodePage(name, codePage))
        return false;
    if (codePage != codePage_) {
        codePage_ = codePage;
        decoder_.reset();
    }
    return true;
}

bool Reader::destinationWord(QByteArrayView name)
{
    GroupState& s = state();
    if (name == "colortbl") {
        s.destination = Destination::ColorTable;
    } else if (name == "field") {
        s.field = int(fieldInstructions_.size());
        fieldInstructions_.emplace_back();
    } else if (name == "fldinst") {
        s.destination = s.field >= 0 ? Destination::FieldInstruction : Destination::Skipped;
    } else if (name == "fldrslt") {
        s.destination = Destination::Text;
        if (s.field >= 0)
            s.href = rtf::hyperlinkTarget(fieldInstructions_[std::size_t(s.field)]);
    } else if (rtf::isSkippedDestination(name)) {
        s.destination = Destination::Skipped;
    } else {
        return false; // a word we don't know: it changes nothing
    }
    return true;
}

void Reader::colorComponent(QByteArrayView name, std::optional<int> parameter)
{
    const int index = name == "red" ? 0 : name == "green" ? 1 : name == "blue" ? 2 : -1;
    if (index >= 0)
        components_[index] = std::clamp(parameter.value_or(0), 0, 255);
}

void Reader::paragraph()
{
    if (state().destination != Destination::Text)
        return;
    settleSurrogate();
    applyBlockFormat();
    cursor_.insertBlock(cursor_.blockFormat(), charFormat());
}

void Reader::unicode(int value)
{
    fallbackLeft_ = state().fallbackCount;
    if (value < SHRT_MIN || value > USHRT_MAX) {
        unicodeUnit(QChar::ReplacementCharacter);
        return;
    }
    // Written as a signed 16-bit number: -4064 is U+F020.
    const auto unit = char16_t(value < 0 ? value + 0x10000 : value);
    if (unit >= 0x20 || unit == '\t')
        unicodeUnit(unit);
}

void Reader::unicodeUnit(char16_t unit)
{
    if (QChar::isHighSurrogate(unit)) {
        settleSurrogate();
        highSurrogate_ = unit;
    } else if (QChar::isLowSurrogate(unit)) {
        if (highSurrogate_ == 0) {
            output(QString(QChar::ReplacementCharacter));
            return;
        }
        const QChar pair[] = {QChar(std::exchange(highSurrogate_, 0)), QChar(unit)};
        output(QString(pair, 2));
    } else {
        settleSurrogate();
        output(QString(QChar(unit)));
    }
}

// A first half of a pair that no second half followed stands for nothing.
void Reader::settleSurrogate()
{
    if (std::exchange(highSurrogate_, 0) != 0)
        output(QString(QChar::ReplacementCharacter));
}

void Reader::flush()
{
    if (pending_.isEmpty())
        return;
    settleSurrogate();
    const QString text = decoder().decode(pending_);
    pending_.clear();
    output(text);
}

void Reader::output(const QString& text)
{
    const GroupState& s = state();
    switch (s.destination) {
    case Destination::Text:
        cursor_.insertText(text, charFormat());
        break;
    case Destination::ColorTable:
        colorTableText(text);
        break;
    case Destination::FieldInstruction:
        fieldInstructions_[std::size_t(s.field)] += text;
        break;
    case Destination::Skipped:
        break;
    }
}

// Each ';' ends an entry; an entry without components is the viewer's colour.
void Reader::colorTableText(const QString& text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char(';'))
            continue;
        const bool given = components_[0] >= 0 || components_[1] >= 0 || components_[2] >= 0;
        colors_.push_back(given ? QColor(std::max(components_[0], 0), std::max(components_[1], 0),
                                         std::max(components_[2], 0))
                                : QColor());
        std::fill(std::begin(components_), std::end(components_), -1);
    }
}

void Reader::applyBlockFormat()
{
    QTextBlockFormat format = cursor_.blockFormat();
    format.setAlignment(state().alignment);
    cursor_.setBlockFormat(format);
}

QTextCharFormat Reader::charFormat() const
{
    const GroupState& s = groups_.back();
    QTextCharFormat format;
    if (s.bold)
        format.setFontWeight(QFont::Bold);
    if (s.italic)
        format.setFontItalic(true);
    if (s.underline || !s.href.isEmpty())
        format.setFontUnderline(true);
    if (s.halfPoints > 0)
        format.setFontPointSize(s.halfPoints / 2.0);
    if (s.colorIndex > 0 && std::size_t(s.colorIndex) < colors_.size() && colors_[std::size_t(s.colorIndex)].isValid())
        format.setForeground(colors_[std::size_t(s.colorIndex)]);
    if (!s.href.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(s.href);
    }
    return format;
}

QStringDecoder& Reader::decoder()
{
    if (!decoder_)
        decoder_ = rtf::decoderForCodePage(codePage_);
    return *decoder_;
}

} // namespace

std::unique_ptr<QTextDocument> readRtf(QByteArrayView rtf)
{
    return Reader(rtf).read();
}

} // namespace lyre
