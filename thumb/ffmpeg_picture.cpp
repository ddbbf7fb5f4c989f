// The FFmpeg module: libavformat reads an MPEG program stream from the
// caller's callback (a custom AVIOContext, nothing touches a file),
// libavcodec decodes its first picture, libswscale scales it, and
// libavcodec's png and mjpeg encoders write picture files. It knows
// nothing of discs.

#include "thumb/ffmpeg_picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FormatDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct IoDeleter {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

struct Source {
    VelmoraReadFn read;
    void* opaque;
};

int ReadPacket(void* opaque, std::uint8_t* buf, int size) {
    const auto* source = static_cast<Source*>(opaque);
    const int n = source->read(source->opaque, buf, size);
    return n > 0 ? n : AVERROR_EOF;
}

int Scale(const AVFrame& frame, AVRational sar, int width, std::uint8_t** rgb, int* outWidth,
          int* outHeight) {
    if (frame.width <= 0 || frame.height <= 0)
        return 0;
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    // The displayed width: the coded width times the sample aspect ratio.
    const double displayWidth = frame.width * av_q2d(sar);
    int height = static_cast<int>(std::lround(width * frame.height / displayWidth));
    height = std::clamp(height + (height & 1), 2, 4 * width);
    std::unique_ptr<SwsContext, SwsDeleter> sws(
        sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width,
                       height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws)
        return 0;
    const std::size_t bytes =
        static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height);
    auto* out = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (!out)
        return 0;
    std::uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
    int dstStride[4] = {width * 3, 0, 0, 0};
    if (sws_scale(sws.get(), frame.data, frame.linesize, 0, frame.height, dst, dstStride) !=
        height) {
        std::free(out);
        return 0;
    }
    *rgb = out;
    *outWidth = width;
    *outHeight = height;
    return 1;
}

int DecodeFirstPicture(VelmoraReadFn read, void* opaque, int width, std::uint8_t** rgb,
                       int* outWidth, int* outHeight) {
    if (width <= 0)
        return 0;
    av_log_set_level(AV_LOG_QUIET);
    Source source{read, opaque};
    constexpr int kIoBuffer = 32 * 1024;
    auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(kIoBuffer));
    if (!ioBuffer)
        return 0;
    std::unique_ptr<AVIOContext, IoDeleter> io(
        avio_alloc_context(ioBuffer, kIoBuffer, 0, &source, ReadPacket, nullptr, nullptr));
    if (!io) {
        av_free(ioBuffer);
        return 0;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return 0;
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->probesize = 1 << 20;
    raw->max_analyze_duration = AV_TIME_BASE;
    // On failure avformat_open_input frees the context itself.
    if (avformat_open_input(&raw, nullptr, av_find_input_format("mpeg"), nullptr) < 0)
        return 0;
    std::unique_ptr<AVFormatContext, FormatDeleter> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return 0;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return 0;
    AVStream* video = format->streams[index];

    std::unique_ptr<AVCodecContext, CodecDeleter> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), video->codecpar) < 0)
        return 0;
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return 0;

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame)
        return 0;
    const auto picture = [&] {
        return Scale(*frame, av_guess_sample_aspect_ratio(format.get(), video, frame.get()), width,
                     rgb, outWidth, outHeight);
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        const bool ours = packet->stream_index == index;
        const int sent = ours ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
        av_packet_unref(packet.get());
        if (ours && sent >= 0 && avcodec_receive_frame(decoder.get(), frame.get()) == 0)
            return picture();
    }
    // The stream ended before the decoder gave a picture: drain it.
    avcodec_send_packet(decoder.get(), nullptr);
    if (avcodec_receive_frame(decoder.get(), frame.get()) == 0)
        return picture();
    return 0;
}

// Fills frame (width, height and format set) from an RGB24 picture,
// converting where the encoder wants another pixel format.
bool FillFrame(AVFrame& frame, const std::uint8_t* rgb) {
    if (av_frame_get_buffer(&frame, 0) < 0)
        return false;
    const int rgbStride = frame.width * 3;
    if (frame.format == AV_PIX_FMT_RGB24) {
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0],
                        rgb + static_cast<std::ptrdiff_t>(y) * rgbStride,
                        static_cast<std::size_t>(rgbStride));
        return true;
    }
    std::unique_ptr<SwsContext, SwsDeleter> sws(sws_getContext(
        frame.width, frame.height, AV_PIX_FMT_RGB24, frame.width, frame.height,
        static_cast<AVPixelFormat>(frame.format), SWS_BICUBIC, nullptr, nullptr, nullptr));
    const std::uint8_t* src[4] = {rgb, nullptr, nullptr, nullptr};
    const int srcStride[4] = {rgbStride, 0, 0, 0};
    return sws && sws_scale(sws.get(), src, srcStride, 0, frame.height, frame.data,
                            frame.linesize) == frame.height;
}

int EncodePicture(const std::uint8_t* rgb, int width, int height, int format, std::uint8_t** file,
                  std::size_t* size) {
    const bool jpeg = format == VELMORA_PICTURE_JPEG;
    if ((!jpeg && format != VELMORA_PICTURE_PNG) || width <= 0 || height <= 0)
        return 0;
    const AVCodec* codec = avcodec_find_encoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_PNG);
    if (!codec)
        return 0;
    std::unique_ptr<AVCodecContext, CodecDeleter> encoder(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!encoder || !frame || !packet)
        return 0;
    encoder->width = width;
    encoder->height = height;
    // JPEG wants full-range YUV; a fixed quantiser keeps a small picture sharp.
    encoder->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_RGB24;
    encoder->color_range = jpeg ? AVCOL_RANGE_JPEG : AVCOL_RANGE_UNSPECIFIED;
    encoder->time_base = AVRational{1, 25};
    if (jpeg)
        encoder->flags |= AV_CODEC_FLAG_QSCALE;
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0)
        return 0;
    frame->width = width;
    frame->height = height;
    frame->format = encoder->pix_fmt;
    frame->color_range = encoder->color_range;
    frame->quality = jpeg ? 2 * FF_QP2LAMBDA : 0;
    if (!FillFrame(*frame, rgb) || avcodec_send_frame(encoder.get(), frame.get()) < 0 ||
        avcodec_send_frame(encoder.get(), nullptr) < 0 ||
        avcodec_receive_packet(encoder.get(), packet.get()) < 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(packet->size)));
    if (!out)
        return 0;
    std::memcpy(out, packet->data, static_cast<std::size_t>(packet->size));
    *file = out;
    *size = static_cast<std::size_t>(packet->size);
    return 1;
}

void Release(void* p) {
    std::free(p);
}

const VelmoraThumbApi kApi = {VELMORA_THUMB_ABI, DecodeFirstPicture, EncodePicture, Release};

} // namespace

// The module's one export: a DLL names it so, a shared object by visibility.
#ifdef _WIN32
#define VELMORA_THUMB_EXPORT __declspec(dllexport)
#else
#define VELMORA_THUMB_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VELMORA_THUMB_EXPORT const VelmoraThumbApi* velmora_thumb_api() {
    return &kApi;
}
