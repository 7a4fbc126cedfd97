// The fuzzer's starting points, and a fuzzer of our own for machines without
// libFuzzer.
//
//   protected_content_seeds --write-seeds DIR   writes the seed files to DIR
//   protected_content_seeds --mutate N          runs N deterministic mutations
//                                               of the seeds through the scan
//
// Threads: the main thread only.

#include "ProtectedContentSamples.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace lyre::test;

std::vector<Bytes> seeds()
{
    return {
        mp4With({soundEntry("mp4a")}),
        mp4With({soundEntry("drms", schemeInfo())}),
        mp4With({soundEntry("mp4a", box("wave", schemeInfo()), 1), soundEntry("enca", {}, 2)}),
        join({fileType(), largeBox("moov", track(sampleDescriptions({soundEntry("drmi")})))}),
        join({fileType(), box("moov", track(sampleDescriptions({soundEntry("alac")})), 0)}),
        asfWith({asfObject(kAsfFilePropertiesGuid, Bytes(80, 0)), asfObject(kAsfContentEncryptionGuid, Bytes(16, 0))}),
        asfWith({asfObject(kAsfExtendedContentEncryptionGuid, Bytes(8, 0))}),
    };
}

int writeSeeds(const std::string& dir)
{
    int n = 0;
    for (const Bytes& seed : seeds()) {
        std::ofstream out(dir + "/seed" + std::to_string(n++), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
        if (!out) {
            std::fprintf(stderr, "can't write seeds to %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}

// Sizes that walkers get wrong: 0, 1, just under a header, huge.
constexpr std::uint32_t kSizes[] = {0, 1, 7, 8, 15, 16, 0x7fffffff, 0xffffffff};

void mutate(Bytes& b, std::mt19937& random)
{
    if (b.empty())
        return;
    auto at = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    switch (random() % 4) {
    case 0: // a random byte
        b[at(b.size())] = std::uint8_t(random());
        break;
    case 1: { // a telling 32-bit size somewhere
        const std::size_t i = at(b.size());
        const std::uint32_t v = kSizes[at(std::size(kSizes))];
        for (std::size_t k = 0; k < 4 && i + k < b.size(); ++k)
            b[i + k] = std::uint8_t(v >> (24 - 8 * k));
        break;
    }
    case 2: // truncation
        b.resize(at(b.size()));
        break;
    default: { // a span repeated, as nested boxes are
        const std::size_t from = at(b.size());
        const std::size_t length = std::min<std::size_t>(at(64) + 1, b.size() - from);
        const Bytes span(b.begin() + long(from), b.begin() + long(from + length));
        b.insert(b.begin() + long(at(b.size())), span.begin(), span.end());
        break;
    }
    }
}

int runMutations(long count)
{
    std::mt19937 random(20261215);
    const std::vector<Bytes> start = seeds();
    for (long i = 0; i < count; ++i) {
        Bytes input = start[std::size_t(i) % start.size()];
        for (unsigned k = 1 + random() % 8; k > 0; --k)
            mutate(input, random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%ld mutated inputs scanned\n", count);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0)
        return writeSeeds(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--mutate") == 0)
        return runMutations(std::stol(argv[2]));
    std::fprintf(stderr, "usage: %s --write-seeds DIR | --mutate N\n", argv[0]);
    return 2;
}
