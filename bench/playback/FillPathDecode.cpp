#include "FillPathDecode.h"

#include "MediaInput.h"
#include "core/Error.h"

#include <memory>
#include <mutex>

namespace lyre::bench {

namespace {

// One fill of `buffer`, as the player's fill operation runs it. True when
// the file came to its end.
bool fill(StreamDecoder& decoder, std::mutex& mediaMutex, AudioPCMBuffer& buffer)
{
    buffer.setFrameLength(0);
    for (bool first = true;; first = false) {
        StreamDecoder::Packet result;
        bool carried = false;
        bool full = false;
        {
            std::scoped_lock lock(mediaMutex);
            if (first && !decoder.writeCarried(buffer))
                return false;
            result = decoder.decodeNextPacket(buffer);
            carried = decoder.hasCarried();
            full = carried || buffer.frameLength() + decoder.lastFrameSize() > buffer.frameCapacity();
        }
        if (result == StreamDecoder::Packet::EndOfFile)
            return !carried;
        if (result == StreamDecoder::Packet::Decoded && full)
            return false;
    }
}

} // namespace

DecodeResult decodeThroughFills(const QString& path)
{
    ff::FormatInput input;
    openMediaInput(input, path.toUtf8(), MessageLookup::AsIs);
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        throw Error::make(QStringLiteral("No audio track found"));
    DecodingStream stream;
    setupDecodingStream(input.get(), index, stream, MessageLookup::AsIs);

    const AudioFormat format = AudioFormat::standard(*stream.outputSampleRate, *stream.outputChannelCount);
    StreamDecoder decoder(input.get(), stream.codecContext.get(), stream.swrContext.get(), index,
                          *stream.outputChannelCount, StreamDecoder::Conversion::CopyPlanarFloat);
    // The player cycles three buffers; which of them a fill writes into
    // makes no difference to the decoding, so one serves.
    AudioPCMBuffer buffer(format, std::uint32_t(format.sampleRate() / 2));
    std::mutex mediaMutex;

    DecodeResult result{0, 0, format.sampleRate(), format.channelCount()};
    for (bool ended = false; !ended;) {
        ended = fill(decoder, mediaMutex, buffer);
        result.frames += buffer.frameLength();
        ++result.buffers;
    }
    return result;
}

} // namespace lyre::bench
