// The RTF fuzzer's starting points: documents in the forms that word
// processors write, and the application's own credits; and its stand-in for
// machines without libFuzzer (FuzzSeeds.h).

#include "FuzzSeeds.h"

#include <cstring>
#include <fstream>
#include <string>
#include <iterator>

namespace {

using namespace lyre::test;

const char* const kDocuments[] = {
    // What a Mac text editor writes.
    "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2580\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
    "{\\colortbl;\\red255\\green255\\blue255;\\red200\\green0\\blue0;}\n{\\*\\expandedcolortbl;;}\n"
    "\\pard\\tx560\\pardirnatural\\qc\\partightenfactor0\n\\f0\\b\\fs24 \\cf2 Bold red\\b0 \\cf0 \\\n"
    "caf\\'e9 \\uc0\\u8212  {\\field{\\*\\fldinst{HYPERLINK \"https://veldtwick.org/\"}}{\\fldrslt site}}}",
    // What a Windows word processor writes: field switches, \upr, binary.
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times;}}{\\*\\generator Word;}{\\info{\\title T}}"
    "\\pard\\plain\\fs20 {\\i italic}\\par{\\field{\\*\\fldinst HYPERLINK \\\\l \"mark\" \\\\o \"tip\"}"
    "{\\fldrslt {\\ul here}}}\\par{\\upr{x}{\\*\\ud{\\u233 e}}}{\\pict\\bin4 {}}\\'41}\\line\\tab}",
    // Unicode and code pages.
    "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\uc2\\u12354\\'82\\'a0{\\uc0\\u-10179\\u-8704}\\u-10179 ?}",
    "{\\rtf1\\mac \\'8e\\pc \\'82\\pca \\'82\\ansicpg1251 \\'c0\\~\\_\\-\\emdash\\endash}",
    // Nesting and escapes.
    "{\\rtf1{{{{{{{{\\b\\i\\ul\\fs999999999999 deep}}}}}}}}\\\\\\{\\}\\'zz\\u99999999?}",
};

// Pieces that steer a reader down its rarer paths.
const char* const kPieces[] = {
    "{", "}", "\\", "\\'", "\\'e9", "\\u-10179", "\\u", "\\uc3", "\\bin", "\\bin9999 ", "\\*",
    "{\\*\\x ", "\\par", "\\field", "{\\fldinst ", "{\\fldrslt ", "HYPERLINK \"", "\\colortbl;",
    "\\red", "\\cf", "\\fs", "\\ansicpg", "-2147483648", "99999999999", " ",
};

std::vector<Bytes> seeds()
{
    std::vector<Bytes> seeds;
    for (const char* document : kDocuments)
        seeds.push_back(bytesOf(document));
    std::ifstream credits(LYRE_CREDITS_RTF, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(credits), std::istreambuf_iterator<char>());
    return seeds;
}

// 320 KB whose formatting changes every few characters: a reader that
// lays its text out again with every insertion takes minutes over it.
Bytes alternatingBold()
{
    std::string rtf = "{\\rtf1\\ansi ";
    while (rtf.size() < 320 * 1024)
        rtf += "\\b bold\\b0  plain ";
    return bytesOf(rtf + "}");
}

std::vector<Bytes> pieces()
{
    std::vector<Bytes> pieces;
    for (const char* piece : kPieces)
        pieces.push_back(bytesOf(piece));
    return pieces;
}

} // namespace

int main(int argc, char** argv)
{
    // libFuzzer's corpus has the long input, which its time-out per input
    // guards. Without libFuzzer it is read once as it is: thousands of
    // mutations of it would take the run's time for what the small seeds
    // show as well.
    std::vector<Bytes> all = seeds();
    all.push_back(alternatingBold());
    if (argc == 3 && std::strcmp(argv[1], "--mutate") == 0) {
        const Bytes& whole = all.back();
        LLVMFuzzerTestOneInput(whole.data(), whole.size());
        all.pop_back();
    }
    return fuzzSeedsMain(argc, argv, all, pieces());
}
