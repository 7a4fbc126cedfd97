#pragma once
// The main() of a fuzzer's seed program: it writes the fuzzer's starting
// points, and stands in for libFuzzer on machines without it.
//
//   <seeds> --write-seeds DIR   writes the seed files to DIR
//   <seeds> --mutate N          runs N deterministic mutations of the seeds
//                               through LLVMFuzzerTestOneInput
//
// The mutations are those that parsers get wrong: a random byte, a telling
// piece of the format written over the input or put into it (a size of 0 or
// 0xffffffff, an open brace), a truncation, a span repeated as nested
// structures are. Threads: the main thread only.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace lyre::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

inline int writeSeeds(const std::string& dir, const std::vector<Bytes>& seeds)
{
    int n = 0;
    for (const Bytes& seed : seeds) {
        std::ofstream out(dir + "/seed" + std::to_string(n++), std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
        if (!out) {
            std::fprintf(stderr, "can't write seeds to %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}

inline void mutate(Bytes& b, const std::vector<Bytes>& pieces, std::mt19937& random)
{
    if (b.empty())
        return;
    auto at = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    switch (random() % 5) {
    case 0: // a random byte
        b[at(b.size())] = std::uint8_t(random());
        break;
    case 1: { // a telling piece written over the input
        const Bytes& piece = pieces[at(pieces.size())];
        const std::size_t i = at(b.size());
        std::copy_n(piece.begin(), std::min(piece.size(), b.size() - i), b.begin() + long(i));
        break;
    }
    case 2: { // a telling piece put into the input
        const Bytes& piece = pieces[at(pieces.size())];
        b.insert(b.begin() + long(at(b.size())), piece.begin(), piece.end());
        break;
    }
    case 3: // truncation
        b.resize(at(b.size()));
        break;
    default: { // a span repeated
        const std::size_t from = at(b.size());
        const std::size_t length = std::min<std::size_t>(at(64) + 1, b.size() - from);
        const Bytes span(b.begin() + long(from), b.begin() + long(from + length));
        b.insert(b.begin() + long(at(b.size())), span.begin(), span.end());
        break;
    }
    }
}

inline int runMutations(long count, const std::vector<Bytes>& seeds, const std::vector<Bytes>& pieces)
{
    std::mt19937 random(20261215);
    for (long i = 0; i < count; ++i) {
        Bytes input = seeds[std::size_t(i) % seeds.size()];
        for (unsigned k = 1 + random() % 8; k > 0; --k)
            mutate(input, pieces, random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%ld mutated inputs run\n", count);
    return 0;
}

inline int fuzzSeedsMain(int argc, char** argv, const std::vector<Bytes>& seeds, const std::vector<Bytes>& pieces)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0)
        return writeSeeds(argv[2], seeds);
    if (argc == 3 && std::strcmp(argv[1], "--mutate") == 0)
        return runMutations(std::stol(argv[2]), seeds, pieces);
    std::fprintf(stderr, "usage: %s --write-seeds DIR | --mutate N\n", argv[0]);
    return 2;
}

} // namespace lyre::test
