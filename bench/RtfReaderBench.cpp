// Reading Rich Text Format of growing sizes with the credits' reader: text
// whose formatting changes every few characters (alternating bold), the
// input that made a reader which laid the text out again with every
// insertion take quadratic time. Prints the median and range of N runs per
// size, the time per kilobyte, and the ratio of each size's time to the
// previous (half) size's: about 2 for a reader whose time grows with its
// input. Target: 320 KB in well under a second. No peer reads RTF the same
// way, so the comparison is of the reader with itself, measured in the same
// run.
//
//   lyre-bench-rtf [--runs N] [--kilobytes K,...]
//
// Threads: the main thread only.

#include "Report.h"
#include "ui/RtfReader.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// "{\rtf1 {\b w}w{\b w}w…}" of about `kilobytes` KB.
QByteArray alternatingBold(int kilobytes)
{
    QByteArray rtf = "{\\rtf1\\ansi ";
    const QByteArray unit = "\\b bold\\b0  plain ";
    while (rtf.size() < kilobytes * 1024)
        rtf += unit;
    rtf += '}';
    return rtf;
}

double secondsToRead(const QByteArray& rtf)
{
    const auto start = Clock::now();
    const auto document = lyre::readRtf(rtf);
    const std::chrono::duration<double> took = Clock::now() - start;
    if (!document || document->isEmpty()) {
        std::fprintf(stderr, "INVALID: the reader gave no document\n");
        std::exit(1);
    }
    return took.count();
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    std::vector<int> sizes = {40, 80, 160, 320};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(5, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--kilobytes") == 0)
            sizes = lyre::bench::minutesList(argv[i + 1]);
    }
    lyre::bench::printMachine("before");
    double previous = 0;
    for (const int kilobytes : sizes) {
        const QByteArray rtf = alternatingBold(kilobytes);
        std::vector<double> times;
        for (int run = 0; run < runs; ++run)
            times.push_back(secondsToRead(rtf));
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        std::printf("%4d KB alternating bold: %.3f s [%.3f, %.3f], %.2f ms per KB", kilobytes, median, times.front(),
                    times.back(), median * 1000 / kilobytes);
        if (previous > 0)
            std::printf(", %.2f times the previous size's", median / previous);
        if (kilobytes == 320)
            std::printf(" (target under 1 s: %s)", median < 1.0 ? "met" : "MISSED");
        std::printf("\n");
        previous = median;
    }
    lyre::bench::printMachine("after");
    return 0;
}
