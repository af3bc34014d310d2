// Kit media benchmarks: how fast sounds decode (seconds of audio per second) and what a full
// three-line message costs to draw, with the glyph cache warm and cold.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "kit/kit_sound_local.h"

namespace {

// make-media lives in the tools folder next to this program's folder.
std::string ToolPath()
{
    // The link target is not NUL-terminated, so only the n bytes that readlink returned are used.
    // If the link cannot be read, the path "./bench" is used instead, which gives
    // "./../tools/make-media".
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./bench");
    // The file name is cut off at the last '/'. For a program at /b/bench/kit_media the result is
    // /b/bench/../tools/make-media.
    path = path.substr(0, path.find_last_of('/'));
    return path + "/../tools/make-media";
}

EncodedBytes MakeSound(const char* kind, const char* seconds)
{
    // The tool writes to a fixed file under /tmp, and its output is discarded, so only its exit
    // status counts. The bytes are then read whole into a shared buffer. The result is nullptr
    // when the tool exits nonzero or the file cannot be read.
    const std::string file = std::string("/tmp/kit_media_bench.") + kind;
    const std::string command = ToolPath() + " " + kind + " " + file + " " + seconds + " 440 > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return nullptr;
    auto bytes = std::make_shared<std::vector<unsigned char>>();
    if (!KitReadWholeFile(file.c_str(), *bytes)) return nullptr;
    std::remove(file.c_str());
    return bytes;
}

void DecodeThroughput(benchmark::State& state, const char* kind)
{
    const EncodedBytes bytes = MakeSound(kind, "10");
    if (!bytes) {
        state.SkipWithError("make-media failed");
        return;
    }
    // The buffer holds 4096 frames of two floats each, which matches the 4096 frames asked of
    // every Read.
    std::vector<float> buffer(2 * 4096);
    int64_t frames = 0;
    for (auto _ : state) {
        // A fresh decoder each iteration decodes the whole sound from its start. frames keeps
        // adding up over all iterations.
        std::unique_ptr<SoundDecoder> decoder = OpenSoundDecoder(bytes);
        int got;
        while ((got = decoder->Read(buffer.data(), 4096)) > 0) frames += got;
        benchmark::DoNotOptimize(buffer.data());
    }
    // kIsRate divides by the measured time, so frames over kMixerRate (seconds of audio) becomes
    // audio seconds per second. For example, 10 s of audio decoded in 50 ms gives 200.
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(static_cast<double>(frames) / kMixerRate, benchmark::Counter::kIsRate);
}

void BM_DecodeOgg(benchmark::State& state) { DecodeThroughput(state, "ogg"); }
void BM_DecodeMp3(benchmark::State& state) { DecodeThroughput(state, "mp3"); }
BENCHMARK(BM_DecodeOgg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMillisecond);

// Three full message lines of 26 full-width characters, as the message window draws them.
const char* const kMessage[3] = {
    "\x82\xb1\x82\xea\x82\xcd\x83\x65\x83\x4c\x83\x58\x83\x67\x95\x5c\x8e\xa6\x83\x65\x83\x58\x83\x67\x82\xc5"
    "\x82\xb7\x81\x42\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab\x82\xad\x82\xaf\x82\xb1\x82\xb3",
    "\x82\x50\x82\x51\x82\x52\x82\x53\x82\x54\x82\x55\x82\x56\x82\x57\x82\x58\x82\x4f\x82\x50\x82\x51\x82\x52"
    "\x82\x53\x82\x54\x82\x55\x82\x56\x82\x57\x82\x58\x82\x4f\x82\x50\x82\x51\x82\x52\x82\x53\x82\x54\x82\x55",
    "\x97\xf8\x8a\xbf\x8e\x9a\x82\xcc\x8d\x73\x82\xc5\x82\xb7\x81\x42\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6"
    "\x8f\xcd\x82\xf0\x95\x60\x89\xe6\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\x8f\x49\x82\xed\x82\xe8",
};

bool StartKit()
{
    // started is static, so both message benchmarks share one start. A failed StartLibrary leaves
    // it false, and the next call tries again. setenv with overwrite 0 keeps any driver already
    // set in the environment.
    static bool started = false;
    if (started) return true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    KitAutomationInstall();
    SetScreenMode(1920, 1080, 32, 60);
    ChangeWindowMode(1);
    started = StartLibrary() == 0;
    return started;
}

// The three lines are drawn at x 309 and y 870, 971 and 1072, each scaled 1.5 both ways. The
// automation's draw log is cleared after every message.
void DrawMessage(KitHandle font)
{
    // 1920 x 1080 window: the message scale is 1920 / 1280.
    for (int i = 0; i < 3; ++i)
        DrawScaledStringWithFont(309, 870 + 101 * i, 1.5, 1.5, kMessage[i], 0xFFFFFF, font, 0, 0);
    KitAutomationClearDrawLog();
}

void BM_DrawMessageCached(benchmark::State& state)
{
    if (!StartKit()) {
        state.SkipWithError("the kit did not start");
        return;
    }
    // The font is made once, so every timed draw after the warm-up call below finds its glyphs
    // already cached.
    KitHandle font = CreateFontToHandle("IPAGothic", 28, 5, FONT_TYPE_ANTIALIAS_EDGE, -1, -1, 0, -1);
    DrawMessage(font);   // fills the glyph cache
    for (auto _ : state) {
        DrawMessage(font);
        ClearDrawTarget();   // the renderer carries out the queued draws
    }
    ReleaseFontHandle(font);
}
BENCHMARK(BM_DrawMessageCached)->Unit(benchmark::kMicrosecond);

void BM_DrawMessageUncached(benchmark::State& state)
{
    if (!StartKit()) {
        state.SkipWithError("the kit did not start");
        return;
    }
    for (auto _ : state) {
        // A new font each iteration starts with no glyphs cached, so this timing also includes
        // creating and releasing the font.
        KitHandle font = CreateFontToHandle("IPAGothic", 28, 5, FONT_TYPE_ANTIALIAS_EDGE, -1, -1, 0, -1);
        DrawMessage(font);
        ClearDrawTarget();
        ReleaseFontHandle(font);
    }
}
BENCHMARK(BM_DrawMessageUncached)->Unit(benchmark::kMicrosecond);

}  // namespace

// BENCHMARK_MAIN supplies main. The kit starts only in the first message benchmark that runs, so
// the decode benchmarks run without it.
BENCHMARK_MAIN();
