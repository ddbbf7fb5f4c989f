#include "thumb/cell_thumbnail.h"

#include "platform/disc_tree.h"
#include "platform/file_error.h"
#include "rip/vob_set.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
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

// The cell's sectors, range after range, as a byte stream for libavformat.
class CellStream {
public:
    CellStream(VobSet& vobs, const std::vector<SectorRange>& ranges)
        : m_vobs(vobs), m_ranges(ranges), m_block(VobSet::kMaxBlock * VobSet::kSectorSize),
          m_next(ranges.empty() ? 0 : ranges.front().start) {}

    static int Read(void* opaque, std::uint8_t* buf, int size) {
        return static_cast<CellStream*>(opaque)->ReadSome(buf, size);
    }

    bool Scrambled() const { return m_scrambled; }

private:
    int ReadSome(std::uint8_t* buf, int size) {
        if (m_pos == m_filled && !Refill())
            return AVERROR_EOF;
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(size), m_filled - m_pos);
        std::memcpy(buf, m_block.data() + m_pos, n);
        m_pos += n;
        return static_cast<int>(n);
    }

    bool Refill() {
        while (m_range < m_ranges.size() && m_next > m_ranges[m_range].last) {
            if (++m_range < m_ranges.size())
                m_next = m_ranges[m_range].start;
        }
        if (m_range == m_ranges.size() || m_read >= kThumbnailSectorLimit || m_scrambled)
            return false;
        const std::uint64_t left = std::uint64_t{m_ranges[m_range].last} - m_next + 1;
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>({left, VobSet::kMaxBlock, kThumbnailSectorLimit - m_read}));
        try {
            // A medium error leaves the block unusable: no picture then.
            if (m_vobs.Read(m_next, count, std::span(m_block).first(count * VobSet::kSectorSize))
                    .unreadable)
                return false;
        } catch (const FileError&) {
            return false;
        }
        m_next += count;
        m_read += count;
        m_pos = 0;
        m_filled = count * VobSet::kSectorSize;
        for (std::size_t s = 0; s < count; ++s)
            m_scrambled = m_scrambled || IsScrambled(m_block.data() + s * VobSet::kSectorSize);
        // Scrambled data decodes to noise, never to the cell's picture.
        return !m_scrambled;
    }

    // A pack whose first PES packet carries the scrambling bits (the MPEG
    // program stream's PES_scrambling_control), as CSS-protected sectors do.
    static bool IsScrambled(const std::byte* sector) {
        const auto at = [&](std::size_t i) { return std::to_integer<unsigned>(sector[i]); };
        const bool pack = at(0) == 0 && at(1) == 0 && at(2) == 1 && at(3) == 0xBA;
        const bool pes = at(14) == 0 && at(15) == 0 && at(16) == 1;
        const unsigned stream = at(17);
        const bool hasFlags = stream >= 0xBD && stream != 0xBE && stream != 0xBF;
        return pack && pes && hasFlags && (at(20) & 0x30) != 0;
    }

    VobSet& m_vobs;
    const std::vector<SectorRange>& m_ranges;
    std::vector<std::byte> m_block;
    std::uint64_t m_next = 0;
    std::size_t m_range = 0;
    std::uint64_t m_read = 0;
    std::size_t m_pos = 0;
    std::size_t m_filled = 0;
    bool m_scrambled = false;
};

std::optional<Thumbnail> Scale(const AVFrame& frame, AVRational sar, int width) {
    if (frame.width <= 0 || frame.height <= 0)
        return std::nullopt;
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    // The displayed width: coded width times the sample aspect ratio.
    const double displayWidth = frame.width * av_q2d(sar);
    int height = static_cast<int>(width * frame.height / displayWidth + 0.5);
    height = std::max(2, height + (height & 1));
    std::unique_ptr<SwsContext, SwsDeleter> sws(
        sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width,
                       height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws)
        return std::nullopt;
    Thumbnail t;
    t.width = width;
    t.height = height;
    t.rgb.resize(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height));
    std::uint8_t* dst[4] = {t.rgb.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {width * 3, 0, 0, 0};
    if (sws_scale(sws.get(), frame.data, frame.linesize, 0, frame.height, dst, dstStride) != height)
        return std::nullopt;
    return t;
}

} // namespace

std::optional<Thumbnail> DecodeCellThumbnail(VobSet& vobs, const std::vector<SectorRange>& ranges,
                                             int width) {
    av_log_set_level(AV_LOG_QUIET);
    CellStream stream(vobs, ranges);

    constexpr int kIoBuffer = 32 * 1024;
    auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(kIoBuffer));
    if (!ioBuffer)
        return std::nullopt;
    std::unique_ptr<AVIOContext, IoDeleter> io(
        avio_alloc_context(ioBuffer, kIoBuffer, 0, &stream, &CellStream::Read, nullptr, nullptr));
    if (!io) {
        av_free(ioBuffer);
        return std::nullopt;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return std::nullopt;
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->probesize = 1 << 20;
    raw->max_analyze_duration = AV_TIME_BASE;
    // On failure avformat_open_input frees the context itself.
    if (avformat_open_input(&raw, nullptr, av_find_input_format("mpeg"), nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext, FormatDeleter> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return std::nullopt;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return std::nullopt;
    AVStream* video = format->streams[index];

    std::unique_ptr<AVCodecContext, CodecDeleter> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), video->codecpar) < 0)
        return std::nullopt;
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame)
        return std::nullopt;
    const auto picture = [&]() -> std::optional<Thumbnail> {
        if (stream.Scrambled())
            return std::nullopt;
        return Scale(*frame, av_guess_sample_aspect_ratio(format.get(), video, frame.get()), width);
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        const bool ours = packet->stream_index == index;
        const int sent = ours ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
        av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN))
            continue;
        if (ours && avcodec_receive_frame(decoder.get(), frame.get()) == 0)
            return picture();
    }
    // The stream ended before the decoder gave a picture: drain it.
    avcodec_send_packet(decoder.get(), nullptr);
    if (avcodec_receive_frame(decoder.get(), frame.get()) == 0)
        return picture();
    return std::nullopt;
}

std::optional<Thumbnail> ThumbnailOfCell(FileLayer& files, const std::string& root,
                                         const CellEntry& entry, int width) {
    try {
        const std::unique_ptr<DiscTree> tree = OpenDiscTree(files, root);
        VobSet vobs(*tree, entry.m_strTitleSet);
        return DecodeCellThumbnail(vobs, entry.Ranges(), width);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

std::vector<std::uint8_t> EncodePng(const Thumbnail& picture) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec || picture.width <= 0 || picture.height <= 0)
        return {};
    std::unique_ptr<AVCodecContext, CodecDeleter> encoder(avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!encoder || !frame || !packet)
        return {};
    encoder->width = picture.width;
    encoder->height = picture.height;
    encoder->pix_fmt = AV_PIX_FMT_RGB24;
    encoder->time_base = AVRational{1, 25};
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0)
        return {};
    frame->width = picture.width;
    frame->height = picture.height;
    frame->format = AV_PIX_FMT_RGB24;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(frame->data[0] + y * frame->linesize[0],
                    picture.rgb.data() + static_cast<std::size_t>(y) * picture.width * 3,
                    static_cast<std::size_t>(picture.width) * 3);
    if (avcodec_send_frame(encoder.get(), frame.get()) < 0 ||
        avcodec_send_frame(encoder.get(), nullptr) < 0 ||
        avcodec_receive_packet(encoder.get(), packet.get()) < 0)
        return {};
    return std::vector<std::uint8_t>(packet->data, packet->data + packet->size);
}
