// Kit sound decoders: Ogg Vorbis (vorbisfile) and MP3 (libmpg123), both reading encoded
// bytes kept in memory, so a sound is decoded while it plays.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include "kit/kit_sound_local.h"

namespace {

// A read position over the shared encoded bytes.
struct MemoryReader {
    EncodedBytes bytes;
    size_t offset = 0;

    size_t Read(void* dst, size_t want)
    {
        // Seek never sets offset past the end and Read moves it by at most left, so this cannot
        // wrap. At the end Read returns 0, which both libraries take as the end of the data.
        const size_t left = bytes->size() - offset;
        const size_t n = std::min(want, left);
        if (n > 0) std::memcpy(dst, bytes->data() + offset, n);
        offset += n;
        return n;
    }
    // Returns the new offset, or -1 when it would leave the data.
    int64_t Seek(int64_t where, int whence)
    {
        int64_t base = 0;
        if (whence == SEEK_CUR) base = static_cast<int64_t>(offset);
        else if (whence == SEEK_END) base = static_cast<int64_t>(bytes->size());
        else if (whence != SEEK_SET) return -1;
        const int64_t target = base + where;
        // Stopping exactly at the end is allowed. A target before the start or past the end fails
        // and leaves offset unchanged.
        if (target < 0 || target > static_cast<int64_t>(bytes->size())) return -1;
        offset = static_cast<size_t>(target);
        return target;
    }
};

// ---- Ogg Vorbis -----------------------------------------------------------------------------

size_t OggRead(void* ptr, size_t size, size_t count, void* source)
{
    if (size == 0) return 0;
    // vorbisfile counts in items of size bytes, so the byte count is turned back into whole items.
    return static_cast<MemoryReader*>(source)->Read(ptr, size * count) / size;
}

int OggSeek(void* source, ogg_int64_t offset, int whence)
{
    // vorbisfile wants 0 or -1 here, not the new offset.
    return static_cast<MemoryReader*>(source)->Seek(offset, whence) < 0 ? -1 : 0;
}

long OggTell(void* source)
{
    return static_cast<long>(static_cast<MemoryReader*>(source)->offset);
}

// A loop-point comment value: digits only, as a count of samples; -1 when absent or bad.
int64_t LoopComment(vorbis_comment* comments, const char* key)
{
    const size_t keyLength = std::strlen(key);
    for (int i = 0; comments && i < comments->comments; ++i) {
        const char* entry = comments->user_comments[i];
        // An entry must be longer than the key, so "LOOPSTART=" with nothing after it is skipped.
        // The key is matched without regard to case.
        if (comments->comment_lengths[i] <= static_cast<int>(keyLength) ||
            strncasecmp(entry, key, keyLength) != 0)
            continue;
        const char* value = entry + keyLength;
        char* end = nullptr;
        const long long n = std::strtoll(value, &end, 10);
        // The first matching entry decides; a later entry with the same key is never read.
        // "LOOPSTART=44100" gives 44100, while "LOOPSTART=12ab" or an empty number gives -1.
        if (end == value || *end != '\0' || n < 0) return -1;
        return n;
    }
    return -1;
}

struct OggDecoder final : SoundDecoder {
    MemoryReader reader;
    OggVorbis_File file{};
    bool open = false;

    ~OggDecoder() override
    {
        if (open) ov_clear(&file);
    }

    int Read(float* out, int frames) override
    {
        int done = 0;
        while (done < frames) {
            float** pcm = nullptr;
            int section = 0;
            // pcm comes back with one array per channel, each holding got samples. section names
            // the chained link those samples came from.
            const long got = ov_read_float(&file, &pcm, frames - done, &section);
            if (got == OV_HOLE) continue;   // a gap in the data: skip it, as players do
            // 0 is the end and other negative values are errors. Both stop the loop and return the
            // frames gathered so far.
            if (got <= 0) break;
            const vorbis_info* info = ov_info(&file, section);
            // The channel count is read for each section because chained links may differ.
            // Channels past the second are dropped, and mono is copied to both sides.
            const int ch = info ? info->channels : 1;
            for (long i = 0; i < got; ++i) {
                const float left = pcm[0][i];
                const float right = ch > 1 ? pcm[1][i] : left;
                out[2 * (done + i)] = left;
                out[2 * (done + i) + 1] = right;
            }
            done += static_cast<int>(got);
        }
        return done;
    }

    bool Seek(int64_t frame) override
    {
        return ov_pcm_seek(&file, frame) == 0;
    }
};

// ---- MP3 ------------------------------------------------------------------------------------

mpg123_ssize_t Mp3Read(void* source, void* dst, size_t bytes)
{
    return static_cast<mpg123_ssize_t>(static_cast<MemoryReader*>(source)->Read(dst, bytes));
}

// mpg123 expects the resulting offset or a negative value, and MemoryReader::Seek already returns
// exactly that.
off_t Mp3Seek(void* source, off_t offset, int whence)
{
    return static_cast<off_t>(static_cast<MemoryReader*>(source)->Seek(offset, whence));
}

void InitMpg123Once()
{
    static std::once_flag once;
    // call_once runs mpg123_init a single time per process, even when decoders are opened from
    // several threads.
    std::call_once(once, [] { mpg123_init(); });
}

struct Mp3Decoder final : SoundDecoder {
    MemoryReader reader;
    mpg123_handle* handle = nullptr;

    ~Mp3Decoder() override
    {
        if (handle) {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    }

    int Read(float* out, int frames) override
    {
        int done = 0;
        std::vector<float> mono;
        while (done < frames) {
            size_t got = 0;
            int result;
            // Stereo output is decoded straight into out. got counts bytes, so 8 bytes make one
            // frame.
            if (channels == 2) {
                result = mpg123_read(handle, reinterpret_cast<unsigned char*>(out + 2 * done),
                                     static_cast<size_t>(frames - done) * 2 * sizeof(float), &got);
                done += static_cast<int>(got / (2 * sizeof(float)));
            } else {
                // Mono is decoded into a scratch buffer and then written to both channels: 100
                // frames wanted means room for 400 bytes.
                mono.resize(static_cast<size_t>(frames - done));
                result = mpg123_read(handle, reinterpret_cast<unsigned char*>(mono.data()),
                                     mono.size() * sizeof(float), &got);
                const int n = static_cast<int>(got / sizeof(float));
                for (int i = 0; i < n; ++i) out[2 * (done + i)] = out[2 * (done + i) + 1] = mono[i];
                done += n;
            }
            // Only 32-bit float was allowed at open, so a new-format notice changes nothing and
            // reading goes on.
            if (result == MPG123_NEW_FORMAT) continue;   // the format stays fixed to float
            if (result != MPG123_OK) break;
            // MPG123_OK with no bytes means there is nothing left to give.
            if (got == 0) break;
        }
        return done;
    }

    bool Seek(int64_t frame) override
    {
        // mpg123 seeks in samples per channel here, the same unit as frame.
        return mpg123_seek(handle, static_cast<off_t>(frame), SEEK_SET) >= 0;
    }
};

bool LooksLikeMp3(const std::vector<unsigned char>& b)
{
    if (b.size() >= 3 && b[0] == 'I' && b[1] == 'D' && b[2] == '3') return true;
    // An MPEG audio frame header: eleven sync bits, a valid layer and bit-rate index.
    return b.size() >= 4 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && (b[1] & 0x06) != 0 &&
           (b[2] & 0xF0) != 0xF0;
}

}  // namespace

std::unique_ptr<SoundDecoder> OpenOggDecoder(const EncodedBytes& bytes)
{
    auto decoder = std::make_unique<OggDecoder>();
    decoder->reader.bytes = bytes;
    // There is no close callback because the reader owns the bytes through its shared pointer. The
    // tell callback lets vorbisfile seek and find the length.
    const ov_callbacks callbacks{OggRead, OggSeek, nullptr, OggTell};
    // On failure open stays false, so the destructor does not call ov_clear on a file that never
    // opened.
    if (ov_open_callbacks(&decoder->reader, &decoder->file, nullptr, 0, callbacks) != 0) return nullptr;
    decoder->open = true;
    const vorbis_info* info = ov_info(&decoder->file, -1);
    const ogg_int64_t total = ov_pcm_total(&decoder->file, -1);
    if (!info || info->rate <= 0 || info->channels <= 0 || total <= 0) return nullptr;
    decoder->rate = static_cast<int>(info->rate);
    // Capped at 2 because Read never hands out more than two channels.
    decoder->channels = std::min(info->channels, 2);
    decoder->totalFrames = total;

    vorbis_comment* comments = ov_comment(&decoder->file, -1);
    const int64_t start = LoopComment(comments, "LOOPSTART=");
    const int64_t length = LoopComment(comments, "LOOPLENGTH=");
    // Loop points outside the sound are ignored; a loop running past the end is cut there.
    if (start >= 0 && start < total) {
        decoder->loopStart = start;
        // With total 100000 and LOOPSTART=20000, LOOPLENGTH=90000 gives a loop of 80000 frames. A
        // missing or zero LOOPLENGTH also loops to the end (80000). A start of 100000 or more
        // leaves both fields at -1.
        decoder->loopLength = (length > 0) ? std::min<int64_t>(length, total - start) : total - start;
    }
    return decoder;
}

std::unique_ptr<SoundDecoder> OpenMp3Decoder(const EncodedBytes& bytes)
{
    InitMpg123Once();
    auto decoder = std::make_unique<Mp3Decoder>();
    decoder->reader.bytes = bytes;
    int error = 0;
    decoder->handle = mpg123_new(nullptr, &error);
    mpg123_handle* h = decoder->handle;
    if (!h) return nullptr;
    // QUIET keeps libmpg123 from printing messages. GAPLESS trims encoder delay and padding, so
    // the length and seek positions match the audible samples.
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // All formats are cleared, then float is allowed at every supported rate in mono or stereo.
    // The output is therefore always float at the stream's own rate.
    mpg123_format_none(h);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    // The reader callbacks must be installed before opening. The cleanup callback is null because
    // the reader is a member of the decoder.
    if (mpg123_replace_reader_handle(h, Mp3Read, Mp3Seek, nullptr) != MPG123_OK) return nullptr;
    if (mpg123_open_handle(h, &decoder->reader) != MPG123_OK) return nullptr;

    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        encoding != MPG123_ENC_FLOAT_32 || (channels != 1 && channels != 2))
        return nullptr;
    // A full scan gives the exact length (the bytes are in memory, so it is quick).
    if (mpg123_scan(h) != MPG123_OK) return nullptr;
    // The length counts samples per channel, which is one frame each.
    const off_t length = mpg123_length(h);
    if (length <= 0) return nullptr;
    decoder->rate = static_cast<int>(rate);
    decoder->channels = channels;
    decoder->totalFrames = length;
    return decoder;
}

std::unique_ptr<SoundDecoder> OpenSoundDecoder(const EncodedBytes& bytes)
{
    // At least four bytes are needed for the "OggS" test, and a null pointer is refused too.
    if (!bytes || bytes->size() < 4) return nullptr;
    const std::vector<unsigned char>& b = *bytes;
    if (std::memcmp(b.data(), "OggS", 4) == 0) return OpenOggDecoder(bytes);
    if (LooksLikeMp3(b)) return OpenMp3Decoder(bytes);
    return nullptr;
}
