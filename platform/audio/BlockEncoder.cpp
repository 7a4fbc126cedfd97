// encode() and drain() run on the writer's thread; with two contexts, the
// odd blocks of each batch run on "lyre-encode-odd" meanwhile, each thread
// on its own context, its own blocks and its own packets, and encode()
// waits for it before it muxes anything.

#include "audio/BlockEncoder.h"

#include "core/OperationQueue.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

namespace lyre {

namespace {

// Blocks encoded between two meetings of the threads: 32 blocks of Apple
// Lossless are three seconds at 44.1 kHz, so meeting costs nothing beside
// the encoding, and the batch's blocks take a megabyte at most.
constexpr std::size_t BatchBlocks = 32;
constexpr std::size_t MaxContexts = 2;

// Waits for the odd share however encode() leaves, so that the helper never
// touches a batch that is gone.
struct JoinOnExit {
    std::shared_ptr<Operation> operation;
    ~JoinOnExit()
    {
        if (operation)
            operation->waitUntilFinished();
    }
};

} // namespace

BlockEncoder::BlockEncoder(const std::function<ff::CodecContext()>& open, int contexts)
{
    const std::size_t count = std::clamp<std::size_t>(std::size_t(std::max(contexts, 1)), 1, MaxContexts);
    for (std::size_t i = 0; i < count; ++i)
        contexts_.push_back(open());
    frameSize_ = contexts_.front()->frame_size > 0 ? contexts_.front()->frame_size : 4096;
    outputs_.resize(count);
    if (count > 1) {
        helper_ = std::make_unique<OperationQueue>("lyre-encode-odd");
        helper_->setMaxConcurrentOperationCount(1);
    }
}

BlockEncoder::~BlockEncoder() = default;

AVFrame* BlockEncoder::filling()
{
    if (blocks_.size() <= queued_) {
        ff::Frame frame = ff::makeFrame();
        if (!frame)
            return nullptr;
        const AVCodecContext& c = context();
        frame->format = c.sample_fmt;
        frame->sample_rate = c.sample_rate;
        frame->nb_samples = frameSize_;
        if (av_channel_layout_copy(&frame->ch_layout, &c.ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
            return nullptr;
        blocks_.push_back(std::move(frame));
    }
    AVFrame* frame = blocks_[queued_].get();
    frame->nb_samples = frameSize_;
    // The encoders are done with a block once its packet is out: this copies
    // nothing unless one kept a reference.
    return av_frame_make_writable(frame) < 0 ? nullptr : frame;
}

bool BlockEncoder::queue(int samples)
{
    AVFrame& frame = *blocks_[queued_];
    frame.nb_samples = samples;
    frame.pts = nextPts_;
    nextPts_ += samples;
    return ++queued_ == BatchBlocks;
}

int BlockEncoder::encode(const Mux& mux)
{
    if (queued_ == 0)
        return 0;
    // However this ends, the next batch starts empty, with every packet
    // unreferenced, and the block being filled, which may hold samples
    // already, comes first.
    struct ResetOnExit {
        BlockEncoder& encoder;
        ~ResetOnExit()
        {
            for (Output& output : encoder.outputs_) {
                for (std::size_t i = 0; i < output.used; ++i)
                    av_packet_unref(output.packets[i].get());
                output.used = 0;
            }
            if (encoder.queued_ < encoder.blocks_.size())
                std::swap(encoder.blocks_.front(), encoder.blocks_[encoder.queued_]);
            encoder.queued_ = 0;
        }
    } reset{*this};
    packetCounts_.assign(queued_, 0);

    int oddResult = 0;
    int evenResult = 0;
    {
        JoinOnExit odd;
        if (helper_ && queued_ > 1) {
            odd.operation = std::make_shared<BlockOperation>([this, &oddResult] { oddResult = encodeShare(1); });
            helper_->addOperation(odd.operation);
        }
        evenResult = encodeShare(0);
    }
    if (evenResult < 0 || oddResult < 0)
        return evenResult < 0 ? evenResult : oddResult;
    muxBatch(mux);
    return 0;
}

// Blocks context, context + contexts, ... of the batch; never throws, since
// it runs on the helper thread too.
int BlockEncoder::encodeShare(std::size_t context)
{
    try {
        for (std::size_t i = context; i < queued_; i += contexts_.size()) {
            if (int ret = avcodec_send_frame(contexts_[context].get(), blocks_[i].get()); ret < 0)
                return ret;
            if (int ret = receive(context, packetCounts_[i]); ret < 0)
                return ret;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return AVERROR(ENOMEM);
    }
}

// Takes every packet the context has ready into its output; `count` grows by
// their number.
int BlockEncoder::receive(std::size_t context, int& count)
{
    Output& output = outputs_[context];
    for (;;) {
        if (output.used == output.packets.size()) {
            ff::Packet packet = ff::makePacket();
            if (!packet)
                return AVERROR(ENOMEM);
            output.packets.push_back(std::move(packet));
        }
        const int ret = avcodec_receive_packet(contexts_[context].get(), output.packets[output.used].get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return 0;
        if (ret < 0)
            return ret;
        ++output.used;
        ++count;
    }
}

void BlockEncoder::muxBatch(const Mux& mux)
{
    std::array<std::size_t, MaxContexts> next{};
    for (std::size_t block = 0; block < queued_; ++block) {
        const std::size_t context = block % contexts_.size();
        for (int i = 0; i < packetCounts_[block]; ++i) {
            AVPacket& packet = *outputs_[context].packets[next[context]++];
            mux(packet);
            av_packet_unref(&packet);
        }
    }
}

int BlockEncoder::drain(const Mux& mux)
{
    if (int ret = encode(mux); ret < 0)
        return ret;
    for (std::size_t context = 0; context < contexts_.size(); ++context) {
        Output& output = outputs_[context];
        if (int ret = avcodec_send_frame(contexts_[context].get(), nullptr); ret < 0)
            return ret;
        int count = 0;
        const int ret = receive(context, count);
        for (std::size_t i = 0; i < output.used; ++i) {
            if (ret >= 0)
                mux(*output.packets[i]);
            av_packet_unref(output.packets[i].get());
        }
        output.used = 0;
        if (ret < 0)
            return ret;
    }
    return 0;
}

} // namespace lyre
