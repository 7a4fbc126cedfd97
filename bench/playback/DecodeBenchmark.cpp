#include "DecodeBenchmark.h"

#include "FillPathDecode.h"
#include "Report.h"
#include "core/Error.h"

#include <cstdio>
#include <vector>

namespace lyre::bench {

int decodeChildMain(const QString& path, std::uint64_t expectedFrames)
{
    try {
        return decodeThroughFills(path).frames == expectedFrames ? 0 : 1;
    } catch (const Error&) {
        return 2;
    }
}

void runDecodeBenchmark(const std::string& self, const std::string& file, int runs)
{
    // Once in this process, untimed: shows what the path decodes, gives the
    // frame count every timed run must reach, and puts the file in the page
    // cache before either side is timed.
    const DecodeResult decoded = decodeThroughFills(QString::fromStdString(file));
    std::fprintf(report(), "decode %s: %llu frames at %.0f Hz, %u channels, in %llu half-second fills\n", file.c_str(),
                 static_cast<unsigned long long>(decoded.frames), decoded.sampleRate, decoded.channels,
                 static_cast<unsigned long long>(decoded.buffers));

    const Command ours{"ours", {self, "decode", file, std::to_string(decoded.frames)}, {}, {}, {}};
    const Command ffmpeg{"ffmpeg", {"ffmpeg", "-i", file, "-f", "f32le", "-y", "/dev/null"}, {}, {}, Target{1.0, {}}};
    const Command oneThread{
        "ffmpeg -threads 1", {"ffmpeg", "-threads", "1", "-i", file, "-f", "f32le", "-y", "/dev/null"}, {}, {}, {}};
    compareAlternating("decode " + file, ours, {ffmpeg, oneThread}, runs);
}

} // namespace lyre::bench
