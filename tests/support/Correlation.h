#pragma once
// Aligning decoded audio with what was expected, for lossy formats whose
// samples differ but whose timing must not.

#include <cstddef>
#include <vector>

namespace lyre::test {

// The shift of `heard` against `reference` (positive: heard is late) that
// correlates best within ±range, summed over reference[from, from + length).
// Samples outside either vector count as silence.
inline long bestLag(const std::vector<float>& reference, const std::vector<float>& heard, std::size_t from,
                    std::size_t length, long range)
{
    long best = 0;
    double bestScore = -1e300;
    for (long lag = -range; lag <= range; ++lag) {
        double score = 0;
        for (std::size_t i = from; i < from + length && i < reference.size(); ++i) {
            const long j = long(i) + lag;
            if (j >= 0 && std::size_t(j) < heard.size())
                score += double(reference[i]) * double(heard[std::size_t(j)]);
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

} // namespace lyre::test
