// The extra rooms (the music room and the CG gallery) entered through the scene from a play
// screen in a 1280 x 720 window. No menu of the game sets scenes 7 and 9, so a test sets the
// scene (with returnScene) as an entry would, before the frame loop's dispatch.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/settings/settings.h"
#include "kit/kit_handles.h"
#include "support/image_fixture.h"
#include "support/script_fixture.h"

// Design units in the 1280 x 720 window, as the screens scale them.
inline int Px(int design)
{
    return static_cast<int>(design * (1280 / 1920.0));
}

// The image drawn with its top left corner at window pixel (x, y) ("" for none).
inline std::string ImageAt(const FrameRecord& frame, int x, int y)
{
    for (const KitDrawCall& call : frame.draws)
        if (call.op == "DrawGraphStretched" && call.x1 == x && call.y1 == y) return call.path;
    return "";
}

class ExtraRoomTest : public PlayScreenTest {
protected:
    // Every room picture, each a small solid PNG; the draw log tells them apart by path.
    static void WriteRoomImages()
    {
        const char* names[] = {"MusicPlay", "MusicStop", "MusicReplay", "GiftExit", "Gift1", "Gift2", "MusicBar"};
        for (const char* name : names)
            for (const char* state : {"_off", "_on", "_over"})
                ASSERT_TRUE(WriteSolidPng(std::string("./05/") + name + state + ".png", 8, 8, 90, 120, 200));
        ASSERT_TRUE(WriteSolidPng("./05/MusicBack.jpg", 16, 9, 20, 20, 60));
        ASSERT_TRUE(WriteSolidPng("./05/CGBack.jpg", 16, 9, 60, 20, 20));
        ASSERT_TRUE(WriteSolidPng("./05/CG_Gray.png", 16, 9, 128, 128, 128));
    }

    // A 1280 x 720 window whose play screen runs label lines for long enough.
    void StartPlayScreen()
    {
        StartGame("3", "1");
        ASSERT_EQ(windowWidth, 1280);
        ASSERT_EQ(windowHeight, 720);
        WriteRoomImages();
        // A message first, so that the window's buttons are shown and open their screens.
        std::vector<std::string> lines(3000, "@@label,a");
        lines[0] = "@@message,text";
        LoadScript(lines);
    }

    // The entry: the scene to come back to first, then the room's scene.
    static void Enter(int roomScene)
    {
        returnScene = SCENE_PLAY;
        scene = roomScene;
    }

    // One way of leaving a room, written as the input of the polls of one visit (local poll 0
    // enters the room from the play screen; the room's frames read polls 1, 2, ...).
    using VisitInput = std::function<void(int visit, int localPoll, KitInjectedInput& input)>;
    static constexpr int kVisitPolls = 12;

    // Enters the room visits times, kVisitPolls apart, starting after a few play frames, and
    // returns the live kit handle count seen on the play screen before the first visit and
    // after each one. The scene must be the play screen again before each entry.
    std::vector<int> VisitRepeatedly(int roomScene, int visits, const VisitInput& input)
    {
        constexpr int kFirstVisit = 6;
        std::vector<int> liveCounts;
        RunFrames(kFirstVisit + visits * kVisitPolls + 1, [&](int poll, KitInjectedInput& in) {
            if (poll < kFirstVisit) return;
            int visit = (poll - kFirstVisit) / kVisitPolls, local = (poll - kFirstVisit) % kVisitPolls;
            if (local == 0) {
                EXPECT_EQ(scene, SCENE_PLAY) << "before visit " << visit;
                liveCounts.push_back(KitHandleLiveCount());
                if (visit == visits) return;
                Enter(roomScene);
            }
            input(visit, local, in);
        });
        return liveCounts;
    }
};
