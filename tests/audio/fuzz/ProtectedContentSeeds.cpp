// The protected-content fuzzer's starting points, and its stand-in for
// machines without libFuzzer (FuzzSeeds.h).

#include "FuzzSeeds.h"
#include "ProtectedContentSamples.h"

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

// Sizes that walkers get wrong: 0, 1, just under a header, huge.
std::vector<Bytes> telling32BitSizes()
{
    std::vector<Bytes> sizes;
    for (const std::uint32_t size : {0u, 1u, 7u, 8u, 15u, 16u, 0x7fffffffu, 0xffffffffu}) {
        Bytes bytes;
        putBig(bytes, size, 4);
        sizes.push_back(bytes);
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv)
{
    return fuzzSeedsMain(argc, argv, seeds(), telling32BitSizes());
}
