// The movie decoder: a program of its own that the kit starts for each open movie
// (kit_movie_decoder.h). It reads the movie from the memory file it was given with libavformat,
// decodes it with libavcodec as the game's requests move the play's time on, converts the picture
// on show to RGBA (libswscale) into a memory file the game maps, and sends the sound
// (libswresample, stereo float) with its answers. It ends when the game closes the channel.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "kit/kit_movie_decoder.h"

namespace {

constexpr int kIoBufferSize = 64 * 1024;

struct Movie {
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    size_t readOffset = 0;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    int videoIndex = -1, audioIndex = -1;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    int mixerRate = 0;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;        // scratch for audio
    AVFrame* pending = nullptr;      // the next picture, decoded but not yet due
    AVFrame* shown = nullptr;        // the picture on show
    bool shownNew = false;           // shown is not converted into the picture file yet
    bool havePending = false;
    std::deque<AVPacket*> videoPackets;
    bool demuxEnded = false, videoFlushed = false, audioFlushed = false, videoEnded = false;

    int width = 0, height = 0;
    uint8_t* picture = nullptr;      // the picture file, mapped
    int pictureFd = -1;
    bool pictureChanged = false;

    std::vector<float> audioOut;     // sound for the next answer
    int64_t audioPushedFrames = 0;   // mixer-rate frames sent since the start
    int64_t lastVideoEndMs = 0;
};

int ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* m = static_cast<Movie*>(opaque);
    const size_t left = m->size - m->readOffset;
    if (left == 0) return AVERROR_EOF;
    const size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, m->bytes + m->readOffset, n);
    m->readOffset += n;
    return static_cast<int>(n);
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence)
{
    auto* m = static_cast<Movie*>(opaque);
    const int64_t size = static_cast<int64_t>(m->size);
    if (whence & AVSEEK_SIZE) return size;
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(m->readOffset); break;
    case SEEK_END: base = size; break;
    default: return -1;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > size) return -1;
    m->readOffset = static_cast<size_t>(target);
    return target;
}

int64_t StreamMs(const Movie& m, int streamIndex, int64_t pts)
{
    const AVStream* s = m.format->streams[streamIndex];
    if (pts == AV_NOPTS_VALUE) return 0;
    if (s->start_time != AV_NOPTS_VALUE) pts -= s->start_time;
    return av_rescale_q(pts, s->time_base, AVRational{1, 1000});
}

void CloseMovie(Movie& m)
{
    for (AVPacket* p : m.videoPackets) av_packet_free(&p);
    m.videoPackets.clear();
    av_packet_free(&m.packet);
    av_frame_free(&m.frame);
    av_frame_free(&m.pending);
    av_frame_free(&m.shown);
    sws_freeContext(m.scaler);
    m.scaler = nullptr;
    swr_free(&m.resampler);
    avcodec_free_context(&m.video);
    avcodec_free_context(&m.audio);
    avformat_close_input(&m.format);
    if (m.io) {
        av_freep(&m.io->buffer);
        avio_context_free(&m.io);
    }
    if (m.picture) munmap(m.picture, static_cast<size_t>(m.width) * m.height * 4);
    m.picture = nullptr;
    if (m.pictureFd >= 0) close(m.pictureFd);
    m.pictureFd = -1;
}

AVCodecContext* OpenDecoder(const AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return nullptr;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0)
        avcodec_free_context(&context);
    return context;
}

// Converts decoded audio to the output format and adds it to the next answer.
void QueueAudio(Movie& m, const AVFrame* frame)
{
    if (!m.resampler) return;
    const int capacity = swr_get_out_samples(m.resampler, frame ? frame->nb_samples : 0);
    if (capacity <= 0) return;
    const size_t start = m.audioOut.size();
    m.audioOut.resize(start + static_cast<size_t>(capacity) * 2);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(m.audioOut.data() + start)};
    const int got = swr_convert(m.resampler, planes, capacity,
                                frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                frame ? frame->nb_samples : 0);
    m.audioOut.resize(start + 2 * static_cast<size_t>(std::max(got, 0)));
    if (got > 0) m.audioPushedFrames += got;
}

void DrainAudio(Movie& m)
{
    while (avcodec_receive_frame(m.audio, m.frame) == 0) {
        QueueAudio(m, m.frame);
        av_frame_unref(m.frame);
    }
}

// Reads one packet: video packets wait in a queue, audio packets are decoded at once.
void DemuxOne(Movie& m)
{
    if (m.demuxEnded) return;
    if (av_read_frame(m.format, m.packet) < 0) {
        m.demuxEnded = true;
        if (m.audio && !m.audioFlushed) {
            m.audioFlushed = true;
            avcodec_send_packet(m.audio, nullptr);
            DrainAudio(m);
            QueueAudio(m, nullptr);   // what the resampler still holds
        }
        return;
    }
    if (m.packet->stream_index == m.videoIndex) {
        m.videoPackets.push_back(av_packet_clone(m.packet));
    } else if (m.audio && m.packet->stream_index == m.audioIndex) {
        if (avcodec_send_packet(m.audio, m.packet) == 0) DrainAudio(m);
    }
    av_packet_unref(m.packet);
}

// Decodes the next picture into pending; false when the video has no more.
bool DecodeNextPicture(Movie& m)
{
    for (;;) {
        const int r = avcodec_receive_frame(m.video, m.pending);
        if (r == 0) return true;
        if (r != AVERROR(EAGAIN)) return false;
        if (!m.videoPackets.empty()) {
            AVPacket* p = m.videoPackets.front();
            m.videoPackets.pop_front();
            avcodec_send_packet(m.video, p);
            av_packet_free(&p);
        } else if (m.demuxEnded) {
            if (m.videoFlushed) return false;
            m.videoFlushed = true;
            avcodec_send_packet(m.video, nullptr);
        } else {
            DemuxOne(m);
        }
    }
}

int64_t PendingStartMs(const Movie& m)
{
    return StreamMs(m, m.videoIndex, m.pending->best_effort_timestamp);
}

// Takes the pending picture as the one on show; it is converted when the game asks for it, so
// pictures passed over while catching up cost no conversion.
void ShowPending(Movie& m)
{
    AVFrame* f = m.pending;
    int64_t durationMs = StreamMs(m, m.videoIndex, f->best_effort_timestamp + f->pkt_duration) - PendingStartMs(m);
    if (f->pkt_duration <= 0) {
        const AVRational rate = m.format->streams[m.videoIndex]->avg_frame_rate;
        durationMs = rate.num > 0 ? av_rescale(1000, rate.den, rate.num) : 40;
    }
    m.lastVideoEndMs = std::max(m.lastVideoEndMs, PendingStartMs(m) + durationMs);
    m.havePending = false;
    av_frame_unref(m.shown);
    av_frame_move_ref(m.shown, m.pending);
    m.shownNew = true;
}

void ConvertShown(Movie& m)
{
    if (!m.shownNew) return;
    m.shownNew = false;
    AVFrame* f = m.shown;
    m.scaler = sws_getCachedContext(m.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), m.width,
                                    m.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m.scaler) return;
    uint8_t* planes[1] = {m.picture};
    const int strides[1] = {m.width * 4};
    sws_scale(m.scaler, f->data, f->linesize, 0, f->height, planes, strides);
    m.pictureChanged = true;
}

void Rewind(Movie& m)
{
    av_seek_frame(m.format, -1, 0, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(m.video);
    if (m.audio) avcodec_flush_buffers(m.audio);
    for (AVPacket* p : m.videoPackets) av_packet_free(&p);
    m.videoPackets.clear();
    m.demuxEnded = m.videoFlushed = m.audioFlushed = m.videoEnded = false;
    m.havePending = false;
    av_frame_unref(m.pending);
    m.lastVideoEndMs = 0;
    m.audioPushedFrames = 0;
    if (m.resampler) swr_init(m.resampler);
    m.audioOut.clear();
}

// Brings sound and pictures up to the play's time.
void Advance(Movie& m, int64_t elapsedMs)
{
    while (m.audio && !m.demuxEnded && m.audioPushedFrames * 1000 / m.mixerRate < elapsedMs + kDecoderAudioLeadMs)
        DemuxOne(m);
    while (!m.videoEnded) {
        if (!m.havePending) {
            if (!DecodeNextPicture(m)) {
                m.videoEnded = true;
                break;
            }
            m.havePending = true;
        }
        if (PendingStartMs(m) > elapsedMs) break;
        ShowPending(m);
    }
}

// The memory file of the picture on show, opaque black until the first picture is converted.
bool MakePicture(Movie& m)
{
    const size_t bytes = static_cast<size_t>(m.width) * m.height * 4;
    m.pictureFd = memfd_create("movie picture", MFD_CLOEXEC);
    if (m.pictureFd < 0 || ftruncate(m.pictureFd, static_cast<off_t>(bytes)) != 0) return false;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m.pictureFd, 0);
    if (p == MAP_FAILED) return false;
    m.picture = static_cast<uint8_t*>(p);
    for (size_t i = 3; i < bytes; i += 4) m.picture[i] = 255;
    return true;
}

bool OpenMovie(Movie& m)
{
    // A broken file is reported by the answer; libav's own messages would only clutter the
    // game's output.
    av_log_set_level(AV_LOG_FATAL);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) return false;
    m.io = avio_alloc_context(buffer, kIoBufferSize, 0, &m, ReadPacket, nullptr, SeekPacket);
    if (!m.io) {
        av_free(buffer);
        return false;
    }
    m.format = avformat_alloc_context();
    if (!m.format) return false;
    m.format->pb = m.io;
    m.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&m.format, nullptr, nullptr, nullptr) < 0) return false;   // frees format
    if (avformat_find_stream_info(m.format, nullptr) < 0) return false;
    m.videoIndex = av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m.videoIndex < 0) return false;
    m.video = OpenDecoder(m.format->streams[m.videoIndex]);
    if (!m.video || m.video->width <= 0 || m.video->height <= 0 ||
        static_cast<int64_t>(m.video->width) * m.video->height > kDecoderMaxPixels)
        return false;
    m.width = m.video->width;
    m.height = m.video->height;
    if (!MakePicture(m)) return false;

    // A movie whose sound cannot be decoded still plays its pictures.
    m.audioIndex = av_find_best_stream(m.format, AVMEDIA_TYPE_AUDIO, -1, m.videoIndex, nullptr, 0);
    if (m.audioIndex >= 0) m.audio = OpenDecoder(m.format->streams[m.audioIndex]);
    if (m.audio) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&m.resampler, &stereo, AV_SAMPLE_FMT_FLT, m.mixerRate, &m.audio->ch_layout,
                                m.audio->sample_fmt, m.audio->sample_rate, 0, nullptr) < 0 ||
            swr_init(m.resampler) < 0) {
            swr_free(&m.resampler);
            avcodec_free_context(&m.audio);
        }
    }
    m.packet = av_packet_alloc();
    m.frame = av_frame_alloc();
    m.pending = av_frame_alloc();
    m.shown = av_frame_alloc();
    if (!m.packet || !m.frame || !m.pending || !m.shown) return false;
    // The first picture is on show before the movie plays.
    if (DecodeNextPicture(m)) {
        ShowPending(m);
        ConvertShown(m);
    }
    Rewind(m);
    return true;
}

bool ReadAll(int fd, void* data, size_t size)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The answer, with the picture file's descriptor on the first one.
bool Answer(int channel, Movie& m, bool ok, int passFd)
{
    DecoderAnswer a{};
    a.ok = ok;
    a.width = m.width;
    a.height = m.height;
    a.pictureChanged = m.pictureChanged;
    a.pictureWaiting = m.shownNew;
    a.videoEnded = m.videoEnded;
    a.demuxEnded = m.demuxEnded;
    a.lastVideoEndMs = m.lastVideoEndMs;
    a.audioFrames = static_cast<int64_t>(m.audioOut.size() / 2);
    m.pictureChanged = false;
    if (passFd >= 0) {
        DecoderMessage message(&a, sizeof a);
        cmsghdr* c = CMSG_FIRSTHDR(&message.header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &passFd, sizeof(int));
        if (sendmsg(channel, &message.header, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof a)) return false;
    } else if (!WriteAll(channel, &a, sizeof a)) {
        return false;
    }
    const bool sent = WriteAll(channel, m.audioOut.data(), m.audioOut.size() * sizeof(float));
    m.audioOut.clear();
    return sent;
}

}  // namespace

int main()
{
    // Nothing else of the game's reaches this process.
    close_range(kDecoderMovieFd + 1, ~0U, 0);
    const int channel = kDecoderChannelFd;
    Movie m;
    struct stat st{};
    if (fstat(kDecoderMovieFd, &st) != 0 || st.st_size <= 0) return 1;
    m.size = static_cast<size_t>(st.st_size);
    void* bytes = mmap(nullptr, m.size, PROT_READ, MAP_PRIVATE, kDecoderMovieFd, 0);
    close(kDecoderMovieFd);
    if (bytes == MAP_FAILED) return 1;
    m.bytes = static_cast<const unsigned char*>(bytes);

    DecoderRequest request{};
    bool opened = false;
    while (ReadAll(channel, &request, sizeof request)) {
        bool sent = false;
        if (request.op == DecoderOp::Open && !opened) {
            m.mixerRate = std::max(request.mixerRate, 1);
            opened = OpenMovie(m);
            sent = Answer(channel, m, opened, opened ? m.pictureFd : -1);
            if (!opened) break;
        } else if (opened && request.op == DecoderOp::Advance) {
            Advance(m, request.elapsedMs);
            if (request.convert) ConvertShown(m);
            sent = Answer(channel, m, true, -1);
        } else if (opened && request.op == DecoderOp::Convert) {
            ConvertShown(m);
            sent = Answer(channel, m, true, -1);
        } else if (opened && request.op == DecoderOp::Rewind) {
            Rewind(m);
            sent = Answer(channel, m, true, -1);
        }
        if (!sent) break;
    }
    CloseMovie(m);
    munmap(bytes, m.size);
    return 0;
}
