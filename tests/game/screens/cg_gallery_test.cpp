// The CG gallery: the page of twelve thumbnails over T_CG rows unlocked and locked, no input
// but Escape, and the handles over many visits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/core.h"
#include "kit/kit.h"
#include "room_fixture.h"
#include "support/game_fixture.h"

using CgGalleryTest = ExtraRoomTest;

TEST_F(CgGalleryTest, ShowsTwelveLockedThumbnailsWhateverTheFlagsAndLeavesOnEscape)
{
    StartPlayScreen();
    ASSERT_TRUE(ExecSqlForTest("INSERT INTO T_CG (cg_id, name, flg1, flg2) VALUES (1, 'hoshi', 1, 1);"
                               "INSERT INTO T_CG (cg_id, name, flg1) VALUES (2, 'hanabi', 0);"
                               "INSERT INTO T_CG (cg_id, name, flg1) VALUES (13, 'later', 1);"));
    Enter(SCENE_CG_GALLERY);
    RunFrames(20, [](int poll, KitInjectedInput& in) {
        in.mouseX = Px(300);   // in the first cell
        in.mouseY = Px(250);
        in.mouseButtons = poll == 3 || poll == 5 ? MOUSE_LEFT : 0;
        in.wheel = poll == 4 ? -1 : 0;
        in.keys[KEY_ESCAPE] = poll == 8;
    });
    // Polls 1-8 are read by the gallery's presented frames; clicks and the wheel change nothing.
    for (int poll = 1; poll <= 8; ++poll) {
        const FrameRecord& frame = frames.at(poll - 1);
        ASSERT_EQ(frame.scene, SCENE_CG_GALLERY) << poll;
        std::vector<KitDrawCall> images;
        for (const KitDrawCall& call : frame.draws)
            if (call.op == "DrawGraphStretched") images.push_back(call);
        ASSERT_EQ(images.size(), 13u) << poll;
        EXPECT_EQ(images[0].path, "./05/CGBack.jpg");
        EXPECT_EQ(images[0].x2, 1280);
        EXPECT_EQ(images[0].y2, 720);
        for (int i = 0; i < 12; ++i) {
            const KitDrawCall& cell = images[1 + i];
            EXPECT_EQ(cell.path, "./05/CG_Gray.png") << i;
            int left = 98 + 428 * (i % 4), top = 134 + 247 * (i / 4);
            EXPECT_EQ(cell.x1, Px(left)) << i;
            EXPECT_EQ(cell.y1, Px(top)) << i;
            EXPECT_EQ(cell.x2, Px(left + 390)) << i;
            EXPECT_EQ(cell.y2, Px(top + 219)) << i;
        }
    }
    // Escape went back to the scene kept on entry, and the program went on.
    EXPECT_EQ(frames.at(8).scene, SCENE_PLAY);
    EXPECT_EQ(frames.back().scene, SCENE_PLAY);
    EXPECT_EQ(frames.size(), 18u);   // 8 gallery frames, then the play screen until the close
}

TEST_F(CgGalleryTest, FiftyVisitsLeaveTheHandleCountFlat)
{
    StartPlayScreen();
    std::vector<int> live = VisitRepeatedly(SCENE_CG_GALLERY, 50, [](int, int local, KitInjectedInput& in) {
        in.keys[KEY_ESCAPE] = local == 3;
    });
    ASSERT_EQ(live.size(), 51u);
    for (size_t i = 1; i < live.size(); ++i) EXPECT_EQ(live[i], live[0]) << "after visit " << i;
}
