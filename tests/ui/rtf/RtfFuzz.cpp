// libFuzzer's entry into the RTF reader: any bytes at all must read, or be
// refused, without a sanitizer finding or a hang.

#include "ui/RtfReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto document = lyre::readRtf(QByteArrayView(data, qsizetype(size)));
    // Walking the result reaches every fragment the reader made.
    if (document)
        (void)document->toRawText();
    return 0;
}
