// libFuzzer's entry into the protected-content scan: any bytes at all must
// scan without a read outside them, a sanitizer finding or a hang.

#include "audio/ProtectedContentScan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    lyre::scan::MemorySource source(data, size);
    // The answer may be either; only how the scan gets there is tested here.
    (void)lyre::scan::hasProtectedContent(source);
    return 0;
}
