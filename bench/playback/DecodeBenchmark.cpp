#include "DecodeBenchmark.h"

#include "ChildProcess.h"
#include "FillPathDecode.h"
#include "Report.h"
#include "core/Error.h"

#include <cstdio>
#include <vector>

namespace lyre::bench {

int decodeChildMain(const QString& path)
{
    try {
        return decodeThroughFills(path).frames > 0 ? 0 : 1;
    } catch (const Error&) {
        return 2;
    }
}

void runDecodeBenchmark(const std::string& self, const std::string& file, int runs)
{
    // Once in this process, untimed: shows what the path decodes and puts the
    // file in the page cache before either side is timed.
    const DecodeResult decoded = decodeThroughFills(QString::fromStdString(file));
    std::fprintf(report(), "decode %s: %llu frames at %.0f Hz, %u channels, in %llu half-second fills\n", file.c_str(),
                static_cast<unsigned long long>(decoded.frames), decoded.sampleRate, decoded.channels,
                static_cast<unsigned long long>(decoded.buffers));

    const std::vector<std::string> ours{self, "decode", file};
    const std::vector<std::string> ffmpeg{"ffmpeg", "-i", file, "-f", "f32le", "-y", "/dev/null"};
    compareAlternating("decode " + file, ours, "ffmpeg", ffmpeg, runs);
}

} // namespace lyre::bench
