// Kit sound operations: sound handles over the mixer's voices. A sound keeps its encoded
// bytes and is decoded while it plays; each handle plays one instance at a time.
#include <algorithm>
#include <cstdint>

#include "kit/kit.h"
#include "kit/kit_internal.h"
#include "kit/kit_sound_local.h"

namespace {

int soundCreateMode = 2;

void DestroySound(void* object)
{
    auto* voice = static_cast<SoundVoice*>(object);
    MixerRemoveSound(voice);
    delete voice;
}

SoundVoice* FindSound(KitHandle sound)
{
    if (KitEnded()) return nullptr;
    return static_cast<SoundVoice*>(KitHandleGet(sound, KitHandleKind::Sound));
}

// Source frames at a rate as whole milliseconds.
int Milliseconds(int64_t frames, int rate)
{
    return static_cast<int>(std::min<int64_t>(frames * 1000 / rate, INT32_MAX));
}

}  // namespace

int SetSoundCreateMode(int mode)
{
    if (KitEnded()) return -1;
    // Every mode keeps the encoded bytes in memory and decodes while playing.
    soundCreateMode = mode;
    return 0;
}

KitHandle LoadSoundFile(const char* path, int /*bufferCount*/, int /*unionHandle*/)
{
    if (KitEnded() || !path) return -1;
    auto bytes = std::make_shared<std::vector<unsigned char>>();
    if (!KitReadWholeFile(path, *bytes)) return -1;
    EncodedBytes shared = bytes;
    std::unique_ptr<SoundDecoder> decoder = OpenSoundDecoder(shared);
    if (!decoder) return -1;
    auto* voice = new SoundVoice;
    voice->bytes = shared;
    voice->decoder = std::move(decoder);
    const KitHandle handle = KitHandleCreate(KitHandleKind::Sound, voice, DestroySound);
    if (handle <= 0) {
        delete voice;
        return -1;
    }
    MixerAddSound(voice);
    return handle;
}

int PlaySoundHandle(KitHandle sound, int playType, int fromStart)
{
    SoundVoice* voice = FindSound(sound);
    if (!voice) return -1;
    MixerPump();
    MixerGuard guard;
    // Playing a playing sound again starts it over; a sound that reached its end starts over
    // even when asked to resume.
    if (fromStart != 0 || voice->playing || voice->ended) SoundVoiceRestart(*voice);
    voice->looping = (playType == PLAY_LOOP);
    voice->playing = true;
    return 0;
}

int StopSoundHandle(KitHandle sound)
{
    SoundVoice* voice = FindSound(sound);
    if (!voice) return -1;
    MixerPump();
    MixerGuard guard;
    voice->playing = false;
    return 0;
}

int IsSoundPlaying(KitHandle sound)
{
    SoundVoice* voice = FindSound(sound);
    if (!voice) return -1;
    MixerPump();
    MixerGuard guard;
    return voice->playing ? 1 : 0;
}

int IsSoundLooping(KitHandle sound)
{
    SoundVoice* voice = FindSound(sound);
    if (!voice) return -1;
    MixerPump();
    MixerGuard guard;
    return voice->playing && voice->looping ? 1 : 0;
}

int GetSoundPosition(KitHandle sound)
{
    SoundVoice* voice = FindSound(sound);
    if (!voice || !voice->decoder) return -1;
    MixerPump();
    MixerGuard guard;
    return Milliseconds(SoundVoiceFrame(*voice), voice->decoder->rate);
}

int SetSoundPosition(int milliseconds, KitHandle sound)
{
    SoundVoice* voice = FindSound(sound);
    if (!voice || !voice->decoder) return -1;
    MixerPump();
    MixerGuard guard;
    return SoundVoiceSeek(*voice, static_cast<int64_t>(milliseconds) * voice->decoder->rate / 1000) ? 0 : -1;
}

int GetSoundLength(KitHandle sound)
{
    SoundVoice* voice = FindSound(sound);
    if (!voice || !voice->decoder) return -1;
    return Milliseconds(voice->decoder->totalFrames, voice->decoder->rate);
}

int SetSoundVolume(int volume, KitHandle sound)
{
    SoundVoice* voice = FindSound(sound);
    if (!voice) return -1;
    MixerGuard guard;
    voice->gain = static_cast<float>(std::clamp(volume, 0, 255)) / 255.0f;
    return 0;
}
