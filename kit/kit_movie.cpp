// Kit movie graphs: an MP4 read whole through the file layer and decoded with libavformat and
// libavcodec as the kit clock moves on. Pictures become an SDL texture (libswscale); the sound
// goes through libswresample into a stream voice of the mixer. FFmpeg is loaded at the first
// movie open (kit_ffmpeg.h) and called through its table.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_ffmpeg.h"
#include "kit/kit_internal.h"
#include "kit/kit_sound_local.h"

namespace {

KIT_FFMPEG_USE_TABLE

constexpr int kIoBufferSize = 64 * 1024;
constexpr int64_t kAudioLeadMs = 300;   // sound decoded ahead of the clock

struct KitMovie {
    std::vector<unsigned char> bytes;
    size_t readOffset = 0;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    int videoIndex = -1, audioIndex = -1;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;        // scratch for audio
    AVFrame* pending = nullptr;      // the next picture, decoded but not yet due
    AVFrame* shown = nullptr;        // the picture on show
    bool shownNew = false;           // shown is not converted into rgba yet
    bool havePending = false;
    std::deque<AVPacket*> videoPackets;
    bool demuxEnded = false, videoFlushed = false, audioFlushed = false, videoEnded = false;

    int width = 0, height = 0;
    std::vector<uint8_t> rgba;       // the picture on show
    bool rgbaDirty = false;
    uint64_t uploads = 0;            // pictures put into the texture: its content version
    SDL_Texture* texture = nullptr;
    SDL_Renderer* renderer = nullptr;

    StreamVoice voice;
    int64_t audioPushedFrames = 0;   // mixer-rate frames handed to the voice since the start
    int64_t lastVideoEndMs = 0;

    bool playing = false;
    bool looping = false;
    bool ended = false;
    int startClock = 0;              // kit clock at the start of the play
};

int ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* m = static_cast<KitMovie*>(opaque);
    const size_t left = m->bytes.size() - m->readOffset;
    if (left == 0) return AVERROR_EOF;
    const size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, m->bytes.data() + m->readOffset, n);
    m->readOffset += n;
    return static_cast<int>(n);
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence)
{
    auto* m = static_cast<KitMovie*>(opaque);
    const int64_t size = static_cast<int64_t>(m->bytes.size());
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

int64_t StreamMs(const KitMovie& m, int streamIndex, int64_t pts)
{
    const AVStream* s = m.format->streams[streamIndex];
    if (pts == AV_NOPTS_VALUE) return 0;
    if (s->start_time != AV_NOPTS_VALUE) pts -= s->start_time;
    return av_rescale_q(pts, s->time_base, AVRational{1, 1000});
}

// Movies made and not yet destroyed (on the game thread only): FFmpeg is unloaded with the last.
int openMovies = 0;

void DestroyMovie(void* object)
{
    auto* m = static_cast<KitMovie*>(object);
    MixerRemoveStream(&m->voice);
    for (AVPacket* p : m->videoPackets) av_packet_free(&p);
    av_packet_free(&m->packet);
    av_frame_free(&m->frame);
    av_frame_free(&m->pending);
    av_frame_free(&m->shown);
    sws_freeContext(m->scaler);
    swr_free(&m->resampler);
    avcodec_free_context(&m->video);
    avcodec_free_context(&m->audio);
    avformat_close_input(&m->format);
    if (m->io) {
        av_freep(&m->io->buffer);
        avio_context_free(&m->io);
    }
    // A texture of a renderer that is gone went with it.
    if (m->texture && m->renderer == KitRenderer()) SDL_DestroyTexture(m->texture);
    delete m;
    if (--openMovies == 0) KitFfmpegUnload();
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

// Converts decoded audio to the mixer's format and queues it on the voice.
void QueueAudio(KitMovie& m, const AVFrame* frame)
{
    if (!m.resampler) return;
    const int capacity = swr_get_out_samples(m.resampler, frame ? frame->nb_samples : 0);
    if (capacity <= 0) return;
    std::vector<float> out(static_cast<size_t>(capacity) * 2);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const int got = swr_convert(m.resampler, planes, capacity,
                                frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                frame ? frame->nb_samples : 0);
    if (got <= 0) return;
    MixerGuard guard;
    m.voice.queue.insert(m.voice.queue.end(), out.begin(), out.begin() + 2 * got);
    m.audioPushedFrames += got;
}

void DrainAudio(KitMovie& m)
{
    while (avcodec_receive_frame(m.audio, m.frame) == 0) {
        QueueAudio(m, m.frame);
        av_frame_unref(m.frame);
    }
}

// Reads one packet: video packets wait in a queue, audio packets are decoded at once.
void DemuxOne(KitMovie& m)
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
bool DecodeNextPicture(KitMovie& m)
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

int64_t PendingStartMs(const KitMovie& m)
{
    return StreamMs(m, m.videoIndex, m.pending->best_effort_timestamp);
}

// Takes the pending picture as the one on show; it is converted for the texture later, once,
// so pictures passed over while catching up cost no conversion.
void ShowPending(KitMovie& m)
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

void ConvertShown(KitMovie& m)
{
    if (!m.shownNew) return;
    m.shownNew = false;
    AVFrame* f = m.shown;
    m.scaler = sws_getCachedContext(m.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), m.width,
                                    m.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m.scaler) return;
    uint8_t* planes[1] = {m.rgba.data()};
    const int strides[1] = {m.width * 4};
    sws_scale(m.scaler, f->data, f->linesize, 0, f->height, planes, strides);
    m.rgbaDirty = true;
}

void Rewind(KitMovie& m)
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
    MixerGuard guard;
    m.voice.queue.clear();
    m.voice.readFrame = 0;
}

// Brings pictures and sound up to the kit clock and notices the end.
void Advance(KitMovie& m)
{
    if (!m.playing) return;
    const int64_t elapsed = static_cast<int64_t>(GetMilliseconds()) - m.startClock;
    while (m.audio && !m.demuxEnded && m.audioPushedFrames * 1000 / kMixerRate < elapsed + kAudioLeadMs)
        DemuxOne(m);
    while (!m.videoEnded) {
        if (!m.havePending) {
            if (!DecodeNextPicture(m)) {
                m.videoEnded = true;
                break;
            }
            m.havePending = true;
        }
        if (PendingStartMs(m) > elapsed) break;
        ShowPending(m);
    }
    const int64_t audioEndMs = m.audioPushedFrames * 1000 / kMixerRate;
    if (m.videoEnded && m.demuxEnded && elapsed >= m.lastVideoEndMs && elapsed >= audioEndMs) {
        if (m.looping) {
            Rewind(m);
            m.startClock = GetMilliseconds();
            Advance(m);
            return;
        }
        m.playing = false;
        m.ended = true;
        MixerGuard guard;
        m.voice.playing = false;
    }
}

KitMovie* FindMovie(KitHandle movie)
{
    if (KitEnded()) return nullptr;
    return static_cast<KitMovie*>(KitHandleGet(movie, KitHandleKind::Movie));
}

bool OpenMovie(KitMovie& m)
{
    // A broken file is reported by the result; libav's own messages would only clutter the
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
    if (!m.video || m.video->width <= 0 || m.video->height <= 0) return false;
    m.width = m.video->width;
    m.height = m.video->height;
    m.rgba.assign(static_cast<size_t>(m.width) * m.height * 4, 0);
    for (size_t i = 3; i < m.rgba.size(); i += 4) m.rgba[i] = 255;
    m.rgbaDirty = true;

    // A movie whose sound cannot be decoded still plays its pictures.
    m.audioIndex = av_find_best_stream(m.format, AVMEDIA_TYPE_AUDIO, -1, m.videoIndex, nullptr, 0);
    if (m.audioIndex >= 0) m.audio = OpenDecoder(m.format->streams[m.audioIndex]);
    if (m.audio) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&m.resampler, &stereo, AV_SAMPLE_FMT_FLT, kMixerRate, &m.audio->ch_layout,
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

}  // namespace

KitHandle KitLoadMovieGraph(const char* path)
{
    if (KitEnded() || !path) return -1;
    auto* m = new KitMovie;
    if (!KitReadWholeFile(path, m->bytes) || m->bytes.empty() || !KitFfmpegLoad()) {
        delete m;   // nothing of FFmpeg's made yet
        return -1;
    }
    openMovies++;
    if (!OpenMovie(*m)) {
        DestroyMovie(m);
        return -1;
    }
    const KitHandle handle = KitHandleCreate(KitHandleKind::Movie, m, DestroyMovie);
    if (handle <= 0) {
        DestroyMovie(m);
        return -1;
    }
    MixerAddStream(&m->voice);
    return handle;
}

SDL_Texture* KitMovieCurrentTexture(void* movie)
{
    auto* m = static_cast<KitMovie*>(movie);
    if (!m) return nullptr;
    Advance(*m);
    SDL_Renderer* renderer = KitRenderer();
    if (!renderer) return nullptr;
    if (m->renderer != renderer || !m->texture) {
        // The old renderer took its textures with it.
        m->renderer = renderer;
        m->texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, m->width,
                                       m->height);
        m->rgbaDirty = true;
        if (!m->texture) return nullptr;
    }
    ConvertShown(*m);
    if (m->rgbaDirty) {
        SDL_UpdateTexture(m->texture, nullptr, m->rgba.data(), m->width * 4);
        m->rgbaDirty = false;
        m->uploads++;
    }
    return m->texture;
}

SDL_Texture* KitMovieShownTexture(void* movie)
{
    auto* m = static_cast<KitMovie*>(movie);
    return m && m->renderer == KitRenderer() ? m->texture : nullptr;
}

uint64_t KitMovieFrameVersion(void* movie)
{
    auto* m = static_cast<KitMovie*>(movie);
    return m ? m->uploads : 0;
}

bool KitMovieSize(void* movie, int* width, int* height)
{
    auto* m = static_cast<KitMovie*>(movie);
    if (!m) return false;
    if (width) *width = m->width;
    if (height) *height = m->height;
    return true;
}

// playType 3 loops; any other plays once. pos is accepted and not used.
int PlayGraphMovie(KitHandle movie, int playType, int /*pos*/)
{
    KitMovie* m = FindMovie(movie);
    if (!m) return -1;
    if (m->playing) return 0;
    if (m->ended) {
        Rewind(*m);
        m->ended = false;
    }
    m->looping = (playType == PLAY_LOOP);
    m->playing = true;
    m->startClock = GetMilliseconds();
    {
        MixerGuard guard;
        m->voice.playing = true;
    }
    Advance(*m);
    return 0;
}

int QueryGraphMovieState(KitHandle movie)
{
    KitMovie* m = FindMovie(movie);
    if (!m) return -1;
    Advance(*m);
    return m->playing ? 1 : 0;
}

int SetGraphMovieVolume(int volume, KitHandle movie)
{
    KitMovie* m = FindMovie(movie);
    if (!m) return -1;
    MixerGuard guard;
    m->voice.gain = static_cast<float>(std::clamp(volume, 0, 255)) / 255.0f;
    return 0;
}
