// The open-and-fill fuzzer's starting points: the media files the build made
// (make-media-seeds.sh), each followed by a byte of choices that walks
// through loop, both export formats and the cancelled export; and its
// stand-in for machines without libFuzzer (FuzzSeeds.h).

#include "FuzzSeeds.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace lyre::test;

std::vector<Bytes> seeds()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(LYRE_MEDIA_SEEDS))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Bytes> seeds;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        bytes.push_back(std::uint8_t(seeds.size() % 8));
        seeds.push_back(std::move(bytes));
    }
    return seeds;
}

// Sizes and counts that readers of headers get wrong, in both byte orders,
// and the magic words that send the demultiplexers down other paths.
std::vector<Bytes> pieces()
{
    std::vector<Bytes> pieces;
    for (const std::uint32_t value : {0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
        Bytes big, little;
        for (int shift = 24; shift >= 0; shift -= 8) {
            big.push_back(std::uint8_t(value >> shift));
            little.insert(little.begin(), std::uint8_t(value >> shift));
        }
        pieces.push_back(big);
        pieces.push_back(little);
    }
    for (const char* word : {"fLaC", "RIFF", "data", "OggS", "ID3\x04", "ftyp", "moov", "mdat", "trak", "stsd",
                             "OpusHead", "\x1a\x45\xdf\xa3"})
        pieces.push_back(bytesOf(word));
    return pieces;
}

} // namespace

int main(int argc, char** argv)
{
    return fuzzSeedsMain(argc, argv, seeds(), pieces());
}
