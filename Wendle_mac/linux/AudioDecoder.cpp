/*
 * Opens a file with FFmpeg, picks its best audio stream, decodes it and resamples each frame to
 * mono float at sampleRate, appending everything to one vector. Each FFmpeg object is held by a
 * unique_ptr with its own freer, so a thrown AudioDecoderError releases whatever was made so far.
 * Packets are read in a loop, fed to the decoder, and its ready frames drained after each one; at
 * end of file the decoder and then the resampler are flushed so no buffered samples are lost.
 */
#include "AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace wendle {

namespace {

QString averror(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The freers take the pointer by value and pass its address, because these FFmpeg free functions
// take a pointer to the pointer.
struct FormatCloser {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct SwrFreer {
    void operator()(SwrContext *c) const { swr_free(&c); }
};
struct PacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};

} // namespace

std::vector<float> AudioDecoder::decodeMono16k(const QString &path)
{
    AVFormatContext *rawFormat = nullptr;
    const QByteArray file = path.toUtf8();
    // With rawFormat null, avformat_open_input allocates the context and frees it again on
    // failure, so it is wrapped only after success.
    if (int rc = avformat_open_input(&rawFormat, file.constData(), nullptr, nullptr); rc < 0)
        throw AudioDecoderError(averror(rc));
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if (int rc = avformat_find_stream_info(format.get(), nullptr); rc < 0)
        throw AudioDecoderError(averror(rc));

    const AVCodec *codec = nullptr;
    // Gives the stream index or a negative error, and also picks a decoder for that stream, which
    // can stay null when none is available.
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        throw AudioDecoderError(QStringLiteral("no audio stream"));

    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        throw AudioDecoderError(QStringLiteral("out of memory"));
    if (int rc = avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar); rc < 0)
        throw AudioDecoderError(averror(rc));
    if (int rc = avcodec_open2(decoder.get(), codec, nullptr); rc < 0)
        throw AudioDecoderError(averror(rc));

    // Converts from the decoder's own layout, sample format and rate; e.g. a 44.1 kHz stereo
    // stream comes out mixed down, at 16000 samples for each second.
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext *rawSwr = nullptr;
    if (int rc = swr_alloc_set_opts2(&rawSwr, &mono, AV_SAMPLE_FMT_FLT, sampleRate, &decoder->ch_layout,
                                     decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
        rc < 0)
        throw AudioDecoderError(averror(rc));
    std::unique_ptr<SwrContext, SwrFreer> resampler(rawSwr);
    if (int rc = swr_init(resampler.get()); rc < 0)
        throw AudioDecoderError(averror(rc));

    std::vector<float> samples;
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        throw AudioDecoderError(QStringLiteral("out of memory"));

    // Appends what the resampler gives for `in` (nullptr drains it).
    auto convert = [&](const AVFrame *in) {
        // The vector grows by the upper bound swr_get_out_samples gives, the resampler writes
        // floats straight into that tail, and the vector is cut back to what was written; with
        // nullptr (inCount 0) the bound covers only the samples still buffered.
        const int inCount = in ? in->nb_samples : 0;
        const int room = swr_get_out_samples(resampler.get(), inCount);
        if (room < 0)
            throw AudioDecoderError(averror(room));
        const std::size_t start = samples.size();
        samples.resize(start + std::size_t(room));
        auto *out = reinterpret_cast<uint8_t *>(samples.data() + start);
        const int written =
            swr_convert(resampler.get(), &out, room,
                        in ? const_cast<const uint8_t **>(in->extended_data) : nullptr, inCount);
        if (written < 0)
            throw AudioDecoderError(averror(written));
        samples.resize(start + std::size_t(written));
    };
    // Drains every frame the decoder has ready: EAGAIN means it needs more input and EOF that a
    // flush is complete, so both end the drain instead of failing.
    auto receiveFrames = [&] {
        for (;;) {
            const int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            if (rc < 0)
                throw AudioDecoderError(averror(rc));
            convert(frame.get());
            // Unreffed so the same frame can take the next decoded one.
            av_frame_unref(frame.get());
        }
    };

    for (;;) {
        const int rc = av_read_frame(format.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            throw AudioDecoderError(averror(rc));
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                throw AudioDecoderError(averror(sent));
            receiveFrames();
        } else {
            // Packets of every other stream are discarded.
            av_packet_unref(packet.get());
        }
    }
    // A null packet starts the decoder's drain, receiveFrames collects what it still holds, and
    // convert(nullptr) then flushes the samples left in the resampler.
    avcodec_send_packet(decoder.get(), nullptr);
    receiveFrames();
    convert(nullptr);
    return samples;
}

} // namespace wendle
