// make-media: writes small sound and movie files for tests and the sample game.
//
//   make-media ogg OUT seconds freq [loopstart looplength]
//       Ogg Vorbis, 44100 Hz stereo, a sine tone of freq Hz whose loudness swells and fades
//       once a second (so every stretch of it differs). With loopstart and looplength (in
//       samples) the comments "LOOPSTART=" and "LOOPLENGTH=" are written.
//   make-media mp3 OUT seconds freq
//       MP3 (LAME, 44100 Hz stereo, 128 kbit/s) of the same tone, with the encoder-delay tag
//       so that a gapless decoder gives back exactly seconds x 44100 samples.
//   make-media mp4 OUT seconds
//       MP4 movie: 160 x 120 MPEG-4 video at 25 frames per second whose picture changes every
//       frame, with an AAC stereo tone.
//
// Seconds may have a fraction ("0.5"). Exit status 0 on success, 1 on a bad command line,
// 2 when writing fails.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "tools/tool_number.h"

namespace {

constexpr int kRate = 44100;

// Sample i of the test tone, in -1..1.
float ToneSample(int64_t i, double freq)
{
    // Time is the sample index over the rate, so at 44100 Hz sample 11025 falls at t = 0.25 s.
    const double t = static_cast<double>(i) / kRate;
    // The loudness swings between 0.1 and 0.5 once per second, reaching 0.5 at t = 0.25 s, so the
    // result always stays within -0.5..0.5.
    const double swell = 0.3 + 0.2 * std::sin(2.0 * M_PI * t);
    return static_cast<float>(swell * std::sin(2.0 * M_PI * freq * t));
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: make-media ogg OUT seconds freq [loopstart looplength]\n"
                 "       make-media mp3 OUT seconds freq\n"
                 "       make-media mp4 OUT seconds\n");
    return 2;
}

// Accepts only a finite, non-negative number that uses the whole text: "0.5" passes, while "",
// "2s", "-1" and "inf" fail. The value in out is meaningful only when this returns true.
bool ParseNumber(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(out) && out >= 0;
}

// Each Ogg page is written as its header bytes followed by its body bytes, and a short write of
// either part counts as failure.
bool WriteOggPage(FILE* f, const ogg_page& page)
{
    return std::fwrite(page.header, 1, page.header_len, f) == static_cast<size_t>(page.header_len) &&
           std::fwrite(page.body, 1, page.body_len, f) == static_cast<size_t>(page.body_len);
}

// The Vorbis headers are flushed onto pages of their own first. Audio is then fed in 1024-sample
// chunks until the encoder emits the end-of-stream page. Because writes are chained with ok &&
// ..., encoding continues after a failed write but nothing more is written to the file, and the
// result is 2.
int WriteOgg(const char* path, int64_t frames, double freq, long long loopStart, long long loopLength)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) return 2;

    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, kRate, 0.4f) != 0) {
        std::fclose(f);
        return 2;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "make-media");
    // main passes -1 for both loop values when none were given, so the loop tags appear only as a
    // pair.
    if (loopStart >= 0) {
        vorbis_comment_add_tag(&vc, "LOOPSTART", std::to_string(loopStart).c_str());
        vorbis_comment_add_tag(&vc, "LOOPLENGTH", std::to_string(loopLength).c_str());
    }

    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x4d4d);

    bool ok = true;
    ogg_packet header, headerComment, headerCode;
    // The three header packets must precede all audio packets in the stream.
    vorbis_analysis_headerout(&vd, &vc, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headerComment);
    ogg_stream_packetin(&os, &headerCode);
    // Flushing forces the header packets onto complete pages now, so audio data never shares a
    // page with them.
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) ok = ok && WriteOggPage(f, page);

    const int chunk = 1024;
    int64_t done = 0;
    bool eos = false;
    while (!eos) {
        // Once done reaches frames, n is 0 on this and every later pass.
        const int n = static_cast<int>(std::min<int64_t>(chunk, frames - done));
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i) {
                const float s = ToneSample(done + i, freq);
                buffer[0][i] = s;
                // The right channel is the left scaled by 0.8, so the two channels differ while
                // staying in phase.
                buffer[1][i] = s * 0.8f;
            }
            done += n;
        }
        // Reporting 0 samples tells libvorbis that the input has ended. That lets it emit its last
        // blocks and mark the final page end-of-stream, which is what ends the outer loop. With
        // frames = 0 this happens on the first pass.
        vorbis_analysis_wrote(&vd, n > 0 ? n : 0);
        // One chunk of input can yield zero or several blocks, and each block zero or several
        // packets, so every level is drained in a loop.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    ok = ok && WriteOggPage(f, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // fclose is called even after a failed write, and its result is checked because buffered data
    // is only written out there.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : 2;
}

int WriteMp3(const char* path, int64_t frames, double freq)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) return 2;
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, kRate);
    lame_set_out_samplerate(lame, kRate);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 5);
    // Giving LAME the exact sample count up front lets the tag frame record the true length.
    lame_set_num_samples(lame, static_cast<unsigned long>(frames));
    // The tag frame carries the encoder delay and padding that gapless decoders remove.
    lame_set_bWriteVbrTag(lame, 1);
    // From here on the LAME settings are fixed; encode calls are valid only after this succeeds.
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        std::fclose(f);
        return 2;
    }

    bool ok = true;
    const int chunk = 1152;
    std::vector<float> left(chunk), right(chunk);
    // The output buffer is sized from the chunk length so that the encoded bytes from one call fit
    // in it.
    std::vector<unsigned char> out(static_cast<size_t>(1.25 * chunk + 7200));
    for (int64_t done = 0; done < frames;) {
        const int n = static_cast<int>(std::min<int64_t>(chunk, frames - done));
        for (int i = 0; i < n; ++i) {
            left[i] = ToneSample(done + i, freq);
            right[i] = left[i] * 0.8f;
        }
        const int bytes = lame_encode_buffer_ieee_float(lame, left.data(), right.data(), n, out.data(),
                                                        static_cast<int>(out.size()));
        // A negative return is an encoder error. The loop still finishes but the tool then reports
        // failure.
        if (bytes < 0) ok = false;
        else if (bytes > 0) ok = ok && std::fwrite(out.data(), 1, bytes, f) == static_cast<size_t>(bytes);
        done += n;
    }
    // The flush emits the samples LAME still holds internally, including padding up to a whole
    // frame.
    const int tail = lame_encode_flush(lame, out.data(), static_cast<int>(out.size()));
    if (tail > 0) ok = ok && std::fwrite(out.data(), 1, tail, f) == static_cast<size_t>(tail);

    unsigned char tag[2880];
    const size_t tagBytes = lame_get_lametag_frame(lame, tag, sizeof tag);
    if (tagBytes > 0 && tagBytes <= sizeof tag) {
        // The tag overwrites the file's first frame, which LAME left as room for it because
        // bWriteVbrTag is set. This must come after the flush, because only then are the delay and
        // padding known.
        ok = ok && std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(tag, 1, tagBytes, f) == tagBytes;
    }
    lame_close(lame);
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : 2;
}

// ---- MP4 ----------------------------------------------------------------------------------

struct OutStream {
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    int64_t next = 0;   // next frame number (video) or sample number (audio)
};

// A null frame puts the encoder into draining mode, so the loop runs until AVERROR_EOF and returns
// every remaining packet. With a real frame it stops at EAGAIN, when the encoder wants more input.
bool SendAndWrite(AVFormatContext* fmt, OutStream& os, AVFrame* frame)
{
    if (avcodec_send_frame(os.codec, frame) < 0) return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    for (;;) {
        const int r = avcodec_receive_packet(os.codec, packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            ok = false;
            break;
        }
        // Packet times come out in the encoder's time base. avformat_write_header may have changed
        // the stream's time base, so they are converted before muxing.
        av_packet_rescale_ts(packet, os.codec->time_base, os.stream->time_base);
        packet->stream_index = os.stream->index;
        if (av_interleaved_write_frame(fmt, packet) < 0) ok = false;
    }
    av_packet_free(&packet);
    return ok;
}

// The order matters: codec fields are set, the encoder is opened, and only then are its parameters
// copied to the stream and a frame buffer of matching format allocated.
bool OpenVideo(AVFormatContext* fmt, OutStream& os)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec) return false;
    os.stream = avformat_new_stream(fmt, nullptr);
    os.codec = avcodec_alloc_context3(codec);
    if (!os.stream || !os.codec) return false;
    os.codec->width = 160;
    os.codec->height = 120;
    os.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so a frame's pts is simply its frame number.
    os.codec->time_base = AVRational{1, 25};
    os.codec->framerate = AVRational{25, 1};
    os.codec->gop_size = 12;
    os.codec->bit_rate = 400000;
    // Containers that set this flag want the codec headers stored once in the stream parameters,
    // not repeated in the bitstream.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) os.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(os.codec, codec, nullptr) < 0) return false;
    // This is only the time base requested from the muxer, which may replace it when the header is
    // written.
    os.stream->time_base = os.codec->time_base;
    if (avcodec_parameters_from_context(os.stream->codecpar, os.codec) < 0) return false;
    os.frame = av_frame_alloc();
    os.frame->format = os.codec->pix_fmt;
    os.frame->width = os.codec->width;
    os.frame->height = os.codec->height;
    return av_frame_get_buffer(os.frame, 0) >= 0;
}

bool OpenAudio(AVFormatContext* fmt, OutStream& os)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return false;
    os.stream = avformat_new_stream(fmt, nullptr);
    os.codec = avcodec_alloc_context3(codec);
    if (!os.stream || !os.codec) return false;
    os.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    os.codec->sample_rate = kRate;
    os.codec->bit_rate = 96000;
    // The default layout for 2 channels is stereo.
    av_channel_layout_default(&os.codec->ch_layout, 2);
    os.codec->time_base = AVRational{1, kRate};
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) os.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(os.codec, codec, nullptr) < 0) return false;
    os.stream->time_base = os.codec->time_base;
    if (avcodec_parameters_from_context(os.stream->codecpar, os.codec) < 0) return false;
    os.frame = av_frame_alloc();
    os.frame->format = os.codec->sample_fmt;
    os.frame->sample_rate = kRate;
    av_channel_layout_copy(&os.frame->ch_layout, &os.codec->ch_layout);
    // The AAC encoder reports a fixed frame size; 1024 is used if it reports none.
    os.frame->nb_samples = os.codec->frame_size > 0 ? os.codec->frame_size : 1024;
    return av_frame_get_buffer(os.frame, 0) >= 0;
}

// Frame n: a colour that cycles with n and a white bar that moves one step per frame.
bool FillVideoFrame(OutStream& os)
{
    AVFrame* f = os.frame;
    if (av_frame_make_writable(f) < 0) return false;
    // A 160-pixel-wide frame gives 20 bar columns of 8 pixels. At n = 3 the bar covers x 24..31
    // and the background luma is 40 + 21 = 61.
    const int n = static_cast<int>(os.next);
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x) {
            const bool bar = (x / 8) == (n % (f->width / 8));
            // The background luma cycles through 40..189, so it never reaches the bar's 235.
            f->data[0][y * f->linesize[0] + x] = bar ? 235 : static_cast<uint8_t>(40 + (n * 7) % 150);
        }
    for (int y = 0; y < f->height / 2; ++y)
        for (int x = 0; x < f->width / 2; ++x) {
            // The chroma planes are half size in both directions because of YUV420P. Values stay
            // within 38..218.
            f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(128 + 90 * std::sin(n * 0.3));
            f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(128 + 90 * std::cos(n * 0.2));
        }
    // The pts is set before the increment, so the frames carry pts 0, 1, 2 and so on.
    f->pts = os.next++;
    return true;
}

bool FillAudioFrame(OutStream& os, int64_t totalSamples)
{
    AVFrame* f = os.frame;
    if (av_frame_make_writable(f) < 0) return false;
    auto* left = reinterpret_cast<float*>(f->data[0]);
    auto* right = reinterpret_cast<float*>(f->data[1]);
    for (int i = 0; i < f->nb_samples; ++i) {
        const int64_t s = os.next + i;
        // Samples past the requested length are silence, padding the last AAC frame out to a whole
        // frame.
        left[i] = s < totalSamples ? ToneSample(s, 440.0) : 0.0f;
        right[i] = left[i];
    }
    // The pts counts samples, matching the audio time base of 1/44100.
    f->pts = os.next;
    os.next += f->nb_samples;
    return true;
}

void CloseStream(OutStream& os)
{
    avcodec_free_context(&os.codec);
    av_frame_free(&os.frame);
}

// The header is written only after both streams are open. Frames are then interleaved by time,
// both encoders are drained, and the trailer is written. Cleanup runs whether or not an earlier
// step failed.
int WriteMp4(const char* path, double seconds)
{
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "mp4", path) < 0 || !fmt) return 2;
    OutStream video, audio;
    bool ok = OpenVideo(fmt, video) && OpenAudio(fmt, audio);
    // Formats flagged AVFMT_NOFILE do their own I/O, so only the others need the output opened
    // here.
    if (ok && !(fmt->oformat->flags & AVFMT_NOFILE)) ok = avio_open(&fmt->pb, path, AVIO_FLAG_WRITE) >= 0;
    if (ok) ok = avformat_write_header(fmt, nullptr) >= 0;

    // At least one video frame is always written. For 0.5 s this gives llround(12.5) = 13 frames
    // and 22050 audio samples, the latter sent as 22 frames of 1024 samples.
    const int64_t videoFrames = std::max<int64_t>(1, std::llround(seconds * 25));
    const int64_t audioSamples = std::llround(seconds * kRate);
    // Interleave by time: whichever stream is behind gets the next frame.
    while (ok && (video.next < videoFrames || audio.next < audioSamples)) {
        // Video goes next while it has frames left, and either audio has finished or video's
        // current time is not later than audio's. Ties go to video, so at time 0 the first video
        // frame precedes the first audio frame.
        const bool videoBehind = video.next < videoFrames &&
                                 (audio.next >= audioSamples ||
                                  av_compare_ts(video.next, video.codec->time_base, audio.next,
                                                audio.codec->time_base) <= 0);
        if (videoBehind) ok = FillVideoFrame(video) && SendAndWrite(fmt, video, video.frame);
        else ok = FillAudioFrame(audio, audioSamples) && SendAndWrite(fmt, audio, audio.frame);
    }
    // Draining video and then audio writes any packets the encoders still hold.
    // av_interleaved_write_frame keeps the file ordered by time.
    if (ok) ok = SendAndWrite(fmt, video, nullptr) && SendAndWrite(fmt, audio, nullptr);
    if (ok) ok = av_write_trailer(fmt) >= 0;

    CloseStream(video);
    CloseStream(audio);
    // The output is closed only when it was opened here, mirroring the condition used to open it.
    if (fmt->pb && !(fmt->oformat->flags & AVFMT_NOFILE)) avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    return ok ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // The first three arguments are shared by every kind. The freq and loop arguments are checked
    // per kind below.
    if (argc < 4) return Usage();
    const std::string kind = argv[1];
    const char* out = argv[2];
    double seconds = 0;
    // Durations above one hour are rejected along with anything ParseNumber refuses.
    if (!ParseNumber(argv[3], seconds) || seconds > 3600) return Usage();
    // The sample count is rounded to the nearest whole sample, so "2" gives 88200.
    const int64_t frames = std::llround(seconds * kRate);

    if (kind == "mp4") {
        if (argc != 4) return Usage();
        return WriteMp4(out, seconds);
    }
    double freq = 0;
    // Both ogg and mp3 need freq, so it is parsed before the kind is chosen, and a bad frequency
    // is a usage error for either.
    if (argc < 5 || !ParseNumber(argv[4], freq)) return Usage();
    if (kind == "mp3") {
        if (argc != 5) return Usage();
        return WriteMp3(out, frames, freq);
    }
    if (kind == "ogg") {
        // A value of -1 means no loop was given, and WriteOgg then writes no loop tags.
        long long loopStart = -1, loopLength = -1;
        if (argc == 7) {
            // Loop values are taken only as a pair, each a whole number from 0 upward, so exactly
            // 5 or 7 arguments are valid for ogg.
            if (!ParseWholeNumber(argv[5], 0LL, LLONG_MAX, loopStart) || !ParseWholeNumber(argv[6], 0LL, LLONG_MAX, loopLength)) return Usage();
        } else if (argc != 5) {
            return Usage();
        }
        return WriteOgg(out, frames, freq, loopStart, loopLength);
    }
    return Usage();
}
