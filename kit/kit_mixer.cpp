// Kit mixer: sums every playing voice into one 44100 Hz stereo float stream for the SDL audio
// device. Under the test automation the device only gets silence and the mixer is pulled by
// the virtual clock instead, so sound positions follow virtual time exactly.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include <SDL.h>

#include "kit/kit_internal.h"
#include "kit/kit_sound_local.h"

namespace {

constexpr int kChunkFrames = 512;    // frames decoded per step
constexpr int kWindowFrames = 1024;  // source frames a resampling voice keeps decoded

struct MixerState {
    std::recursive_mutex lock;
    std::vector<SoundVoice*> sounds;
    std::vector<StreamVoice*> streams;
    SDL_AudioDeviceID device = 0;
    bool started = false;
    // Set from the game thread: the virtual clock drives the mixer, the device plays silence.
    std::atomic<bool> virtualClock{false};
    int64_t virtualMs = 0;        // virtual time the mixer has followed
    int64_t virtualFrames = 0;    // frames rendered for it
    bool capturing = false;
    std::vector<float> captured;
    std::chrono::steady_clock::time_point lastPump{};
    bool pumpStarted = false;
};

MixerState& Mixer()
{
    static MixerState state;
    return state;
}

void AddScaled(float* out, const float* in, int frames, float gain)
{
    for (int i = 0; i < 2 * frames; ++i) out[i] += in[i] * gain;
}

// Hands out source frames with the loop applied: a looping voice jumps from the loop's end to
// its start (the whole sound when it has no loop points). Short only at the end of a sound
// that does not loop.
int ReadSource(SoundVoice& v, float* out, int frames)
{
    SoundDecoder& d = *v.decoder;
    const bool points = v.looping && d.loopStart >= 0;
    const int64_t begin = points ? d.loopStart : 0;
    const int64_t end = points ? d.loopStart + d.loopLength : d.totalFrames;
    int done = 0;
    int emptyReads = 0;
    while (done < frames) {
        if (v.position >= end) {
            if (!v.looping || !d.Seek(begin)) break;
            v.jumpAt = v.framesRead;
            v.jumpFrom = end;
            v.position = begin;
            continue;
        }
        const int want = static_cast<int>(std::min<int64_t>(frames - done, end - v.position));
        const int got = d.Read(out + 2 * done, want);
        if (got <= 0) {
            // The data ended before its stated length: treat that as the end.
            if (!v.looping || ++emptyReads > 2) {
                v.position = d.totalFrames;
                v.looping = false;
                break;
            }
            v.position = end;
            continue;
        }
        emptyReads = 0;
        v.position += got;
        v.framesRead += got;
        done += got;
    }
    return done;
}

int MixDirect(SoundVoice& v, float* out, int frames)
{
    float buffer[2 * kChunkFrames];
    int done = 0;
    while (done < frames) {
        const int want = std::min(kChunkFrames, frames - done);
        const int got = ReadSource(v, buffer, want);
        AddScaled(out + 2 * done, buffer, got, v.gain);
        done += got;
        if (got < want) break;
    }
    // Ends with its last frame, not one render later, so the end matches the sound's length.
    if (!v.looping && v.position >= v.decoder->totalFrames) {
        v.playing = false;
        v.ended = true;
    }
    return done;
}

// Keeps at least two frames from the read position in the window while the source lasts.
void RefillWindow(SoundVoice& v)
{
    v.window.resize(2 * kWindowFrames);
    const int keep = std::max(0, v.windowFrames - v.windowIndex);
    int skip = std::max(0, v.windowIndex - v.windowFrames);
    if (keep > 0)
        std::memmove(v.window.data(), v.window.data() + 2 * v.windowIndex, sizeof(float) * 2 * keep);
    v.windowFrames = keep;
    v.windowIndex = 0;
    while (skip > 0 && !v.sourceDone) {
        const int n = ReadSource(v, v.window.data() + 2 * keep, std::min(skip, kWindowFrames - keep));
        if (n == 0) v.sourceDone = true;
        skip -= n;
    }
    if (v.sourceDone) return;
    const int room = kWindowFrames - keep;
    const int n = ReadSource(v, v.window.data() + 2 * keep, room);
    if (n < room) v.sourceDone = true;
    v.windowFrames += n;
}

// Linear interpolation from the decoder's rate to the mixer's.
int MixResampled(SoundVoice& v, float* out, int frames)
{
    const uint64_t step = (static_cast<uint64_t>(v.decoder->rate) << 32) / kMixerRate;
    int done = 0;
    for (; done < frames; ++done) {
        if (v.windowIndex + 1 >= v.windowFrames && !v.sourceDone) RefillWindow(v);
        if (v.windowIndex >= v.windowFrames) break;
        const float* a = v.window.data() + 2 * v.windowIndex;
        const float* b = (v.windowIndex + 1 < v.windowFrames) ? a + 2 : a;
        const float t = static_cast<float>(v.fraction) * (1.0f / 4294967296.0f);
        out[2 * done] += (a[0] + (b[0] - a[0]) * t) * v.gain;
        out[2 * done + 1] += (a[1] + (b[1] - a[1]) * t) * v.gain;
        const uint64_t next = v.fraction + step;
        v.windowIndex += static_cast<int>(next >> 32);
        v.fraction = static_cast<uint32_t>(next);
    }
    if (v.sourceDone && v.windowIndex >= v.windowFrames) {
        v.playing = false;
        v.ended = true;
    }
    return done;
}

int MixStream(StreamVoice& s, float* out, int frames)
{
    const size_t available = s.queue.size() / 2 - s.readFrame;
    const int n = static_cast<int>(std::min<size_t>(available, static_cast<size_t>(frames)));
    AddScaled(out, s.queue.data() + 2 * s.readFrame, n, s.gain);
    s.readFrame += n;
    s.framesPlayed += n;
    // Drop what was played once it is worth the copy.
    if (s.readFrame >= static_cast<size_t>(kMixerRate)) {
        s.queue.erase(s.queue.begin(), s.queue.begin() + 2 * static_cast<ptrdiff_t>(s.readFrame));
        s.readFrame = 0;
    }
    return n;
}

void DeviceCallback(void*, Uint8* stream, int bytes)
{
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = bytes / static_cast<int>(sizeof(float) * kMixerChannels);
    if (Mixer().virtualClock.load()) {
        std::memset(stream, 0, static_cast<size_t>(bytes));
        return;
    }
    MixerRender(out, frames);
    for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Renders frames for time that passed without the device; the output is discarded (or kept
// for a test that captures it).
void RenderUnheard(int64_t frames)
{
    MixerState& m = Mixer();
    float buffer[2 * kChunkFrames];
    while (frames > 0) {
        const int n = static_cast<int>(std::min<int64_t>(frames, kChunkFrames));
        MixerRender(buffer, n);
        if (m.capturing) m.captured.insert(m.captured.end(), buffer, buffer + 2 * n);
        frames -= n;
    }
}

void OnClockAdvance(int ms)
{
    if (ms <= 0 || !KitAutomationVirtualTime()) return;
    MixerState& m = Mixer();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    m.virtualClock = true;
    m.virtualMs += ms;
    const int64_t target = m.virtualMs * kMixerRate / 1000;
    RenderUnheard(target - m.virtualFrames);
    m.virtualFrames = target;
}

// The voice reads on from source frame `frame`, with nothing read ahead.
void ReadFrom(SoundVoice& v, int64_t frame)
{
    v.position = frame;
    v.windowFrames = 0;
    v.windowIndex = 0;
    v.fraction = 0;
    v.sourceDone = false;
    v.ended = false;
    v.jumpAt = -1;
}

}  // namespace

void MixerLock() { Mixer().lock.lock(); }
void MixerUnlock() { Mixer().lock.unlock(); }

void MixerAddSound(SoundVoice* voice)
{
    MixerGuard guard;
    auto& list = Mixer().sounds;
    if (std::find(list.begin(), list.end(), voice) == list.end()) list.push_back(voice);
}

void MixerRemoveSound(SoundVoice* voice)
{
    MixerGuard guard;
    auto& list = Mixer().sounds;
    list.erase(std::remove(list.begin(), list.end(), voice), list.end());
}

void MixerAddStream(StreamVoice* voice)
{
    MixerGuard guard;
    auto& list = Mixer().streams;
    if (std::find(list.begin(), list.end(), voice) == list.end()) list.push_back(voice);
}

void MixerRemoveStream(StreamVoice* voice)
{
    MixerGuard guard;
    auto& list = Mixer().streams;
    list.erase(std::remove(list.begin(), list.end(), voice), list.end());
}

void SoundVoiceRestart(SoundVoice& v)
{
    if (v.decoder) v.decoder->Seek(0);
    ReadFrom(v, 0);
}

int64_t SoundVoiceFrame(const SoundVoice& v)
{
    if (!v.decoder) return 0;
    int64_t frame = v.position;
    if (v.decoder->rate != kMixerRate) {
        const int64_t ahead = std::max(0, v.windowFrames - v.windowIndex);
        const int64_t sinceJump = v.framesRead - v.jumpAt;
        // The read position still lies before the loop's last jump: counted back from its end.
        frame = v.jumpAt >= 0 && ahead > sinceJump ? v.jumpFrom - (ahead - sinceJump) : v.position - ahead;
    }
    return std::clamp<int64_t>(frame, 0, v.decoder->totalFrames);
}

bool SoundVoiceSeek(SoundVoice& v, int64_t frame)
{
    if (!v.decoder) return false;
    frame = std::clamp<int64_t>(frame, 0, v.decoder->totalFrames);
    // At the very end there is nothing to decode: the next read ends the sound or loops it.
    if (frame < v.decoder->totalFrames && !v.decoder->Seek(frame)) return false;
    ReadFrom(v, frame);
    return true;
}

int SoundVoiceMix(SoundVoice& v, float* out, int frames)
{
    if (!v.playing || !v.decoder) return 0;
    return v.decoder->rate == kMixerRate ? MixDirect(v, out, frames) : MixResampled(v, out, frames);
}

void MixerRender(float* out, int frames)
{
    MixerState& m = Mixer();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    for (SoundVoice* v : m.sounds) SoundVoiceMix(*v, out, frames);
    for (StreamVoice* s : m.streams)
        if (s->playing) MixStream(*s, out, frames);
}

void MixerPump()
{
    MixerState& m = Mixer();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    m.virtualClock = KitAutomationVirtualTime();
    if (m.virtualClock || m.device != 0 || !m.started) return;
    const auto now = std::chrono::steady_clock::now();
    if (!m.pumpStarted) {
        m.pumpStarted = true;
        m.lastPump = now;
        return;
    }
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m.lastPump).count();
    if (ms <= 0) return;
    m.lastPump += std::chrono::milliseconds(ms);
    // A long pause (the game was stopped in a debugger) is not made up all at once.
    RenderUnheard(std::min<int64_t>(ms, 1000) * kMixerRate / 1000);
}

void MixerCaptureStart()
{
    MixerGuard guard;
    Mixer().capturing = true;
    Mixer().captured.clear();
}

std::vector<float> MixerCaptureTake()
{
    MixerGuard guard;
    std::vector<float> out;
    out.swap(Mixer().captured);
    return out;
}

int KitSoundStart()
{
    MixerState& m = Mixer();
    if (m.started) return 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        m.started = true;
        m.virtualClock = KitAutomationVirtualTime();
        m.virtualMs = 0;
        m.virtualFrames = 0;
        m.pumpStarted = false;
    }
    KitSetClockAdvanceListener(OnClockAdvance);
    // Without an audio device the kit still runs: the mixer then follows the wall clock.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{};
    want.freq = kMixerRate;
    want.format = AUDIO_F32SYS;
    want.channels = kMixerChannels;
    want.samples = 1024;
    want.callback = DeviceCallback;
    SDL_AudioSpec have{};
    m.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m.device != 0) SDL_PauseAudioDevice(m.device, 0);
    return 0;
}

void KitSoundEnd()
{
    MixerState& m = Mixer();
    if (!m.started) return;
    KitSetClockAdvanceListener(nullptr);
    if (m.device != 0) {
        SDL_CloseAudioDevice(m.device);
        m.device = 0;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    for (SoundVoice* v : m.sounds) v->playing = false;
    for (StreamVoice* s : m.streams) s->playing = false;
    m.sounds.clear();
    m.streams.clear();
    m.started = false;
    m.capturing = false;
    m.captured.clear();
}
