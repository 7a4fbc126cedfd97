/*
 * Default bodies for two optional operations: an output that does not override them throws Error.
 */
#include "AudioOutput.h"

#include "core/Error.h"

namespace lyre {

void AudioOutput::renderOffline(float* const*, std::uint32_t)
{
    throw Error::make(QStringLiteral("Only an offline engine renders on request."));
}

void AudioOutput::simulateRemoval()
{
    throw Error::make(QStringLiteral("Only the null and offline outputs can simulate a device removal."));
}

} // namespace lyre
