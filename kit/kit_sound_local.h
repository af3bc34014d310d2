// Kit sound internals: the decoders, the mixer and its voices. Only kit/kit_sound*.cpp,
// kit/kit_mixer*.cpp and kit/kit_movie*.cpp (and the kit's own tests) include this header.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The mixer's output: 44100 Hz, two interleaved float channels. Sounds at this rate pass
// through unchanged; others are resampled.
constexpr int kMixerRate = 44100;
constexpr int kMixerChannels = 2;

using EncodedBytes = std::shared_ptr<const std::vector<unsigned char>>;

// ---- Decoders ---------------------------------------------------------------------------
// A decoder over encoded bytes held in memory; it always hands out interleaved stereo floats
// (a mono source is duplicated into both channels).
struct SoundDecoder {
    virtual ~SoundDecoder() = default;
    // Decodes up to frames frames into out (2 * frames floats). 0 at the end or on an error.
    virtual int Read(float* out, int frames) = 0;
    // Moves to the frame; the next Read starts there. False when it cannot.
    virtual bool Seek(int64_t frame) = 0;

    int rate = 0;
    int channels = 0;
    int64_t totalFrames = 0;     // length in frames at rate
    int64_t loopStart = -1;      // from the Ogg comments LOOPSTART= and LOOPLENGTH= (-1 none)
    int64_t loopLength = -1;
};

// Recognises the format by content ("OggS" for Ogg Vorbis, an ID3 tag or an MPEG audio frame
// for MP3). Null when the bytes are neither or do not decode.
std::unique_ptr<SoundDecoder> OpenSoundDecoder(const EncodedBytes& bytes);
std::unique_ptr<SoundDecoder> OpenOggDecoder(const EncodedBytes& bytes);
std::unique_ptr<SoundDecoder> OpenMp3Decoder(const EncodedBytes& bytes);

// ---- Voices -----------------------------------------------------------------------------
// One loaded sound: its encoded bytes and its one playing instance. All fields after the
// constructor are guarded by the mixer lock.
struct SoundVoice {
    EncodedBytes bytes;
    std::unique_ptr<SoundDecoder> decoder;
    int64_t position = 0;        // next source frame the decoder hands out
    bool playing = false;
    bool looping = false;
    bool ended = false;          // played to its end (not stopped)
    float gain = 1.0f;

    // Resampling state (used when the decoder's rate differs from the mixer's).
    std::vector<float> window;   // decoded source frames, stereo
    int windowFrames = 0;
    int windowIndex = 0;         // frame of window under the read position
    uint32_t fraction = 0;       // position between windowIndex and windowIndex + 1, in 2^-32
    bool sourceDone = false;
    // The frames read into the window so far, and where in that count the last loop jump came
    // and from which frame (the loop's end): the window may hold frames from before a jump.
    int64_t framesRead = 0;
    int64_t jumpAt = -1;
    int64_t jumpFrom = 0;
};

// A stream of mixer-rate stereo frames pushed by a producer (the movie's sound).
struct StreamVoice {
    std::vector<float> queue;    // interleaved stereo at kMixerRate
    size_t readFrame = 0;        // frames of queue already played
    bool playing = false;
    float gain = 1.0f;
    int64_t framesPlayed = 0;
};

// ---- Mixer ------------------------------------------------------------------------------
// The mixer lock guards every voice field and the voice lists.
void MixerLock();
void MixerUnlock();
struct MixerGuard {
    MixerGuard() { MixerLock(); }
    ~MixerGuard() { MixerUnlock(); }
    MixerGuard(const MixerGuard&) = delete;
    MixerGuard& operator=(const MixerGuard&) = delete;
};

// Adds and removes voices (take the lock themselves).
void MixerAddSound(SoundVoice* voice);
void MixerRemoveSound(SoundVoice* voice);
void MixerAddStream(StreamVoice* voice);
void MixerRemoveStream(StreamVoice* voice);

// Mixes frames frames of every playing voice into out (2 * frames floats, overwritten) and
// moves the voices on. Takes the lock.
void MixerRender(float* out, int frames);

// Sound voice steps, called with the lock held.
void SoundVoiceRestart(SoundVoice& voice);
// The source frame under the voice's read position (a resampling voice has read ahead).
int64_t SoundVoiceFrame(const SoundVoice& voice);
// Moves the read position to the source frame (clamped to the sound); a voice that had ended
// is no longer ended. False when the decoder cannot seek there, the voice unchanged.
bool SoundVoiceSeek(SoundVoice& voice, int64_t frame);
// Adds frames mixer-rate frames of the voice into out (scaled by its gain); clears playing at
// the end of a sound that does not loop. Returns the frames produced.
int SoundVoiceMix(SoundVoice& voice, float* out, int frames);

// Keeps the mixer moving when nothing else does: without an audio device and outside the
// automation, it renders the wall-clock time passed since the last call. Takes the lock.
void MixerPump();

// Tests: collects every frame the mixer renders (under the virtual clock) into a buffer.
void MixerCaptureStart();
std::vector<float> MixerCaptureTake();
