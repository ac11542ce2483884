// "velkafx.openfx.WriteFFmpeg": movies through libavformat, written frame after frame in one sequence.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "ofx/Ofx.h"
#include "plugins/pelkan/AvError.h"
#include "plugins/pelkan/FileNames.h"
#include "plugins/pelkan/Plugins.h"
#include "plugins/pelkan/Writer.h"
#include "plugins/support/Error.h"
#include "plugins/support/Threads.h"

namespace pelkan {

namespace {

// One movie being written beside its target: H.264 in .mp4, ProRes in .mov.
class MovieEncoder {
public:
    // The encoder opens here, so an unusable size or a missing codec fails before a frame is
    // converted. The size stays fixed for the whole movie.
    MovieEncoder(const std::string& target, int width, int height, double fps)
        : replacement_(target), target_(target), width_(width), height_(height) {
        try {
            open(fps);
        } catch (...) {
            // A constructor that throws gets no destructor call, so whatever open had allocated by
            // then is freed here.
            release();
            throw;
        }
    }
    ~MovieEncoder() { release(); }
    MovieEncoder(const MovieEncoder&) = delete;
    MovieEncoder& operator=(const MovieEncoder&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int framesWritten() const { return written_; }

    /// One frame of sRGB-encoded RGB, 16 bits a sample, rows from the top.
    void write(const std::vector<uint16_t>& rgb) {
        const uint8_t* planes[4] = {reinterpret_cast<const uint8_t*>(rgb.data()), nullptr, nullptr, nullptr};
        // Three samples of two bytes make 6 bytes a pixel with no padding between rows: 1920
        // pixels give a stride of 11520. The buffer must hold width * height * 3 samples.
        const int strides[4] = {width_ * 6, 0, 0, 0};
        // The encoder may still hold a reference to the last picture's buffer. In that case frame_
        // gets a buffer of its own, so that the conversion does not overwrite a picture waiting to
        // be encoded.
        check(av_frame_make_writable(frame_), "prepare a frame");
        sws_scale(sws_, planes, strides, 0, height_, frame_->data, frame_->linesize);
        frame_->pts = written_;
        check(avcodec_send_frame(codec_, frame_), "encode a frame");
        // Packets are collected after every frame: an encoder with full output refuses input with
        // EAGAIN, which check would turn into a failure.
        drain();
        ++written_;
    }

    /// Flushes the encoder, completes the file and moves it over the target.
    void finish() {
        // A null frame ends the input, and drain then collects the pictures the encoder held back
        // for reordering. Without it the end of the movie would be lost. No frame can be sent
        // after this.
        check(avcodec_send_frame(codec_, nullptr), "flush the encoder");
        drain();
        check(av_write_trailer(format_), "complete the file");
        // Closing comes before the commit, so that buffered bytes are written out and a late write
        // error stops the replacement. It also nulls pb, which keeps release from closing it
        // again.
        check(avio_closep(&format_->pb), "close the file");
        replacement_.commit();
    }

private:
    void check(int err, const char* what) {
        if (err < 0) throw std::runtime_error("Cannot write " + target_ + ": cannot " + what + ": " + avError(err));
    }

    void open(double fps) {
        const std::string ext = extensionOf(target_);
        const char* container = ext == "mov" ? "mov" : "mp4";
        // The container is passed by name, so the choice does not hang on the ending of the
        // temporary path. Any extension but mov gives mp4.
        check(avformat_alloc_output_context2(&format_, nullptr, container, replacement_.temporaryPath().c_str()),
              "choose the container");
        const bool prores = ext == "mov";
        const AVCodec* codec = avcodec_find_encoder_by_name(prores ? "prores_ks" : "libx264");
        if (!codec) codec = avcodec_find_encoder(prores ? AV_CODEC_ID_PRORES : AV_CODEC_ID_MPEG4);
        if (!codec) throw std::runtime_error("Cannot write " + target_ + ": no video encoder");
        codec_ = avcodec_alloc_context3(codec);
        if (!codec_) throw std::runtime_error("Cannot write " + target_ + ": out of memory");
        // The rate becomes a fraction and its inverse the time base: 25 gives 25/1 and ticks of
        // 1/25 s, so timestamps simply count frames. A rate of zero or less is taken as 24.
        const AVRational rate = av_d2q(fps > 0 ? fps : 24, 1001000);
        // 4:2:0 halves the chroma in both directions and 4:2:2 halves it across, which odd sizes
        // do not divide into. A 1921 x 1080 picture therefore takes 4:4:4.
        const bool even = width_ % 2 == 0 && height_ % 2 == 0;
        codec_->width = width_;
        codec_->height = height_;
        codec_->time_base = av_inv_q(rate);
        codec_->framerate = rate;
        codec_->gop_size = 12;
        codec_->pix_fmt = prores ? (even ? AV_PIX_FMT_YUV422P10LE : AV_PIX_FMT_YUV444P10LE)
                                 : (even ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P);
        codec_->color_range = AVCOL_RANGE_MPEG;
        codec_->colorspace = AVCOL_SPC_BT709;
        codec_->color_primaries = AVCOL_PRI_BT709;
        codec_->color_trc = AVCOL_TRC_IEC61966_2_1;
        if (prores) {
            codec_->profile = even ? 2 : 4;  // 422 standard, or 4444 for odd sizes
        } else if (std::string(codec->name) == "libx264") {
            av_opt_set(codec_->priv_data, "preset", "medium", 0);
            av_opt_set(codec_->priv_data, "crf", "12", 0);
        } else {
            // The fallback encoder gets a bit rate instead of a quality: 1920 x 1080 gives
            // 16588800 bits a second. Widening the first factor keeps the product from overflowing
            // int.
            codec_->bit_rate = int64_t(width_) * height_ * 8;
        }
        // Must be set before avcodec_open2. Containers with this flag keep the codec's headers
        // once in the file header instead of in the packets.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(codec_, codec, nullptr), "open the encoder");
        stream_ = avformat_new_stream(format_, nullptr);
        if (!stream_) throw std::runtime_error("Cannot write " + target_ + ": out of memory");
        // Copied after the encoder is open, because opening it produces the header data that the
        // container stores.
        check(avcodec_parameters_from_context(stream_->codecpar, codec_), "describe the stream");
        stream_->time_base = codec_->time_base;
        stream_->avg_frame_rate = rate;
        check(avio_open(&format_->pb, replacement_.temporaryPath().c_str(), AVIO_FLAG_WRITE), "open the file");
        check(avformat_write_header(format_, nullptr), "write the header");
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !packet_) throw std::runtime_error("Cannot write " + target_ + ": out of memory");
        frame_->format = codec_->pix_fmt;
        frame_->width = width_;
        frame_->height = height_;
        frame_->color_range = codec_->color_range;
        frame_->colorspace = codec_->colorspace;
        // The buffer is sized from the format, width and height set above, so they must come
        // first.
        check(av_frame_get_buffer(frame_, 0), "allocate a frame");
        sws_ = sws_getContext(width_, height_, AV_PIX_FMT_RGB48LE, width_, height_, codec_->pix_fmt,
                              SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        if (!sws_) throw std::runtime_error("Cannot write " + target_ + ": cannot convert to the encoder's pixels");
        // Full-range RGB goes in (1) and limited-range BT.709 comes out (0), matching the range
        // and matrix tagged on the codec. With the scaler's default matrix, players would decode
        // shifted colours.
        sws_setColorspaceDetails(sws_, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                                 1 << 16, 1 << 16);
    }

    void drain() {
        for (;;) {
            const int got = avcodec_receive_packet(codec_, packet_);
            // EAGAIN means that the encoder wants another frame, EOF that a flush is complete.
            // Both are normal ends of the loop.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            check(got, "encode a frame");
            // Writing the header may have changed the stream's time base. If the container chose
            // 1/12800 for 25 frames a second, frame 3 moves from 3 to 1536.
            av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            // This call takes over the packet's data and leaves packet_ blank for the next round,
            // so no unref is needed.
            check(av_interleaved_write_frame(format_, packet_), "write a frame");
        }
    }

    // Copes with a half-finished open, since the pointers start null and the free functions accept
    // null. The stream belongs to format_ and goes with it.
    void release() {
        sws_freeContext(sws_);
        sws_ = nullptr;
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        if (format_) {
            if (format_->pb) avio_closep(&format_->pb);
            avformat_free_context(format_);
            format_ = nullptr;
        }
    }

    FileReplacement replacement_;
    std::string target_;
    int width_, height_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;
    // Both the count of frames sent and the timestamp of the next one.
    int written_ = 0;
};

// Keeps one encoder across the render calls of a sequence: begin resets the state, the first
// render that writes creates the encoder, and end completes the file. A failure drops the encoder,
// and since only finish commits, a broken movie does not replace the target.
class MovieWriter : public FileWriter {
public:
    explicit MovieWriter(OfxImageEffectHandle handle) : FileWriter(handle) {}

    void beginSequenceRender(const fx::SequenceArguments& args) override {
        std::lock_guard<std::mutex> lock(mutex_);
        encoder_.reset();
        failed_ = false;
        const double step = std::max(1.0, args.frameStep);
        // Both ends count: 1 to 10 in steps of 3 is floor(9 / 3) + 1 = 4 frames. The small term
        // keeps a quotient just below a whole number from losing a frame.
        expected_ = int(std::floor((args.frameRange.max - args.frameRange.min) / step + 1e-9)) + 1;
        nextTime_ = args.frameRange.min;
        inSequence_ = true;
    }

    void render(const fx::RenderArguments& args) override {
        if (!writesFile(args)) {
            // Nothing is written, but fetching the source still fills the output image.
            fetchSource(args);
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            if (!inSequence_) throw fx::Failure("A movie is written by a sequence render");
            // Going back or repeating a frame is refused, as encoded frames cannot be reordered. A
            // jump ahead passes here; a frame left out shows up in the count at the end.
            if (args.time + 1e-6 < nextTime_) throw fx::Failure("The frames of a movie must be written in order");
            const FrameSource source = fetchSource(args);
            const int width = source.width(), height = source.height();
            const ColourSpace space = colourSpace(false);
            const std::string target = fileName();
            if (target.empty()) throw fx::Failure("No file name");
            // Created at the first frame because the size is not known before the input is
            // fetched.
            if (!encoder_) {
                encoder_ = std::make_unique<MovieEncoder>(target, width, height, source_.frameRate());
            } else if (encoder_->width() != width || encoder_->height() != height) {
                throw fx::Failure("The frames of " + target + " change size");
            }
            // Colour over black, encoded, at 16 bits a sample.
            std::vector<uint16_t> rgb(size_t(width) * height * 3);
            fx::forEachRowBand(this, 0, height, [&](int r1, int r2) {
                std::vector<float> row(size_t(width) * 4);
                for (int r = r1; r < r2; ++r) {
                    source.encodeRows(r, r + 1, row.data(), ColourSpace::Linear, false);
                    uint16_t* out = rgb.data() + size_t(r) * width * 3;
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < 3; ++c) {
                            // Clamped before the cast, since values outside 0 to 1 do not fit 16
                            // bits. 0.5 becomes 32767.5 and rounds to 32768.
                            const float v = std::clamp(fromLinear(space, row[size_t(x) * 4 + c]), 0.f, 1.f);
                            out[size_t(x) * 3 + c] = uint16_t(std::lround(v * 65535.f));
                        }
                }
            });
            // Checked before the encoder gets the picture, because an aborted render may have left
            // rows unconverted.
            throwIfAborted();
            encoder_->write(rgb);
            nextTime_ = args.time + 1;
        } catch (const std::runtime_error& e) {
            failed_ = true;
            encoder_.reset();
            // A Failure goes on unchanged; other runtime errors, such as those of MovieEncoder,
            // are turned into one with the same message.
            if (dynamic_cast<const fx::Failure*>(&e)) throw;
            throw fx::Failure(e.what());
        } catch (...) {
            failed_ = true;
            encoder_.reset();
            throw;
        }
    }

    void endSequenceRender(const fx::SequenceArguments&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        inSequence_ = false;
        // Moved into a local, so that the encoder is freed on every way out, including the throws
        // below.
        std::unique_ptr<MovieEncoder> encoder = std::move(encoder_);
        // The render that failed has already thrown its own message.
        if (failed_) return;
        if (!encoder) throw fx::Failure("No frame was written to " + fileName());
        if (encoder->framesWritten() != expected_)
            throw fx::Failure(fileName() + " is incomplete: " + std::to_string(encoder->framesWritten()) + " of " +
                              std::to_string(expected_) + " frames were written");
        try {
            encoder->finish();
        } catch (const std::runtime_error& e) {
            throw fx::Failure(e.what());
        }
    }

private:
    // The host renders a sequential writer's frames one at a time; this keeps a stray call from interleaving.
    std::mutex mutex_;
    std::unique_ptr<MovieEncoder> encoder_;
    bool inSequence_ = false;
    bool failed_ = false;
    int expected_ = 0;
    double nextTime_ = 0;
};

class MovieWriterFactory : public fx::PluginFactory {
public:
    MovieWriterFactory() : PluginFactory("velkafx.openfx.WriteFFmpeg", 2, 0) {}
    // The log level is global to libavutil, so it holds for all users of that library copy in the
    // process.
    void load() override { av_log_set_level(AV_LOG_ERROR); }
    void describe(fx::EffectDescriptor& desc) override {
        FileWriter::describePlugin(desc, "WriteFFmpeg", movieExtensions(), 50);
        desc.setDescription("Writes QuickTime movies in ProRes and MPEG-4 movies in H.264.");
        // Frames go into one file in order.
        desc.setSequentialRender(1);
    }
    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        FileWriter::describeParameters(desc, {});
    }
    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<MovieWriter>(handle);
    }
};

}  // namespace

std::unique_ptr<fx::PluginFactory> makeMovieWriterFactory() {
    return std::make_unique<MovieWriterFactory>();
}

}  // namespace pelkan
