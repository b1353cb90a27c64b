/*
 * Encodes 16-bit mono samples to AAC in an MP4 file through FFmpeg. The constructor sets up the
 * muxer, encoder and stream, opens the file and writes the header. write converts samples to float
 * and buffers them in pending_, encoding each time a full encoder frame is ready. finish encodes
 * the remainder, drains the encoder and writes the trailer. All FFmpeg objects live in Ffmpeg, so
 * resetting ff_ frees them at once. Every FFmpeg failure becomes a GenericError through fail, and
 * a file left unfinished is removed.
 */
#include "M4aWriter.h"

#include "core/Error.h"
#include "core/RecordingsFolder.h"

#include <QFile>

#include <algorithm>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

namespace wendle {

// Owns every FFmpeg object of one writer. Its destructor releases the packet, frame, encoder and
// then the muxer with its output, whichever of them were created.
struct M4aWriter::Ffmpeg {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    bool headerWritten = false;

    ~Ffmpeg()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

namespace {
// The buffer starts zeroed, so the text always ends within it.
QString ffmpegMessage(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}
} // namespace

// Always throws, and callers rely on that: the code after each fail() assumes the call succeeded.
void M4aWriter::fail(const char *what, int code)
{
    throw GenericError(QStringLiteral("Could not write the recording (%1: %2)")
                           .arg(QString::fromUtf8(what), ffmpegMessage(code)));
}

M4aWriter::M4aWriter(const QString &path)
    : path_(path)
    , ff_(std::make_unique<Ffmpeg>())
{
    // The encoder reports its statistics at every close; only warnings and errors belong in
    // the program's output.
    static std::once_flag quiet;
    // Runs once per process. It only lowers a louder log level to warnings and leaves a quieter
    // level as it is.
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_WARNING)
            av_log_set_level(AV_LOG_WARNING);
    });
    const AVCodec *aac = avcodec_find_encoder_by_name("aac");
    if (!aac)
        throw GenericError(QStringLiteral("The AAC encoder is not available"));

    RecordingsFolder::createPrivateFile(path);
    try {
        const QByteArray native = QFile::encodeName(path);
        // The "ipod" muxer writes the .m4a flavour of MP4. The file itself is opened later by
        // avio_open.
        int rc = avformat_alloc_output_context2(&ff_->format, nullptr, "ipod", native.constData());
        if (rc < 0)
            fail("muxer", rc);

        ff_->codec = avcodec_alloc_context3(aac);
        if (!ff_->codec)
            fail("encoder", AVERROR(ENOMEM));
        // The native AAC encoder takes planar float. With one channel, plane 0 holds every sample.
        ff_->codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        ff_->codec->sample_rate = sampleRate;
        ff_->codec->bit_rate = bitRate;
        // With a time base of 1/16000, one pts unit is one sample, which is why nextPts_ advances
        // by sample counts.
        ff_->codec->time_base = AVRational{1, sampleRate};
        av_channel_layout_default(&ff_->codec->ch_layout, 1);
        // When the muxer wants global headers, the encoder puts its setup in extradata.
        // avcodec_parameters_from_context below copies that extradata, so it must run after
        // avcodec_open2.
        if (ff_->format->oformat->flags & AVFMT_GLOBALHEADER)
            ff_->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        rc = avcodec_open2(ff_->codec, aac, nullptr);
        if (rc < 0)
            fail("encoder", rc);

        ff_->stream = avformat_new_stream(ff_->format, nullptr);
        if (!ff_->stream)
            fail("stream", AVERROR(ENOMEM));
        ff_->stream->time_base = AVRational{1, sampleRate};
        rc = avcodec_parameters_from_context(ff_->stream->codecpar, ff_->codec);
        if (rc < 0)
            fail("stream", rc);

        // The file exists already with its private mode; opening it for writing keeps the mode.
        rc = avio_open(&ff_->format->pb, native.constData(), AVIO_FLAG_WRITE);
        if (rc < 0)
            fail("file", rc);
        rc = avformat_write_header(ff_->format, nullptr);
        if (rc < 0)
            fail("header", rc);
        ff_->headerWritten = true;

        ff_->frame = av_frame_alloc();
        ff_->packet = av_packet_alloc();
        if (!ff_->frame || !ff_->packet)
            fail("buffers", AVERROR(ENOMEM));
        // Room for two frames: a single write appends to the leftover before full frames are
        // drained.
        pending_.reserve(std::size_t(ff_->codec->frame_size) * 2);
    } catch (...) {
        // Freeing ff_ first closes FFmpeg's handle on the file before the file is removed.
        ff_.reset();
        QFile::remove(path);
        throw;
    }
}

M4aWriter::~M4aWriter()
{
    if (!finished_) {
        ff_.reset();
        QFile::remove(path_);
    }
}

void M4aWriter::write(const std::int16_t *samples, std::size_t count)
{
    if (finished_ || !ff_)
        return;
    // Dividing by 32768 maps -32768..32767 onto -1.0 to just under 1.0.
    for (std::size_t i = 0; i < count; ++i)
        pending_.push_back(float(samples[i]) / 32768.0f);
    samplesWritten_ += std::int64_t(count);
    const auto frameSize = std::size_t(ff_->codec->frame_size);
    // With frame_size 1024, a write of 2500 samples into an empty buffer encodes two frames and
    // leaves 452 samples pending.
    while (pending_.size() >= frameSize)
        encodeFrame(false);
}

void M4aWriter::encodeFrame(bool last)
{
    const auto frameSize = std::size_t(ff_->codec->frame_size);
    // Only finish passes last, so only the final frame can be shorter than frame_size.
    const std::size_t count = last ? pending_.size() : frameSize;
    AVFrame *frame = ff_->frame;
    // The previous buffer is released and a fresh one allocated each time, instead of overwriting
    // memory the encoder may still hold.
    av_frame_unref(frame);
    frame->nb_samples = int(count);
    frame->format = ff_->codec->sample_fmt;
    frame->sample_rate = sampleRate;
    int rc = av_channel_layout_copy(&frame->ch_layout, &ff_->codec->ch_layout);
    if (rc < 0)
        fail("frame", rc);
    rc = av_frame_get_buffer(frame, 0);
    if (rc < 0)
        fail("frame", rc);
    std::copy_n(pending_.begin(), count, reinterpret_cast<float *>(frame->data[0]));
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(count));
    frame->pts = nextPts_;
    nextPts_ += std::int64_t(count);
    sendAndDrain(false);
}

void M4aWriter::sendAndDrain(bool flush)
{
    // A null frame puts the encoder into draining mode. After that, receive returns the held
    // packets and then EOF.
    int rc = avcodec_send_frame(ff_->codec, flush ? nullptr : ff_->frame);
    if (rc < 0)
        fail("encode", rc);
    for (;;) {
        rc = avcodec_receive_packet(ff_->codec, ff_->packet);
        // EAGAIN means the encoder wants more input, and EOF means draining is complete. Both end
        // this loop without error.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            fail("encode", rc);
        // The muxer may change the stream's time base when it writes the header, so packet times
        // are converted from the encoder's base.
        av_packet_rescale_ts(ff_->packet, ff_->codec->time_base, ff_->stream->time_base);
        ff_->packet->stream_index = ff_->stream->index;
        rc = av_interleaved_write_frame(ff_->format, ff_->packet);
        if (rc < 0)
            fail("write", rc);
    }
}

void M4aWriter::finish()
{
    if (finished_ || !ff_)
        return;
    // A file without a single packet has no audio stream a reader can find; a recording that
    // ended before any sound arrived is kept as one frame of silence instead.
    if (samplesWritten_ == 0)
        pending_.assign(std::size_t(ff_->codec->frame_size), 0.0f);
    // Continuing the example, the 452 leftover samples go out as one short final frame.
    if (!pending_.empty())
        encodeFrame(true);
    sendAndDrain(true);
    // The trailer comes after draining so it accounts for every packet.
    int rc = av_write_trailer(ff_->format);
    if (rc < 0)
        fail("trailer", rc);
    rc = avio_closep(&ff_->format->pb);
    if (rc < 0)
        fail("close", rc);
    // finished_ is set only after the close succeeds. If any earlier step throws, the destructor
    // still removes the partial file.
    finished_ = true;
    ff_.reset();
}

} // namespace wendle
