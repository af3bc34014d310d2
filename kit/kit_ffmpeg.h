// FFmpeg for the movie graphs, loaded with dlopen when a movie opens and unloaded when the last
// open movie is released: a game that shows no movie never maps libavcodec and everything it
// pulls in, and one that has shown its movie does not keep them.
// Only kit/ movie code includes this header; the FFmpeg headers give the types and constants.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

enum class KitFfmpegLibrary { Util, Resample, Scale, Codec, Format, Count };

// Every FFmpeg function the kit calls, with the library that holds it.
#define KIT_FFMPEG_FUNCTIONS(X)                                                                   \
    X(Util, av_malloc) X(Util, av_free) X(Util, av_freep) X(Util, av_log_set_level)                 \
    X(Util, av_rescale) X(Util, av_rescale_q) X(Util, av_frame_alloc) X(Util, av_frame_free)        \
    X(Util, av_frame_unref) X(Util, av_frame_move_ref)                                              \
    X(Codec, av_packet_alloc) X(Codec, av_packet_clone) X(Codec, av_packet_free)                    \
    X(Codec, av_packet_unref) X(Codec, avcodec_find_decoder) X(Codec, avcodec_alloc_context3)       \
    X(Codec, avcodec_parameters_to_context) X(Codec, avcodec_open2) X(Codec, avcodec_free_context)  \
    X(Codec, avcodec_send_packet) X(Codec, avcodec_receive_frame) X(Codec, avcodec_flush_buffers)   \
    X(Format, avio_alloc_context) X(Format, avio_context_free) X(Format, avformat_alloc_context)    \
    X(Format, avformat_open_input) X(Format, avformat_find_stream_info)                             \
    X(Format, avformat_close_input) X(Format, av_find_best_stream) X(Format, av_read_frame)         \
    X(Format, av_seek_frame)                                                                        \
    X(Scale, sws_getCachedContext) X(Scale, sws_scale) X(Scale, sws_freeContext)                    \
    X(Resample, swr_alloc_set_opts2) X(Resample, swr_init) X(Resample, swr_convert)                 \
    X(Resample, swr_get_out_samples) X(Resample, swr_free)

// The table: one pointer per function, named like it. Code that calls FFmpeg brings these names
// in with KIT_FFMPEG_USE_TABLE; as they name objects, a call such as av_frame_free(&frame) goes
// through the table and never to the function the header declares.
namespace kit_ffmpeg {
#define KIT_FFMPEG_POINTER(library, name) inline decltype(&::name) name = nullptr;
KIT_FFMPEG_FUNCTIONS(KIT_FFMPEG_POINTER)
#undef KIT_FFMPEG_POINTER
}  // namespace kit_ffmpeg

#define KIT_FFMPEG_USING(library, name) using kit_ffmpeg::name;
#define KIT_FFMPEG_USE_TABLE KIT_FFMPEG_FUNCTIONS(KIT_FFMPEG_USING)

// Loads the libraries and fills the table on the first call; true when every function was
// found. A failure is logged once and stays for the run (every movie open then fails).
bool KitFfmpegLoad();
// Unloads the libraries after a successful load and empties the table; the next movie open
// loads them again. Call only when nothing made by FFmpeg is left.
void KitFfmpegUnload();
