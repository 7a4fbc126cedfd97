// One fill: runs on the player's fill queue, one packet per pass, taking the
// player's media lock for each packet so that a seek, a loop restart or a
// display property never meets the contexts in mid-use.

#include "FillBufferOperation.h"

#include "AudioPlayer.h"

namespace lyre {

FillBufferOperation::FillBufferOperation(AudioPlayer& audioPlayer, std::shared_ptr<AudioPCMBuffer> buffer)
    : audioPlayer_(audioPlayer), lifeline_(audioPlayer.lifeline_), buffer_(std::move(buffer))
{
    buffer_->setFrameLength(0);
}

void FillBufferOperation::main()
{
    if (isCancelled())
        return;
    const auto visit = lifeline_->enter();
    if (!visit)
        return;
    AudioPlayer* player = &audioPlayer_;
    AudioPCMBuffer& buffer = *buffer_;
    StreamDecoder& decoder = *player->decoder_;

    for (bool first = true; !isCancelled(); first = false) {
        StreamDecoder::Packet result;
        bool full = false;
        bool carried = false;
        {
            std::scoped_lock lock(player->mediaMutex_);
            // What the last fill could not take comes first.
            if (first && !decoder.writeCarried(buffer))
                break;
            result = decoder.decodeNextPacket(buffer);
            carried = decoder.hasCarried();
            // Full when a next frame of the last one's size would not fit.
            full = carried || buffer.frameLength() + decoder.lastFrameSize() > buffer.frameCapacity();
        }
        if (result == StreamDecoder::Packet::EndOfFile || result == StreamDecoder::Packet::ReadError) {
            // The drained frames that did not fit go into the next fill,
            // which then meets the end again.
            readFailed_.store(result == StreamDecoder::Packet::ReadError);
            setReachedEndOfFile(!carried);
            break;
        }
        if (result == StreamDecoder::Packet::Decoded && full)
            break;
    }
}

} // namespace lyre
