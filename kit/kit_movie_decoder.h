// Kit movies are decoded in a process of their own, the movie decoder (kit/movie_decoder/): the
// game never maps FFmpeg and the dozens of libraries it brings in, so neither their memory nor a
// crash in them on a broken file stays with the game. This header is what the two sides share.
//
// The game starts the decoder with the movie's bytes in a memory file on descriptor
// kDecoderMovieFd and its end of a stream socket on kDecoderChannelFd. Each request is a
// DecoderRequest; each answer a DecoderAnswer followed by audioFrames frames of interleaved
// stereo float sound at the rate the Open request named. The answer to Open carries, as an
// SCM_RIGHTS descriptor, a memory file of width * height RGBA pixels: the picture on show, which
// the decoder writes only while it answers Open, Convert, or Advance with convert set.
#pragma once

#include <sys/socket.h>

#include <cstdint>

constexpr int kDecoderChannelFd = 3;
constexpr int kDecoderMovieFd = 4;
// Larger frames are refused: their picture alone would take over 256 MiB.
constexpr int64_t kDecoderMaxPixels = 8192 * 8192;

enum class DecoderOp : uint32_t {
    Open,      // opens the movie, shows its first picture (converted) and stands at its start
    Advance,   // decodes sound to elapsedMs plus the lead and pictures up to elapsedMs
    Rewind,    // back to the start of the movie
    Convert,   // only writes the picture on show into the picture file, if it is not there yet
};

struct DecoderRequest {
    DecoderOp op;
    int32_t mixerRate;   // Open: the sound's output rate
    int64_t elapsedMs;   // Advance: the play's time
    uint32_t convert;    // Advance: the picture on show is then written into the picture file
};

struct DecoderAnswer {
    uint32_t ok;               // 0: the movie cannot be opened (Open only)
    int32_t width, height;     // the picture's size
    uint32_t pictureChanged;   // the picture file holds a picture it did not hold before
    uint32_t pictureWaiting;   // a picture is on show that the picture file does not hold yet
    uint32_t videoEnded;       // no more pictures follow the one on show
    uint32_t demuxEnded;       // the file is read to its end (so is the sound)
    int64_t lastVideoEndMs;    // where the last picture shown so far ends
    int64_t audioFrames;       // sound frames following this answer
};

// Sound is decoded this far ahead of the play's time.
constexpr int64_t kDecoderAudioLeadMs = 300;

// A socket message of one run of bytes with room for one passed descriptor, for sendmsg and
// recvmsg on the channel. It points into itself, so it is not copied.
struct DecoderMessage {
    iovec part;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};

    DecoderMessage(void* data, size_t size) : part{data, size}
    {
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
    DecoderMessage(const DecoderMessage&) = delete;
    DecoderMessage& operator=(const DecoderMessage&) = delete;
};
