// "velkafx.openfx.ReadFFmpeg": movies through libavformat, decoded frame-exactly in any order.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "ofx/Ofx.h"
#include "plugins/pelkan/AvError.h"
#include "plugins/pelkan/FileNames.h"
#include "plugins/pelkan/Plugins.h"
#include "plugins/pelkan/Reader.h"
#include "plugins/support/Error.h"
#include "plugins/support/Threads.h"

namespace pelkan {

namespace {

// An open movie and its video decoder, positioned after the last frame it returned.
class MovieDecoder {
public:
    // The destructor does not run when a constructor throws, so whatever open() had allocated is
    // released here.
    explicit MovieDecoder(const std::string& file) : file_(file) {
        try {
            open(file);
        } catch (...) {
            release();
            throw;
        }
    }
    ~MovieDecoder() { release(); }
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    void open(const std::string& file) {
        int err = avformat_open_input(&format_, file.c_str(), nullptr, nullptr);
        if (err < 0) fail("Cannot read " + file + ": " + avError(err));
        if ((err = avformat_find_stream_info(format_, nullptr)) < 0) fail("Cannot read " + file + ": " + avError(err));
        const AVCodec* codec = nullptr;
        // This picks both the stream and its decoder; audio, subtitles and other video streams are
        // skipped later in next().
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) fail("Cannot read " + file + ": it holds no video that can be decoded");
        AVStream* st = format_->streams[stream_];
        codec_ = avcodec_alloc_context3(codec);
        if (!codec_) fail("Cannot read " + file + ": out of memory");
        avcodec_parameters_to_context(codec_, st->codecpar);
        // Zero lets libavcodec choose the number of threads. Frame threads hold frames back, one
        // reason why next() has to drain the decoder at the end.
        codec_->thread_count = 0;
        if ((err = avcodec_open2(codec_, codec, nullptr)) < 0) fail("Cannot read " + file + ": " + avError(err));
        rate_ = av_guess_frame_rate(format_, st, nullptr);
        // Frame numbers are computed from the rate, so it must be positive even when the file
        // gives none.
        if (rate_.num <= 0 || rate_.den <= 0) rate_ = {24, 1};
        // Some streams do not start at zero; frame 0 is the one at this timestamp.
        start_ = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!packet_ || !frame_) fail("Cannot read " + file + ": out of memory");
    }

    const std::string& file() const { return file_; }
    AVStream* stream() const { return format_->streams[stream_]; }
    AVCodecContext* codec() const { return codec_; }
    double frameRate() const { return av_q2d(rate_); }
    const char* formatName() const { return format_->iformat->name; }

    // Takes the container's own count if it has one, else the stream's duration, else the
    // container's, times the rate. A duration of 6000 in a time base of 1/600 is 10 seconds, so
    // 240 frames at 24 per second.
    int frameCount() const {
        const AVStream* st = stream();
        if (st->nb_frames > 0) return int(st->nb_frames);
        if (st->duration != AV_NOPTS_VALUE) return int(av_rescale_q(st->duration, st->time_base, av_inv_q(rate_)));
        if (format_->duration != AV_NOPTS_VALUE)
            return int(av_rescale_q(format_->duration, AV_TIME_BASE_Q, av_inv_q(rate_)));
        return 1;
    }

    /// The decoded frame `index` (from 0), valid until the next call. Throws std::runtime_error naming the file.
    const AVFrame& seek(int index) {
        if (haveFrame_ && index == last_) return *frame_;
        // Forward and near, decoding on is cheaper than seeking.
        if (!(haveFrame_ && index > last_ && index - last_ <= 16)) {
            // Frame 48 at 24 per second is 1200 in a time base of 1/600, counted from the stream's
            // start.
            const int64_t target = start_ + av_rescale_q(index, av_inv_q(rate_), stream()->time_base);
            const int64_t second = av_rescale_q(1, AVRational{1, 1}, stream()->time_base);
            constexpr int kAttempts = 6;
            for (int attempt = 0; attempt < kAttempts; ++attempt) {
                // Land on the key frame at or before the target; if the demuxer lands after the frame, step back
                // further each time, and at last from the start.
                const bool fromStart = attempt == kAttempts - 1;
                // The attempts aim at the target, then 1, 2, 4 and 8 seconds before it, then at
                // the start.
                const int64_t ts = fromStart ? start_ : target - (attempt ? second << (attempt - 1) : 0);
                const bool seeked = av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD) >= 0;
                if (!seeked && !fromStart) continue;
                // Without the flush the decoder would still give frames from the old position, and
                // after a drain it would take no more packets.
                avcodec_flush_buffers(codec_);
                eof_ = false;
                haveFrame_ = false;
                last_ = -1;
                // Only a decoded frame shows where the seek really landed. One past the index is
                // of no use, since decoding only goes forward.
                if (next() && last_ <= index) break;
                if (fromStart) fail("Cannot seek to frame " + std::to_string(index + 1) + " in " + file_);
            }
        }
        // Frames between the landing point and the index are decoded and dropped, because later
        // ones may be predicted from them.
        while (last_ < index)
            if (!next()) fail("Frame " + std::to_string(index + 1) + " is past the end of " + file_);
        return *frame_;
    }

private:
    [[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

    // Each of these calls accepts a null pointer and leaves one behind, so a movie that was only
    // partly opened can be released too.
    void release() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
    }

    // Decodes the next frame into frame_; false at the end of the stream.
    bool next() {
        // Asks for a frame first and feeds a packet only when the decoder wants more, since one
        // packet may give no frame or several.
        for (;;) {
            const int got = avcodec_receive_frame(codec_, frame_);
            if (got == 0) {
                const int64_t pts =
                    frame_->best_effort_timestamp != AV_NOPTS_VALUE ? frame_->best_effort_timestamp : frame_->pts;
                // Rounding absorbs coarse timestamps: at 24 frames per second in milliseconds,
                // frame 1 is stamped 42, which gives 1.008 and so 1. A frame without a timestamp
                // is counted on from the one before.
                last_ = pts == AV_NOPTS_VALUE
                            ? last_ + 1
                            : int(std::llround(double(pts - start_) * av_q2d(stream()->time_base) * av_q2d(rate_)));
                haveFrame_ = true;
                return true;
            }
            if (got == AVERROR_EOF) return false;
            if (got != AVERROR(EAGAIN)) fail("Cannot decode " + file_ + ": " + avError(got));
            if (eof_) return false;
            const int read = av_read_frame(format_, packet_);
            if (read < 0) {
                if (read != AVERROR_EOF) fail("Cannot read " + file_ + ": " + avError(read));
                eof_ = true;
                // The null packet starts the drain: the decoder now hands out the frames it held
                // back, then reports AVERROR_EOF.
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            if (packet_->stream_index == stream_) {
                const int sent = avcodec_send_packet(codec_, packet_);
                // The packet stays ours after sending, so it is released whether or not the
                // decoder took it.
                av_packet_unref(packet_);
                if (sent < 0 && sent != AVERROR(EAGAIN)) fail("Cannot decode " + file_ + ": " + avError(sent));
            } else {
                av_packet_unref(packet_);
            }
        }
    }

    std::string file_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    AVRational rate_{24, 1};
    // In units of the stream's time base, like the packet timestamps.
    int64_t start_ = 0;
    // The number of the frame last decoded; -1 before the first, so that an untimed first frame
    // becomes 0.
    int last_ = -1;
    bool haveFrame_ = false;
    // Set once the demuxer has run out and the drain has begun; a seek clears it.
    bool eof_ = false;
};

// An untagged movie is read with the matrix that the usual tools assume for it.
int swsColourspace(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            // Untagged movies come here whatever their size, together with those tagged BT.470BG
            // or SMPTE 170M, which use this matrix.
            return SWS_CS_ITU601;
    }
}

// Keeps one movie open between calls, so that playing forward decodes on instead of reopening and
// seeking. The decoder's position and the scaler are shared state, hence probe() and decode() each
// hold the mutex from start to end.
class MovieReader : public FileReader {
public:
    explicit MovieReader(OfxImageEffectHandle handle) : FileReader(handle, true) {}
    ~MovieReader() override { sws_freeContext(sws_); }

protected:
    FileInfo probe(const std::string& file) override {
        std::lock_guard<std::mutex> lock(decoderMutex_);
        MovieDecoder& movie = decoder(file);
        const AVCodecParameters* par = movie.stream()->codecpar;
        FileInfo info;
        info.format = info.dataWindow = {0, 0, par->width, par->height};
        const AVRational sar = av_guess_sample_aspect_ratio(nullptr, movie.stream(), nullptr);
        // An unknown aspect ratio comes back as 0/1 and is taken as square pixels.
        info.pixelAspectRatio = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1;
        info.floatSamples = false;
        info.hasAlpha = false;
        info.frameRate = movie.frameRate();
        info.frameCount = std::max(1, movie.frameCount());
        std::ostringstream text;
        text << "container: " << movie.formatName() << "\ncodec: " << avcodec_get_name(par->codec_id)
             << "\nsize: " << par->width << " x " << par->height << "\nframe rate: " << info.frameRate
             << "\nframes: " << info.frameCount << "\npixel format: "
             << (av_get_pix_fmt_name(AVPixelFormat(par->format)) ? av_get_pix_fmt_name(AVPixelFormat(par->format))
                                                                 : "unknown");
        info.metadata = text.str();
        return info;
    }

    DecodedFrame decode(const std::string& file, int index, const FileInfo&) override {
        // Held past the seek, because the frame belongs to the decoder and lasts only until the
        // next one is decoded.
        std::lock_guard<std::mutex> lock(decoderMutex_);
        MovieDecoder& movie = decoder(file);
        const AVFrame& f = movie.seek(index);
        const int w = f.width, h = f.height;
        // Reuses the context while size and pixel format stay the same, and otherwise frees it and
        // makes another, so the result must replace sws_.
        sws_ = sws_getCachedContext(sws_, w, h, AVPixelFormat(f.format), w, h, AV_PIX_FMT_RGBA64LE,
                                    SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        SwsContext* sws = sws_;
        if (!sws) throw std::runtime_error("Cannot convert the pixels of " + file);
        const int fullRange = f.color_range == AVCOL_RANGE_JPEG;
        const int* coefficients = sws_getCoefficients(swsColourspace(f.colorspace));
        // Set for each frame, since a reused context keeps the matrix and range of the frame
        // before. The output is full range; brightness 0 and 1 << 16, which is 1.0 in fixed point,
        // leave the picture unadjusted.
        sws_setColorspaceDetails(sws, coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                                 1 << 16);
        std::vector<uint16_t> rgba(size_t(w) * h * 4);
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(rgba.data()), nullptr, nullptr, nullptr};
        // Four samples of two bytes make 8 bytes a pixel, all in one plane: 15360 bytes for a row
        // of 1920.
        int strides[4] = {w * 8, 0, 0, 0};
        sws_scale(sws, f.data, f.linesize, 0, h, planes, strides);

        DecodedFrame frame;
        frame.window = {0, 0, w, h};
        frame.rgba.resize(size_t(w) * h * 4);
        fx::forEachRowBand(this, 0, h, [&](int r1, int r2) {
            for (int r = r1; r < r2; ++r) {
                const uint16_t* src = rgba.data() + size_t(r) * w * 4;
                // Movie rows go down and ours go up: of 1080 rows, row 0 lands in row 1079. Each
                // band writes rows of its own, so the threads need no lock.
                float* dst = frame.rgba.data() + size_t(h - 1 - r) * w * 4;
                for (int i = 0; i < w * 4; ++i) dst[i] = src[i] * (1.0f / 65535.0f);
            }
        });
        return frame;
    }

private:
    // The caller must hold decoderMutex_. The reference lasts until a call with another file, or
    // with the same one rewritten, replaces the movie.
    MovieDecoder& decoder(const std::string& file) {
        const std::string stamp = fileStamp(file);
        if (!movie_ || stamp_ != stamp) {
            // The old movie is closed before the new one opens. If opening throws, movie_ stays
            // empty and the next call tries again, even with an unchanged stamp.
            movie_.reset();
            movie_ = std::make_unique<MovieDecoder>(file);
            stamp_ = stamp;
        }
        return *movie_;
    }

    // Guards the three members below.
    std::mutex decoderMutex_;
    SwsContext* sws_ = nullptr;
    std::unique_ptr<MovieDecoder> movie_;
    std::string stamp_;
};

class MovieReaderFactory : public fx::PluginFactory {
public:
    MovieReaderFactory() : PluginFactory("velkafx.openfx.ReadFFmpeg", 2, 0) {}
    // The libraries' own chatter stays off the host's terminal; their errors reach it as messages.
    void load() override { av_log_set_level(AV_LOG_ERROR); }
    void describe(fx::EffectDescriptor& desc) override {
        FileReader::describePlugin(desc, "ReadFFmpeg", movieExtensions(), 50);
        desc.setDescription("Reads QuickTime and MPEG-4 movies, any frame in any order.");
    }
    void describeInContext(fx::EffectDescriptor& desc, const std::string&) override {
        FileReader::describeParameters(desc);
    }
    std::unique_ptr<fx::ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string&) override {
        return std::make_unique<MovieReader>(handle);
    }
};

}  // namespace

std::unique_ptr<fx::PluginFactory> makeMovieReaderFactory() {
    return std::make_unique<MovieReaderFactory>();
}

}  // namespace pelkan
