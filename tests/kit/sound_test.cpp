// Kit sound: decoding, the mixer's loops and resume, and sound state under the virtual clock.
#include <chrono>
#include <cmath>
#include <memory>

#include <SDL.h>

#include "kit/kit_sound_local.h"
#include "media_fixture.h"

namespace {

// Every frame a decoder gives, straight through from the start (stereo floats).
std::vector<float> DecodeAll(const std::string& path, SoundDecoder** keep = nullptr)
{
    auto bytes = std::make_shared<std::vector<unsigned char>>();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    unsigned char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    std::fclose(f);
    std::unique_ptr<SoundDecoder> decoder = OpenSoundDecoder(bytes);
    if (!decoder) return {};
    std::vector<float> out;
    float chunk[2 * 1000];
    int got;
    while ((got = decoder->Read(chunk, 1000)) > 0) out.insert(out.end(), chunk, chunk + 2 * got);
    if (keep) *keep = decoder.release();
    return out;
}

// Frames [from, to) of stereo samples.
std::vector<float> Frames(const std::vector<float>& pcm, size_t from, size_t to)
{
    return std::vector<float>(pcm.begin() + 2 * from, pcm.begin() + 2 * to);
}

void Append(std::vector<float>& to, const std::vector<float>& more) { to.insert(to.end(), more.begin(), more.end()); }

// Index of the first differing sample, or -1 when both are equal.
long FirstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

class KitSoundTest : public KitMediaTest {
protected:
    // A voice over the file whose decoder is read as if the sound ran at rate Hz.
    static bool OpenVoiceAtRate(const std::string& file, int rate, SoundVoice& voice)
    {
        voice.decoder = OpenSoundDecoder(std::make_shared<std::vector<unsigned char>>(ReadBytes(file)));
        if (!voice.decoder) return false;
        voice.decoder->rate = rate;
        return true;
    }
};

}  // namespace

TEST_F(KitSoundTest, DecodersGiveTheExactLengthAndStereo)
{
    struct Case {
        const char* kind;
        const char* file;
        const char* args;
        size_t frames;
        int rate;
    } cases[] = {
        {"ogg", "a.ogg", "1 440", 44100, 44100},
        {"ogg", "b.ogg", "0.25 300 1000 5000", 11025, 44100},
        {"mp3", "c.mp3", "0.5 440", 22050, 44100},
        {"mp3", "d.mp3", "0.7 660", 30870, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(MakeMedia(c.kind, c.file, c.args));
        SoundDecoder* raw = nullptr;
        std::vector<float> pcm = DecodeAll(c.file, &raw);
        std::unique_ptr<SoundDecoder> decoder(raw);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->rate, c.rate);
        EXPECT_EQ(decoder->totalFrames, static_cast<int64_t>(c.frames));
        EXPECT_EQ(pcm.size(), 2 * c.frames);
        // The tone is not silence, and the right channel is the quieter copy of the left.
        double left = 0, right = 0;
        for (size_t i = 0; i < pcm.size(); i += 2) {
            left += pcm[i] * pcm[i];
            right += pcm[i + 1] * pcm[i + 1];
        }
        EXPECT_GT(std::sqrt(left / c.frames), 0.1);
        EXPECT_NEAR(std::sqrt(right / left), 0.8, 0.05);
    }
}

TEST_F(KitSoundTest, LoopCommentsAreReadAndCheckedAgainstTheLength)
{
    struct Case {
        const char* args;
        int64_t start, length;
    } cases[] = {
        {"0.5 440", -1, -1},               // no comments
        {"0.5 440 1000 5000", 1000, 5000},
        {"0.5 440 1000 90000", 1000, 21050},   // cut at the end of the sound
        {"0.5 440 30000 100", -1, -1},      // starts after the end: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ASSERT_TRUE(MakeMedia("ogg", "loop.ogg", c.args));
        SoundDecoder* raw = nullptr;
        DecodeAll("loop.ogg", &raw);
        std::unique_ptr<SoundDecoder> decoder(raw);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->loopStart, c.start);
        EXPECT_EQ(decoder->loopLength, c.length);
    }
}

TEST_F(KitSoundTest, FormatIsRecognisedByContentAndBadFilesGiveMinusOne)
{
    ASSERT_TRUE(MakeMedia("mp3", "real.mp3", "0.2 440"));
    ASSERT_TRUE(MakeMedia("ogg", "real.ogg", "0.2 440"));
    // Swapped endings: the content decides.
    ASSERT_EQ(std::rename("real.mp3", "swapped.ogg"), 0);
    ASSERT_EQ(std::rename("real.ogg", "swapped.mp3"), 0);
    EXPECT_GT(LoadSoundFile("swapped.ogg", 3, -1), 0);
    EXPECT_GT(LoadSoundFile("swapped.mp3", 3, -1), 0);

    // Paths are code page 932: "./se/サプレッション.mp3" as the game names it.
    ASSERT_EQ(system("mkdir -p se && cp swapped.mp3 'se/サプレッション.mp3'"), 0);
    EXPECT_GT(LoadSoundFile("./se/\x83\x54\x83\x76\x83\x8c\x83\x62\x83\x56\x83\x87\x83\x93.mp3", 3, -1), 0);

    WriteBytes("empty.mp3", {});
    WriteBytes("text.ogg", std::vector<unsigned char>(500, 'x'));
    std::vector<unsigned char> cut = ReadBytes("swapped.mp3");   // an Ogg cut after its headers
    cut.resize(60);
    WriteBytes("cut.ogg", cut);
    for (const char* bad : {"missing.ogg", "empty.mp3", "text.ogg", "cut.ogg"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(LoadSoundFile(bad, 3, -1), -1);
    }
}

TEST_F(KitSoundTest, LoopRepeatsTheLoopRegionSampleForSample)
{
    // 0.5 s; the loop runs from frame 5000 for 8000 frames.
    ASSERT_TRUE(MakeMedia("ogg", "loop.ogg", "0.5 440 5000 8000"));
    const std::vector<float> straight = DecodeAll("loop.ogg");
    ASSERT_EQ(straight.size(), 2u * 22050);

    KitHandle h = LoadSoundFile("loop.ogg", 3, -1);
    ASSERT_GT(h, 0);
    MixerCaptureStart();
    ASSERT_EQ(PlaySoundHandle(h, PLAY_LOOP, 1), 0);
    KitAutomationAdvanceClock(1000);   // 44100 frames: the intro and a little over four loops
    const std::vector<float> mixed = MixerCaptureTake();
    ASSERT_EQ(mixed.size(), 2u * 44100);

    std::vector<float> expected = Frames(straight, 0, 13000);
    while (expected.size() < mixed.size()) Append(expected, Frames(straight, 5000, 13000));
    expected.resize(mixed.size());
    EXPECT_EQ(FirstDifference(mixed, expected), -1);
    EXPECT_EQ(IsSoundPlaying(h), 1);
}

TEST_F(KitSoundTest, LoopWithoutCommentsRepeatsTheWholeSoundAndPlayOnceDoesNot)
{
    ASSERT_TRUE(MakeMedia("mp3", "tone.mp3", "0.2 440"));
    const std::vector<float> straight = DecodeAll("tone.mp3");
    ASSERT_EQ(straight.size(), 2u * 8820);
    KitHandle h = LoadSoundFile("tone.mp3", 3, -1);
    ASSERT_GT(h, 0);

    MixerCaptureStart();
    PlaySoundHandle(h, PLAY_LOOP, 1);
    KitAutomationAdvanceClock(500);   // 22050 frames: two and a half turns
    std::vector<float> expected = straight;
    Append(expected, straight);
    Append(expected, Frames(straight, 0, 4410));
    EXPECT_EQ(FirstDifference(MixerCaptureTake(), expected), -1);

    PlaySoundHandle(h, PLAY_BACKGROUND, 1);
    KitAutomationAdvanceClock(300);   // once, then silence
    expected = straight;
    expected.resize(2u * 13230, 0.0f);
    EXPECT_EQ(FirstDifference(MixerCaptureTake(), expected), -1);
    EXPECT_EQ(IsSoundPlaying(h), 0);
}

TEST_F(KitSoundTest, StopThenPlayFromStartZeroResumesAtTheSameSample)
{
    ASSERT_TRUE(MakeMedia("ogg", "tone.ogg", "1 440"));
    const std::vector<float> straight = DecodeAll("tone.ogg");
    KitHandle h = LoadSoundFile("tone.ogg", 3, -1);
    ASSERT_GT(h, 0);

    MixerCaptureStart();
    PlaySoundHandle(h, PLAY_BACKGROUND, 1);
    KitAutomationAdvanceClock(300);
    EXPECT_EQ(StopSoundHandle(h), 0);
    EXPECT_EQ(IsSoundPlaying(h), 0);
    KitAutomationAdvanceClock(100);
    PlaySoundHandle(h, PLAY_BACKGROUND, 0);
    KitAutomationAdvanceClock(200);
    std::vector<float> expected = Frames(straight, 0, 13230);
    expected.resize(expected.size() + 2 * 4410, 0.0f);
    Append(expected, Frames(straight, 13230, 13230 + 8820));
    EXPECT_EQ(FirstDifference(MixerCaptureTake(), expected), -1);

    // From the start again, and playing a playing sound starts it over too.
    PlaySoundHandle(h, PLAY_BACKGROUND, 1);
    KitAutomationAdvanceClock(100);
    PlaySoundHandle(h, PLAY_BACKGROUND, 0);
    KitAutomationAdvanceClock(100);
    expected = Frames(straight, 0, 4410);
    Append(expected, Frames(straight, 0, 4410));
    EXPECT_EQ(FirstDifference(MixerCaptureTake(), expected), -1);
}

TEST_F(KitSoundTest, IsSoundPlayingTurnsZeroExactlyWhenTheLengthHasElapsed)
{
    ASSERT_TRUE(MakeMedia("ogg", "half.ogg", "0.5 440"));
    ASSERT_TRUE(MakeMedia("mp3", "half.mp3", "0.5 440"));
    for (const char* file : {"half.ogg", "half.mp3"}) {
        SCOPED_TRACE(file);
        KitHandle h = LoadSoundFile(file, 3, -1);
        ASSERT_GT(h, 0);
        EXPECT_EQ(IsSoundPlaying(h), 0);
        PlaySoundHandle(h, PLAY_BACKGROUND, 1);
        EXPECT_EQ(IsSoundPlaying(h), 1);   // at once, before any time passes
        KitAutomationAdvanceClock(499);
        EXPECT_EQ(IsSoundPlaying(h), 1);
        KitAutomationAdvanceClock(1);
        EXPECT_EQ(IsSoundPlaying(h), 0);
        // After its end a resume starts it over.
        PlaySoundHandle(h, PLAY_BACKGROUND, 0);
        KitAutomationAdvanceClock(499);
        EXPECT_EQ(IsSoundPlaying(h), 1);
        ReleaseHandle(h);
    }
}

TEST_F(KitSoundTest, VolumeIsClampedAndScalesTheOutput)
{
    ASSERT_TRUE(MakeMedia("ogg", "tone.ogg", "0.1 440"));
    const std::vector<float> straight = DecodeAll("tone.ogg");
    KitHandle h = LoadSoundFile("tone.ogg", 3, -1);
    ASSERT_GT(h, 0);
    struct Case {
        int volume;
        float gain;
    } cases[] = {{255, 1.0f}, {600, 1.0f}, {51, 0.2f}, {0, 0.0f}, {-40, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(SetSoundVolume(c.volume, h), 0);
        MixerCaptureStart();
        PlaySoundHandle(h, PLAY_BACKGROUND, 1);
        KitAutomationAdvanceClock(100);
        const std::vector<float> mixed = MixerCaptureTake();
        ASSERT_EQ(mixed.size(), straight.size());
        for (size_t i = 0; i < mixed.size(); i += 97) EXPECT_NEAR(mixed[i], straight[i] * c.gain, 1e-6f);
    }
}

TEST_F(KitSoundTest, SoundsMixAndStaleOrInvalidHandlesAreRefused)
{
    ASSERT_TRUE(MakeMedia("ogg", "a.ogg", "0.2 440"));
    ASSERT_TRUE(MakeMedia("mp3", "b.mp3", "0.2 660"));
    const std::vector<float> a = DecodeAll("a.ogg");
    const std::vector<float> b = DecodeAll("b.mp3");
    KitHandle ha = LoadSoundFile("a.ogg", 3, -1);
    KitHandle hb = LoadSoundFile("b.mp3", 3, -1);
    ASSERT_GT(ha, 0);
    ASSERT_GT(hb, 0);
    MixerCaptureStart();
    PlaySoundHandle(ha, PLAY_BACKGROUND, 1);
    PlaySoundHandle(hb, PLAY_BACKGROUND, 1);
    KitAutomationAdvanceClock(100);
    const std::vector<float> mixed = MixerCaptureTake();
    ASSERT_EQ(mixed.size(), 2u * 4410);
    for (size_t i = 0; i < mixed.size(); i += 31) EXPECT_FLOAT_EQ(mixed[i], a[i] + b[i]);

    // Released while playing: it is silent at once and its handle is dead.
    EXPECT_EQ(ReleaseHandle(ha), 0);
    KitAutomationAdvanceClock(50);
    const std::vector<float> after = MixerCaptureTake();
    for (size_t i = 0; i < after.size(); i += 31) EXPECT_FLOAT_EQ(after[i], b[2 * 4410 + i]);
    for (KitHandle bad : {ha, 0, -1, -2, 99999}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(PlaySoundHandle(bad, PLAY_BACKGROUND, 1), -1);
        EXPECT_EQ(StopSoundHandle(bad), -1);
        EXPECT_EQ(IsSoundPlaying(bad), -1);
        EXPECT_EQ(SetSoundVolume(100, bad), -1);
        EXPECT_EQ(IsSoundLooping(bad), -1);
        EXPECT_EQ(GetSoundPosition(bad), -1);
        EXPECT_EQ(SetSoundPosition(0, bad), -1);
        EXPECT_EQ(GetSoundLength(bad), -1);
    }
    // A handle of another kind is not a sound.
    KitHandle image = MakeDrawableGraph(4, 4, 1);
    EXPECT_EQ(IsSoundPlaying(image), -1);
}

TEST_F(KitSoundTest, SoundsAtAnotherRateAreResampledToTheirLength)
{
    // The voice reads the decoder as if it ran at 88200 Hz: every second source frame makes
    // one mixer frame, and the sound lasts half as many mixer frames.
    ASSERT_TRUE(MakeMedia("ogg", "tone.ogg", "0.5 440"));
    SoundVoice voice;
    ASSERT_TRUE(OpenVoiceAtRate("tone.ogg", 88200, voice));   // twice as fast: half the mixer frames
    voice.playing = true;
    std::vector<float> out(2 * 20000, 0.0f);
    const int produced = SoundVoiceMix(voice, out.data(), 20000);
    EXPECT_EQ(produced, 11025);
    EXPECT_FALSE(voice.playing);
    // Every second source frame lands on an output frame unchanged.
    const std::vector<float> straight = DecodeAll("tone.ogg");
    for (int i = 0; i < produced; i += 101) EXPECT_FLOAT_EQ(out[2 * i], straight[4 * i]);
}

TEST_F(KitSoundTest, AfterEndLibraryEverySoundCallIsHarmless)
{
    ASSERT_TRUE(MakeMedia("ogg", "a.ogg", "0.2 440"));
    KitHandle h = LoadSoundFile("a.ogg", 3, -1);
    ASSERT_GT(h, 0);
    PlaySoundHandle(h, PLAY_LOOP, 1);
    EndLibrary();
    EXPECT_EQ(LoadSoundFile("a.ogg", 3, -1), -1);
    EXPECT_EQ(PlaySoundHandle(h, PLAY_BACKGROUND, 1), -1);
    EXPECT_EQ(IsSoundPlaying(h), -1);
    EXPECT_EQ(SetSoundCreateMode(2), -1);
}

TEST_F(KitSoundTest, WithoutTheAutomationTheDevicePlaysSoundsInRealTime)
{
    KitAutomationUninstall();
    ASSERT_TRUE(MakeMedia("ogg", "short.ogg", "0.2 440"));
    KitHandle h = LoadSoundFile("short.ogg", 3, -1);
    ASSERT_GT(h, 0);
    const auto start = std::chrono::steady_clock::now();
    PlaySoundHandle(h, PLAY_BACKGROUND, 1);
    while (IsSoundPlaying(h) == 1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
        SDL_Delay(5);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(IsSoundPlaying(h), 0);
    EXPECT_GE(took.count(), 150);
}

TEST_F(KitSoundTest, PositionIsReadAndSetInMillisecondsAndASoundPlaysOnFromIt)
{
    ASSERT_TRUE(MakeMedia("ogg", "tone.ogg", "1 440"));
    const std::vector<float> straight = DecodeAll("tone.ogg");
    KitHandle h = LoadSoundFile("tone.ogg", 3, -1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(GetSoundLength(h), 1000);
    EXPECT_EQ(GetSoundPosition(h), 0);

    PlaySoundHandle(h, PLAY_BACKGROUND, 1);
    KitAutomationAdvanceClock(300);
    EXPECT_EQ(GetSoundPosition(h), 300);
    EXPECT_EQ(IsSoundLooping(h), 0);
    StopSoundHandle(h);

    // Moved while stopped: the next play that resumes starts there, sample for sample.
    ASSERT_EQ(SetSoundPosition(600, h), 0);
    EXPECT_EQ(GetSoundPosition(h), 600);
    MixerCaptureStart();
    PlaySoundHandle(h, PLAY_BACKGROUND, 0);
    KitAutomationAdvanceClock(200);
    EXPECT_EQ(FirstDifference(MixerCaptureTake(), Frames(straight, 26460, 35280)), -1);
    // Moved while playing: it goes on from there.
    ASSERT_EQ(SetSoundPosition(100, h), 0);
    KitAutomationAdvanceClock(100);
    EXPECT_EQ(FirstDifference(MixerCaptureTake(), Frames(straight, 4410, 8820)), -1);
    KitAutomationAdvanceClock(900);
    EXPECT_EQ(IsSoundPlaying(h), 0);
    EXPECT_EQ(GetSoundPosition(h), 1000) << "an ended sound stands at its end";

    // An ended sound moved back plays on from there instead of from the start; places outside
    // the sound are clamped to it.
    ASSERT_EQ(SetSoundPosition(900, h), 0);
    PlaySoundHandle(h, PLAY_BACKGROUND, 0);
    KitAutomationAdvanceClock(99);
    EXPECT_EQ(IsSoundPlaying(h), 1);
    KitAutomationAdvanceClock(1);
    EXPECT_EQ(IsSoundPlaying(h), 0);
    for (int outside : {-50, 5000}) {
        ASSERT_EQ(SetSoundPosition(outside, h), 0);
        EXPECT_EQ(GetSoundPosition(h), outside < 0 ? 0 : 1000);
    }

    PlaySoundHandle(h, PLAY_LOOP, 0);
    EXPECT_EQ(IsSoundLooping(h), 1);
    KitAutomationAdvanceClock(1250);
    EXPECT_EQ(GetSoundPosition(h), 250) << "a looped sound stands where its turn is";
    StopSoundHandle(h);
    EXPECT_EQ(IsSoundLooping(h), 0) << "only a playing sound loops";
}

TEST_F(KitSoundTest, AResampledVoiceStandsAtTheFrameItPlaysAcrossTheLoopsJump)
{
    // Read as if it ran at 22050 Hz: every source frame makes two mixer frames, and the voice
    // has read up to a window ahead. The loop runs from frame 5000 for 8000 frames.
    ASSERT_TRUE(MakeMedia("ogg", "loop.ogg", "0.5 440 5000 8000"));
    SoundVoice voice;
    ASSERT_TRUE(OpenVoiceAtRate("loop.ogg", 22050, voice));
    voice.looping = true;
    voice.playing = true;
    auto played = [](int64_t count) { return count < 13000 ? count : 5000 + (count - 5000) % 8000; };
    std::vector<float> out(2 * 250);
    for (int64_t mixed = 250; mixed <= 60000; mixed += 250) {
        SoundVoiceMix(voice, out.data(), 250);
        ASSERT_EQ(SoundVoiceFrame(voice), played(mixed / 2)) << "after " << mixed << " mixer frames";
    }
    ASSERT_TRUE(SoundVoiceSeek(voice, 12500));
    EXPECT_EQ(SoundVoiceFrame(voice), 12500);
    for (int k = 0; k < 8; k++) SoundVoiceMix(voice, out.data(), 250);
    EXPECT_EQ(SoundVoiceFrame(voice), 5500) << "past the loop's end by 500 frames";
}
