// Kit movie graphs: loading, playing to the end on the kit clock, pictures and sound.
#include <cmath>
#include <set>

#include <fstream>

#include <signal.h>
#include <sys/stat.h>

#include "kit/kit_sound_local.h"
#include "media_fixture.h"
#include "support/image_fixture.h"
#include "support/mapped_libraries.h"

namespace {

// Adds a picture fingerprint to the started 320x120 media kit; every test below first makes its
// mp4 with make-media in the fixture's temporary folder.
class KitMovieTest : public KitMediaTest {
protected:
    // Draws the movie over the whole back buffer and sums a coarse grid of its pixels, which
    // differs from picture to picture of the fixture.
    uint64_t DrawAndFingerprint(KitHandle movie)
    {
        EXPECT_EQ(DrawGraphStretched(0, 0, kWidth, kHeight, movie, 0), 0);
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        // A failed read returns 0, so two failed reads compare equal; tests that expect a picture
        // to stay the same would then pass without seeing a picture.
        if (!KitAutomationReadBackBuffer(rgba, w, h)) return 0;
        uint64_t sum = 0;
        // Samples every 7th row and every 5th column; a 320x120 buffer gives 18 rows by 64
        // columns, or 1152 pixels.
        for (int y = 0; y < h; y += 7)
            for (int x = 0; x < w; x += 5) {
                // Pixels are 4 bytes each in RGBA order, laid out row after row.
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                // Weights red, green and blue by 1, 7 and 13 and ignores alpha; multiplying by 31
                // each step makes the sum depend on where each colour falls.
                sum = sum * 31 + p[0] + 7 * p[1] + 13 * p[2];
            }
        return sum;
    }
};

}  // namespace

TEST_F(KitMovieTest, WithoutAWorkingMovieDecoderMovieOpensFailAndTheRestRuns)
{
    ASSERT_TRUE(MakeMedia("mp4", "clip.mp4", "0.4"));
    // A program that is not there, and one that exits as a program whose libraries are missing.
    {
        std::ofstream script("no-libraries.sh");
        script << "#!/bin/sh\nexit 127\n";
    }
    ASSERT_EQ(chmod("no-libraries.sh", 0755), 0);
    // The destructor clears the decoder setting with nullptr on every way out of the test,
    // including a failed ASSERT inside the loop.
    struct Restore {
        ~Restore() { KitAutomationSetMovieDecoder(nullptr); }
    } restore;
    // One decoder path does not exist, and the other is a script that exits with status 127, as a
    // shell does for a program it cannot run. Each open must return -1 and leave no decoder
    // process.
    for (const char* decoder : {"./no-such-decoder", "./no-libraries.sh"}) {
        SCOPED_TRACE(decoder);
        KitAutomationSetMovieDecoder(decoder);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(LoadImageToGraph("clip.mp4", 0), -1);
        EXPECT_EQ(LoadImageToGraph("clip.mp4", 0), -1);
        const std::string err = ::testing::internal::GetCapturedStderr();
        const size_t first = err.find("movies cannot be played");
        EXPECT_NE(first, std::string::npos) << err;
        // The second search starts past the first match, so the warning must appear only once
        // across both failed opens.
        EXPECT_EQ(err.find("movies cannot be played", first + 1), std::string::npos) << err;   // once
        EXPECT_TRUE(KitAutomationMovieDecoderPids().empty());
    }

    // Once the movie opens have failed, still images must load, draw and release as usual.
    ASSERT_TRUE(WriteSolidPng("red.png", 8, 8, 255, 0, 0));
    KitHandle image = LoadImageToGraph("red.png", 0);
    ASSERT_GT(image, 0);
    EXPECT_EQ(DrawGraphStretched(0, 0, kWidth, kHeight, image, 0), 0);
    EXPECT_EQ(ReleaseHandle(image), 0);
}

TEST_F(KitMovieTest, EachOpenMovieHasADecoderProcessThatEndsWithIt)
{
    ASSERT_TRUE(MakeMedia("mp4", "clip.mp4", "0.4"));
    // Two rounds check that the set of decoder pids empties fully and that opening movies again
    // works after that.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        KitHandle first = LoadImageToGraph("clip.mp4", 0);
        KitHandle second = LoadImageToGraph("clip.mp4", 0);
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        const std::vector<int> decoders = KitAutomationMovieDecoderPids();
        ASSERT_EQ(decoders.size(), 2u);
        EXPECT_EQ(ReleaseHandle(first), 0);
        // Releasing one movie ends only its own decoder; the other movie still draws.
        EXPECT_EQ(KitAutomationMovieDecoderPids().size(), 1u);
        int w = 0, h = 0;
        EXPECT_EQ(QueryGraphSize(second, &w, &h), 0);
        EXPECT_GT(w, 0);
        EXPECT_EQ(DrawGraphStretched(0, 0, kWidth, kHeight, second, 0), 0);
        EXPECT_EQ(ReleaseHandle(second), 0);
        EXPECT_TRUE(KitAutomationMovieDecoderPids().empty());
        // Signal 0 only checks that the pid exists, so a non-zero result means the decoder process
        // is gone.
        for (int pid : decoders) EXPECT_NE(kill(pid, 0), 0) << "the decoder " << pid << " is still there";
        // The decoder's libraries never come into this process.
        EXPECT_FALSE(LibraryMapped("libavformat"));
    }
}

TEST_F(KitMovieTest, AMovieWhoseDecoderDiesEndsWhereItIsAndTheRestRuns)
{
    ASSERT_TRUE(MakeMedia("mp4", "clip.mp4", "1"));
    KitHandle movie = LoadImageToGraph("clip.mp4", 0);
    ASSERT_GT(movie, 0);
    // PLAY_LOOP keeps the 1 s clip playing, so when the state turns 0 within the 400 ms, the
    // killed decoder caused it and not the clip's end.
    ASSERT_EQ(PlayGraphMovie(movie, PLAY_LOOP, 0), 0);
    KitAutomationAdvanceClock(200);
    const uint64_t shown = DrawAndFingerprint(movie);
    ASSERT_EQ(KitAutomationMovieDecoderPids().size(), 1u);
    ASSERT_EQ(kill(KitAutomationMovieDecoderPids()[0], SIGKILL), 0);
    KitAutomationAdvanceClock(200);
    ::testing::internal::CaptureStderr();
    // The kit notices the dead decoder on this query after the clock step, so stderr is captured
    // around it.
    EXPECT_EQ(QueryGraphMovieState(movie), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("the decoder stopped"), std::string::npos);
    EXPECT_TRUE(KitAutomationMovieDecoderPids().empty());
    EXPECT_EQ(DrawAndFingerprint(movie), shown);   // the last picture stays
    // Playing again cannot revive a movie whose decoder has died; its state stays 0.
    EXPECT_EQ(PlayGraphMovie(movie, 1, 0), 0);
    EXPECT_EQ(QueryGraphMovieState(movie), 0);
    EXPECT_EQ(ReleaseHandle(movie), 0);

    // The next movie has a decoder of its own.
    movie = LoadImageToGraph("clip.mp4", 0);
    ASSERT_GT(movie, 0);
    EXPECT_EQ(PlayGraphMovie(movie, 1, 0), 0);
    EXPECT_EQ(QueryGraphMovieState(movie), 1);
    EXPECT_EQ(ReleaseHandle(movie), 0);
}

TEST_F(KitMovieTest, AMovieGraphPlaysToItsEndWithChangingPictures)
{
    ASSERT_TRUE(MakeMedia("mp4", "clip.mp4", "1"));
    KitHandle movie = LoadImageToGraph("clip.mp4", 0);
    ASSERT_GT(movie, 0);
    int w = 0, h = 0;
    EXPECT_EQ(QueryGraphSize(movie, &w, &h), 0);
    // The clip's own size, which differs from the 320x120 back buffer it is stretched over.
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    EXPECT_EQ(QueryGraphMovieState(movie), 0);   // not started yet

    EXPECT_EQ(PlayGraphMovie(movie, 1, 0), 0);
    EXPECT_EQ(QueryGraphMovieState(movie), 1);   // at once
    std::set<uint64_t> pictures;
    int endedAt = -1;
    // Polls every 10 ms and records the first step at which the state reads 0. The 1 s clip must
    // end within one extra 100 ms of its length.
    for (int t = 0; t <= 1500; t += 10) {
        if (QueryGraphMovieState(movie) == 0) {
            endedAt = t;
            break;
        }
        pictures.insert(DrawAndFingerprint(movie));
        KitAutomationAdvanceClock(10);
    }
    EXPECT_GE(endedAt, 1000);
    EXPECT_LE(endedAt, 1100);
    // A 1 s clip at 25 pictures a second holds 25 pictures; at least 20 distinct fingerprints must
    // show up across the polls.
    EXPECT_GE(pictures.size(), 20u);   // 25 pictures a second
    // The last picture stays drawable after the end.
    EXPECT_EQ(DrawGraphStretched(0, 0, kWidth, kHeight, movie, 0), 0);
    EXPECT_EQ(ReleaseHandle(movie), 0);
    // A released handle is dead, so its state query gives -1.
    EXPECT_EQ(QueryGraphMovieState(movie), -1);
}

TEST_F(KitMovieTest, MissingOrBrokenMoviesGiveMinusOne)
{
    EXPECT_EQ(LoadImageToGraph("tester.mp4", 0), -1);
    // 2000 copies of one byte, which is no movie container at all.
    WriteBytes("broken.mp4", std::vector<unsigned char>(2000, 0x42));
    EXPECT_EQ(LoadImageToGraph("broken.mp4", 0), -1);
    ASSERT_TRUE(MakeMedia("mp4", "clip.mp4", "0.5"));
    std::vector<unsigned char> cut = ReadBytes("clip.mp4");
    // Keeps the first third of a valid 0.5 s clip.
    cut.resize(cut.size() / 3);
    WriteBytes("cut.mp4", cut);
    KitHandle partial = LoadImageToGraph("cut.mp4", 0);
    // A cut file either fails to open or plays what it has and ends.
    if (partial > 0) {
        PlayGraphMovie(partial, 1, 0);
        // Advances 50 ms at a time until the movie stops or 2 s have passed, so a cut file that
        // never ends fails the next check instead of looping forever.
        for (int t = 0; t < 2000 && QueryGraphMovieState(partial) == 1; t += 50) KitAutomationAdvanceClock(50);
        EXPECT_EQ(QueryGraphMovieState(partial), 0);
    }
    // 0, -1 and a number the kit never handed out.
    for (KitHandle bad : {0, -1, 4242}) {
        EXPECT_EQ(PlayGraphMovie(bad, 1, 0), -1);
        EXPECT_EQ(QueryGraphMovieState(bad), -1);
        EXPECT_EQ(SetGraphMovieVolume(100, bad), -1);
    }
}

TEST_F(KitMovieTest, TheMoviesSoundGoesThroughTheMixerAtItsVolume)
{
    ASSERT_TRUE(MakeMedia("mp4", "clip.mp4", "1"));
    KitHandle movie = LoadImageToGraph("clip.mp4", 0);
    ASSERT_GT(movie, 0);
    // The largest absolute sample value in the captured mix.
    auto peak = [](const std::vector<float>& pcm) {
        float p = 0;
        for (float s : pcm) p = std::max(p, std::fabs(s));
        return p;
    };
    // Capture starts before play, so the first 400 ms of the movie's sound is measured at full
    // volume.
    MixerCaptureStart();
    PlayGraphMovie(movie, 1, 0);
    for (int t = 0; t < 400; t += 20) {
        QueryGraphMovieState(movie);
        KitAutomationAdvanceClock(20);
    }
    const float full = peak(MixerCaptureTake());
    EXPECT_GT(full, 0.2f);

    // 51 of 255 is 0.2, so the peak must fall to 0.2 of the full peak, within 0.05 of it.
    SetGraphMovieVolume(51, movie);
    for (int t = 0; t < 300; t += 20) {
        QueryGraphMovieState(movie);
        KitAutomationAdvanceClock(20);
    }
    EXPECT_NEAR(peak(MixerCaptureTake()), full * 0.2f, full * 0.05f);
}

TEST_F(KitMovieTest, PlayTypeLoopStartsOverAndAnEndedMoviePlaysAgain)
{
    ASSERT_TRUE(MakeMedia("mp4", "clip.mp4", "0.4"));
    KitHandle movie = LoadImageToGraph("clip.mp4", 0);
    ASSERT_GT(movie, 0);
    PlayGraphMovie(movie, PLAY_LOOP, 0);
    // 1.2 s covers three turns of the 0.4 s clip; the state must read 1 at every 20 ms step.
    for (int t = 0; t < 1200; t += 20) {
        ASSERT_EQ(QueryGraphMovieState(movie), 1) << t;
        DrawGraphStretched(0, 0, kWidth, kHeight, movie, 0);
        KitAutomationAdvanceClock(20);
    }
    ASSERT_EQ(ReleaseHandle(movie), 0);

    movie = LoadImageToGraph("clip.mp4", 0);
    PlayGraphMovie(movie, 1, 0);
    // 600 ms is past the clip's 400 ms end, so the state is 0; playing again restarts it, and
    // another 600 ms ends it again.
    KitAutomationAdvanceClock(600);
    EXPECT_EQ(QueryGraphMovieState(movie), 0);
    PlayGraphMovie(movie, 1, 0);
    EXPECT_EQ(QueryGraphMovieState(movie), 1);
    KitAutomationAdvanceClock(600);
    EXPECT_EQ(QueryGraphMovieState(movie), 0);
}

TEST_F(KitMovieTest, PicturesChangeOnlyAsTheKitClockReachesThem)
{
    ASSERT_TRUE(MakeMedia("mp4", "clip.mp4", "0.5"));
    KitHandle movie = LoadImageToGraph("clip.mp4", 0);
    ASSERT_GT(movie, 0);
    const uint64_t beforePlay = DrawAndFingerprint(movie);   // the first picture is shown at once
    PlayGraphMovie(movie, 1, 0);
    const uint64_t first = DrawAndFingerprint(movie);
    EXPECT_EQ(first, beforePlay);
    EXPECT_EQ(DrawAndFingerprint(movie), first);   // no time passed
    // At 25 pictures a second each picture lasts 40 ms, so 39 ms still shows the first picture and
    // the 40th ms brings the second.
    KitAutomationAdvanceClock(39);                 // 25 pictures a second: the second is due at 40 ms
    EXPECT_EQ(DrawAndFingerprint(movie), first);
    KitAutomationAdvanceClock(1);
    const uint64_t second = DrawAndFingerprint(movie);
    EXPECT_NE(second, first);
    // 200 ms is five pictures' worth.
    KitAutomationAdvanceClock(200);                // a jump skips pictures without slowing the clock
    EXPECT_NE(DrawAndFingerprint(movie), second);
}
