// The stage commands: their effect on the image table, the slots, characterCount and the flags.
#include "stage_fixture.h"

#include "game/message/message.h"
#include "game/sound/sound.h"
#include "game/effects/effects.h"
#include "kit/kit_handles.h"
#include "support/game_fixture.h"

using StageCommandTest = StageTest;

TEST_F(StageCommandTest, BackWithFileClearsStageAndFadesIn)
{
    // Slot and image-table indices are the number minus 1, so slot 3 and id 3 live at
    // stageSlots[2] and registeredImages[2].
    ShowCharacter(3, 3, 0, 0);
    characterCount = 1;
    WriteSolidPng("./back/room.png", 192, 108, 1, 2, 3);
    EXPECT_EQ(Run(CommandBack, "@@back,./back/room.png"), 1);
    EXPECT_EQ(stageSlots[2].slotNumber, 0);
    EXPECT_EQ(registeredImages[2].id, 0);
    EXPECT_EQ(characterCount, 1);
    EXPECT_TRUE(Traced("1人･･････誰かいるみたいだね、退場してもらおうか"));
    // The background goes into image table entry 0 with id 1 and into slot 0 with slot number 1,
    // starting fully transparent.
    EXPECT_EQ(registeredImages[0].id, 1);
    EXPECT_STREQ(registeredImages[0].path, "./back/room.png");
    EXPECT_EQ(stageSlots[0].slotNumber, 1);
    EXPECT_EQ(stageSlots[0].state, SlotState::FadeIn);
    EXPECT_EQ(stageSlots[0].alpha, 0);
}

TEST_F(StageCommandTest, BackDecodesItsFileOnceAndRepeatsLeaveHandlesFlat)
{
    WriteSolidPng("./back/room.png", 192, 108, 1, 2, 3);
    Run(CommandBack, "@@back,./back/room.png");
    const int live = KitHandleLiveCount();
    const size_t loadsBefore = KitAutomationImageLoads().size();
    // Each command loads its file once, yet the count of live handles stays flat, so every repeat
    // releases the graphic it replaces. The slot and the image table end up sharing one graphic.
    for (int i = 0; i < 100; i++) Run(CommandBack, "@@back,./back/room.png");
    EXPECT_EQ(KitAutomationImageLoads().size() - loadsBefore, 100u);   // one load per command
    EXPECT_EQ(KitHandleLiveCount(), live);
    EXPECT_EQ(stageSlots[0].graphic, registeredImages[0].graphic);
    EXPECT_EQ(QueryGraphSize(stageSlots[0].graphic, nullptr, nullptr), 0);
}

TEST_F(StageCommandTest, BackVariants)
{
    WriteSolidPng("./back/room.png", 192, 108, 1, 2, 3);
    WriteSolidPng("./back/NoData.jpg", 192, 108, 9, 9, 9);
    struct Case {
        const char* line;
        bool shown;
        const char* path;
        int32_t state;
        const char* saved;
    } cases[] = {
        {"@@back,./back/room.png,pout", true, "./back/room.png", SlotState::BlurIn, nullptr},
        {"@@back,null", false, nullptr, 0, ""},
        {"@@back,NULL", false, nullptr, 0, ""},
        {"@@back,\x8d\x95", false, nullptr, 0, ""},
        {"@@back", false, nullptr, 0, ""},
        {"@@back,./back/none.png", true, "./back/NoData.jpg", SlotState::FadeIn, "./back/NoData.jpg"},
        {"@@back,./back/room.png,bstop", true, "./back/room.png", SlotState::FadeIn, nullptr},
    };
    for (const Case& c : cases) {
        // Each case starts with a visible background and "before" as the saved path, so every case
        // shows its own effect. A nullptr in saved skips that check.
        savedBackgroundPath = "before";
        ShowBackground();
        EXPECT_EQ(Run(CommandBack, c.line), 1) << c.line;
        EXPECT_EQ(stageSlots[0].slotNumber != 0, c.shown) << c.line;
        if (c.shown) {
            EXPECT_STREQ(registeredImages[0].path, c.path) << c.line;
            EXPECT_EQ(stageSlots[0].state, c.state) << c.line;
        } else {
            EXPECT_EQ(registeredImages[0].id, 0) << c.line;
        }
        if (c.saved) {
            EXPECT_EQ(savedBackgroundPath, c.saved) << c.line;
        }
    }
    EXPECT_TRUE(Traced("背景黒くしていいんだよね？"));
    EXPECT_TRUE(Traced("背景: ./back/none.png が用意されていないみたいだから代わりのもの置いとくね"));
}

// The keyword can stand in any later field; here "past" is the fourth field, after "x".
TEST_F(StageCommandTest, BackEffectKeywordsSetTintFlags)
{
    WriteSolidPng("./back/room.png", 8, 8, 1, 2, 3);
    WriteSolidPng("./back/past.jpg", 8, 8, 9, 9, 9);
    Run(CommandBack, "@@back,./back/room.png,x,past");
    EXPECT_EQ(pastOn, 1);
    EXPECT_EQ(effectId, 1);
    // The live count is taken after the past picture exists. Ending the tint must free that
    // picture and bring the count back.
    const int live = KitHandleLiveCount();
    EXPECT_GT(EffectImage(pastImage), 0);   // loaded when the tint is first drawn
    Run(CommandBack, "@@back,./back/room.png,now");
    EXPECT_EQ(pastOn, 0);
    EXPECT_EQ(effectId, 0);
    // The tint's picture goes with it.
    EXPECT_EQ(pastImage, 0);
    EXPECT_EQ(KitHandleLiveCount(), live);
    Run(CommandBack, "@@back,./back/room.png,blue");
    EXPECT_EQ(blueOn, 1);
    EXPECT_EQ(effectId, 8);
    // pastOn is forced on while blue's effectId 8 is current, and "now" then leaves both pastOn
    // and effectId untouched.
    pastOn = 1;
    Run(CommandBack, "@@back,./back/room.png,now");   // "now" ends only the past tint
    EXPECT_EQ(pastOn, 1);
    EXPECT_EQ(effectId, 8);
}

TEST_F(StageCommandTest, BackWhileSkippingShowsAtOnce)
{
    WriteSolidPng("./back/room.png", 8, 8, 1, 2, 3);
    // While skipping, the background appears at full alpha and idle, with no fade.
    skipMode = 1;
    Run(CommandBack, "@@back,./back/room.png");
    EXPECT_EQ(stageSlots[0].alpha, 255);
    EXPECT_EQ(stageSlots[0].state, SlotState::Idle);
    skipMode = 0;
}

TEST_F(StageCommandTest, BackEndsAttackCutIn)
{
    // @@back turns an attack state of 3 into 1, even with no background given.
    attackState = 3;
    Run(CommandBack, "@@back,null");
    EXPECT_EQ(attackState, 1);
}

TEST_F(StageCommandTest, CharaRegistersPlacesAndCounts)
{
    WriteSolidPng("./01/a.png", 20, 30, 1, 2, 3);
    // The fields are x, y, image id and slot number, then the path: id 4 goes to
    // registeredImages[3] and slot 6 to stageSlots[5].
    EXPECT_EQ(Run(CommandChara, "@@chara,400,50,4,6,./01/a.png"), 1);
    EXPECT_EQ(registeredImages[3].id, 4);
    EXPECT_EQ(stageSlots[5].slotNumber, 6);
    EXPECT_EQ(stageSlots[5].x, 400);
    EXPECT_EQ(stageSlots[5].y, 50);
    EXPECT_EQ(stageSlots[5].state, SlotState::FadeIn);
    EXPECT_EQ(characterCount, 1);
    // A missing image still counts.
    EXPECT_EQ(Run(CommandChara, "@@chara,0,0,5,7,./01/none.png"), 1);
    EXPECT_EQ(stageSlots[6].slotNumber, 0);
    EXPECT_EQ(characterCount, 2);
    EXPECT_TRUE(Traced("立ち絵: ./01/a.png を座標(400,50)に表示するよ"));
}

TEST_F(StageCommandTest, CoordinatesNearTheIntLimitsDrawUnwrapped)
{
    WriteSolidPng("./01/a.png", 20, 30, 1, 2, 3);
    ShowBackground();
    // @@charaload,1,1 moves the background (id 1, slot 1) to the extreme coordinates, so all three
    // drawn images sit near the limits.
    const char* lines[] = {"@@chara,2147483647,2147483647,4,6,./01/a.png", "@@chara,-2147483648,-99999999999,5,7,./01/a.png",
                           "@@charaload,1,1,2147483647,2147483647"};
    for (const char* line : lines) {
        StageLine split(line);
        ASSERT_EQ(split.fields.is(0, "@@charaload") ? CommandCharaLoad(split.fields) : CommandChara(split.fields), 1) << line;
    }
    stageSlots[0].state = SlotState::Zoom;
    stageZoomFactor = 1;
    // Slot 0 is zoomed at factor 1 for three frames. Each of the three draws must keep its right
    // and bottom edges at or past its left and top edges.
    for (int frame = 0; frame < 3; frame++) {
        std::vector<KitDrawCall> draws = Frame();
        ASSERT_EQ(draws.size(), 3u);
        // Far off the screen, and never wrapped round into a mirrored picture.
        for (const KitDrawCall& d : draws) {
            EXPECT_LE(d.x1, d.x2) << d.path;
            EXPECT_LE(d.y1, d.y2) << d.path;
        }
    }
}

TEST_F(StageCommandTest, CommandsRefuseBadSlotsAndMissingFields)
{
    WriteSolidPng("./01/a.png", 20, 30, 1, 2, 3);
    // Each line has a slot out of range, a slot of 0 or below, a missing field, or a blink or zoom
    // value the command refuses (0, 541 or -2).
    const char* refused[] = {
        "@@chara,0,0,21,3,./01/a.png", "@@chara,0,0,3,0,./01/a.png", "@@chara,0,0,3,3",
        "@@charaload,3,25,0,0", "@@charaload,3,3,0", "@@fall,21", "@@delchara,0", "@@hide,-2",
        "@@move,21", "@@changeface,3,30,./01/a.png", "@@blink,2,0", "@@blink,2", "@@blink,1,541",
        "@@zoom,11,0", "@@zoom,11,-2", "@@zoom,11",
    };
    for (const char* line : refused) {
        StageLine split(line);
        // The command is chosen by the line's first field, and the ASSERT makes sure that every
        // listed line maps to a command.
        int (*command)(const ScriptFields&) = nullptr;
        std::string name = split.fields.at(0);
        if (name == "@@chara") command = CommandChara;
        if (name == "@@charaload") command = CommandCharaLoad;
        if (name == "@@fall") command = CommandFall;
        if (name == "@@delchara") command = CommandDelChara;
        if (name == "@@hide") command = CommandHide;
        if (name == "@@move") command = CommandMove;
        if (name == "@@changeface") command = CommandChangeFace;
        if (name == "@@blink") command = CommandBlink;
        if (name == "@@zoom") command = CommandZoom;
        ASSERT_NE(command, nullptr) << line;
        EXPECT_EQ(command(split.fields), 0) << line;
    }
    // Refused lines must leave the count, the click wait, the zoom factor and every slot
    // unchanged.
    EXPECT_EQ(characterCount, 0);
    EXPECT_EQ(clickWait, 0);
    EXPECT_EQ(stageZoomFactor, 1);
    for (const StageSlot& slot : stageSlots) {
        EXPECT_EQ(slot.slotNumber, 0);
        EXPECT_EQ(slot.state, SlotState::Idle);
    }
}

TEST_F(StageCommandTest, CharaLoadPlacesRegisteredImage)
{
    WriteSolidPng("./01/a.png", 20, 30, 1, 2, 3);
    ASSERT_EQ(RegisterImage(8, "./01/a.png"), 0);
    // The fields are image id, slot number, x and y: id 8 goes to slot 9, which is stageSlots[8].
    EXPECT_EQ(Run(CommandCharaLoad, "@@charaload,8,9,120,40"), 1);
    EXPECT_EQ(stageSlots[8].imageId, 8);
    EXPECT_EQ(stageSlots[8].x, 120);
    EXPECT_EQ(stageSlots[8].state, SlotState::FadeIn);
    EXPECT_EQ(characterCount, 1);
}

TEST_F(StageCommandTest, DelCharaAndHide)
{
    ShowCharacter(3, 3, 0, 0);
    ShowCharacter(4, 4, 0, 0, "./01/b.png");
    characterCount = 2;
    // @@delchara unregisters the image as well, while @@hide only sends the slot out. Both lower
    // characterCount by one.
    EXPECT_EQ(Run(CommandDelChara, "@@delchara,3"), 1);
    EXPECT_EQ(stageSlots[2].state, SlotState::Exit);
    EXPECT_EQ(registeredImages[2].id, 0);
    EXPECT_EQ(Run(CommandHide, "@@hide,4"), 1);
    EXPECT_EQ(stageSlots[3].state, SlotState::Exit);
    EXPECT_EQ(registeredImages[3].id, 4);   // stays registered
    EXPECT_EQ(characterCount, 0);
    EXPECT_TRUE(Traced("ID 4 のキャラを退場させるね"));

    scriptStore.currentLine = 41;
    // Slots 7 and 8 are empty, but the count still drops, to -1 and then -2. The trace line number
    // is currentLine + 1.
    EXPECT_EQ(Run(CommandDelChara, "@@delchara,7"), 1);
    EXPECT_EQ(characterCount, -1);
    EXPECT_TRUE(Traced("42行目　もしかすると7の完全削除に失敗しているかもしれない"));
    EXPECT_EQ(Run(CommandHide, "@@hide,8"), 1);
    EXPECT_EQ(characterCount, -2);
}

TEST_F(StageCommandTest, AllDelSetsPending)
{
    // @@alldel only marks the pending exit; it changes no slot by itself.
    EXPECT_EQ(Run(CommandAllDel, "@@alldel"), 1);
    EXPECT_EQ(allExitPending, 1);
}

TEST_F(StageCommandTest, MoveFindsSlotByNumber)
{
    // The slot is found by its number, 5, which sits at stageSlots[4].
    ShowCharacter(3, 5, 900, 0);
    EXPECT_EQ(Run(CommandMove, "@@move,5"), 1);
    EXPECT_EQ(stageSlots[4].state, SlotState::Move);
    EXPECT_TRUE(Traced("見つけた！"));
    EXPECT_EQ(Run(CommandMove, "@@move,6"), 1);
    EXPECT_TRUE(Traced("ごめん、見つけられなかったみたいだ・・・"));
}

TEST_F(StageCommandTest, QuakeSwings)
{
    // "s" gives 2 swings; "l", an unknown word or no argument all give 6.
    struct Case { const char* line; int swings; } cases[] = {
        {"@@quake,s", 2}, {"@@quake,l", 6}, {"@@quake,x", 6}, {"@@quake", 6},
    };
    for (const Case& c : cases) {
        stageSlots[0].state = SlotState::Idle;
        EXPECT_EQ(Run(CommandQuake, c.line), 1);
        EXPECT_EQ(quakeSwings, c.swings) << c.line;
        EXPECT_EQ(stageSlots[0].state, SlotState::Quake) << c.line;
    }
}

TEST_F(StageCommandTest, FallSetsClickWaitAndState)
{
    // Without a slot the command only traces, and clickWait stays 0.
    EXPECT_EQ(Run(CommandFall, "@@fall"), 1);
    EXPECT_TRUE(Traced("落下指定が失敗したみたいだね"));
    EXPECT_EQ(clickWait, 0);
    EXPECT_EQ(Run(CommandFall, "@@fall,4"), 1);
    EXPECT_EQ(clickWait, 1);
    EXPECT_EQ(stageSlots[3].state, SlotState::Fall);
}

TEST_F(StageCommandTest, PintOutAndZoom)
{
    ShowBackground();
    Run(CommandPintOut, "@@pintout");
    EXPECT_EQ(stageSlots[0].state, SlotState::BlurIn);
    // @@zoom,11,2 sets factor 2 on the background slot; a bare @@zoom puts the factor back to 1
    // and the slot back to idle.
    Run(CommandZoom, "@@zoom,11,2");
    EXPECT_EQ(stageZoomFactor, 2);
    EXPECT_EQ(stageSlots[0].state, SlotState::Zoom);
    Run(CommandZoom, "@@zoom");
    EXPECT_EQ(stageZoomFactor, 1);
    EXPECT_EQ(stageSlots[0].state, SlotState::Idle);
}

TEST_F(StageCommandTest, BlinkSpeedAndHold)
{
    struct Case { const char* line; int wait; double speed; int hold; } cases[] = {
        {"@@blink,1,1", 30, 1800, 0},
        {"@@blink,1,100", 15, 33, 0},
        {"@@blink,2,1,true", 30, 1800, 1},
        {"@@blink,2,7", 0, 7700, 0},
    };
    ShowBackground();
    for (const Case& c : cases) {
        frameWaitMs = c.wait;
        sequenceWait = 0;
        // Each case sets alpha to 3, and the blink restores it to 255.
        stageSlots[0].alpha = 3;
        EXPECT_EQ(Run(CommandBlink, c.line), 1) << c.line;
        // The speed depends on the frame wait as well as the number: 1 gives 1800 at 30 ms, while
        // 100 at 15 ms gives 33.
        EXPECT_EQ(blinkSpeed, c.speed) << c.line;
        EXPECT_EQ(sequenceWait, c.hold) << c.line;
        EXPECT_EQ(stageSlots[0].alpha, 255) << c.line;
        EXPECT_EQ(stageSlots[0].state, SlotState::Blink) << c.line;
    }
    // blinkCount holds the first field of the last line run, "@@blink,2,7".
    EXPECT_EQ(blinkCount, 2);
}

TEST_F(StageCommandTest, BlinkWithoutBackgroundSetsNoHold)
{
    // Without a background, "true" does not set the hold.
    EXPECT_EQ(Run(CommandBlink, "@@blink,1,1,true"), 1);
    EXPECT_EQ(sequenceWait, 0);
}

TEST_F(StageCommandTest, ChangeFaceWithNewImage)
{
    ShowCharacter(3, 3, 250, 60);
    WriteSolidPng("./01/smile.png", 20, 30, 1, 2, 3);
    // The old slot 3 fades out. The new image id 4 is registered, and slot 4 takes slot 3's
    // position and fades in quickly.
    EXPECT_EQ(Run(CommandChangeFace, "@@changeface,3,4,./01/smile.png"), 1);
    EXPECT_EQ(stageSlots[2].state, SlotState::FaceOut);
    EXPECT_EQ(registeredImages[3].id, 4);
    EXPECT_EQ(stageSlots[3].imageId, 4);
    EXPECT_EQ(stageSlots[3].x, 250);
    EXPECT_EQ(stageSlots[3].y, 60);
    EXPECT_EQ(stageSlots[3].state, SlotState::FastFadeIn);
    EXPECT_TRUE(Traced("表情変化前に指定したグラフィック2が見つかったよ"));
    EXPECT_TRUE(Traced("未登録の画像だったみたいだね"));
    // After 26 frames the old slot and its image are gone, and the new face is idle.
    Frames(26);
    EXPECT_EQ(stageSlots[2].slotNumber, 0);
    EXPECT_EQ(registeredImages[2].id, 0);
    EXPECT_EQ(stageSlots[3].state, SlotState::Idle);
}

// A character enters at x 1220 and is sent toward the middle; her face changes three times,
// after the move ran for some frames, as reading, quick clicks or skipping leave it. Wherever
// the move stood, the last face comes to rest where a finished move puts her, x 500, and shows
// whole.
TEST_F(StageCommandTest, FacesThatReplaceAMovingOneEndWhereTheMoveEnds)
{
    struct Case {
        const char* what;
        int framesOfMove;   // before the first face change
        bool skipping;
    } cases[] = {
        {"read at a normal pace", 40, false},
        {"quick clicks", 10, false},
        {"the face changed in the move's second frame", 2, false},
        {"the face changed in the move's own frame", 0, false},
        {"skipping", 2, true},
    };
    WriteSolidPng("./01/smile.png", 20, 30, 1, 2, 3);
    WriteSolidPng("./01/sad.png", 20, 30, 4, 5, 6);
    WriteSolidPng("./01/surprised.png", 20, 30, 7, 8, 9);
    // Each case starts from an empty image table and empty slots, so cases cannot leak into each
    // other.
    for (const Case& c : cases) {
        ClearImageTable();
        ClearStageSlots();
        ShowCharacter(3, 3, 1220, 80);
        skipMode = c.skipping ? 1 : 0;
        ASSERT_EQ(Run(CommandMove, "@@move,3"), 1);
        Frames(c.framesOfMove);
        ASSERT_EQ(Run(CommandChangeFace, "@@changeface,3,4,./01/smile.png"), 1);
        Frames(2);
        ASSERT_EQ(Run(CommandChangeFace, "@@changeface,4,5,./01/sad.png"), 1);
        Frames(2);
        ASSERT_EQ(Run(CommandChangeFace, "@@changeface,5,6,./01/surprised.png"), 1);
        Frames(60);
        skipMode = 0;
        const StageSlot& face = stageSlots[5];
        EXPECT_EQ(face.slotNumber, 6) << c.what;
        EXPECT_EQ(face.x, 500) << c.what;
        EXPECT_EQ(face.y, 80) << c.what;
        EXPECT_EQ(face.alpha, 255) << c.what;
        EXPECT_EQ(face.state, SlotState::Idle) << c.what;
        // Slots 3, 4 and 5 held the earlier faces; all of them must be empty by now.
        for (int slot = 3; slot <= 5; slot++) EXPECT_EQ(stageSlots[slot - 1].slotNumber, 0) << c.what << ", slot " << slot;
    }
}

// While skipping, a move ends at once where its frames would end it; the stage then stands
// still, as it does once a read move has run.
TEST_F(StageCommandTest, MoveWhileSkippingEndsAtOnceWhereItsFramesEnd)
{
    for (int start : {1220, 900, 510, 500, 300, 140, 139, 0, -15}) {
        ClearImageTable();
        ClearStageSlots();
        ShowCharacter(3, 3, start, 80);
        Run(CommandMove, "@@move,3");
        // 200 frames let the read move finish; its end x is checked against MoveEndX for the same
        // start.
        Frames(200);
        const int read = stageSlots[2].x;
        EXPECT_EQ(MoveEndX(start), read) << "from " << start;

        ClearImageTable();
        ClearStageSlots();
        ShowCharacter(3, 3, start, 80);
        // While skipping, the move must put the slot at the same x at once, idle and fully opaque.
        skipMode = 1;
        Run(CommandMove, "@@move,3");
        skipMode = 0;
        EXPECT_EQ(stageSlots[2].x, read) << "from " << start;
        EXPECT_EQ(stageSlots[2].state, SlotState::Idle) << "from " << start;
        EXPECT_EQ(stageSlots[2].alpha, 255) << "from " << start;
    }
}

TEST_F(StageCommandTest, ChangeFaceWithRegisteredImageAndMissingOldFace)
{
    WriteSolidPng("./01/smile.png", 20, 30, 1, 2, 3);
    ASSERT_EQ(RegisterImage(6, "./01/smile.png"), 0);
    // The path is already registered as id 6, so that id is reused and id 4 is never registered.
    // With no face in slot 9, the new slot sits at 0, 0.
    EXPECT_EQ(Run(CommandChangeFace, "@@changeface,9,4,./01/smile.png"), 1);
    EXPECT_TRUE(Traced("既に登録済みの画像みたいだね"));
    EXPECT_EQ(stageSlots[3].imageId, 6);
    EXPECT_EQ(stageSlots[3].x, 0);
    EXPECT_EQ(stageSlots[3].y, 0);
    EXPECT_EQ(registeredImages[3].id, 0);
}

TEST_F(StageCommandTest, BackStopsLastSoundEffectAndBgmOnBstop)
{
    ASSERT_TRUE(MakeTestSound("./se/a.ogg", "ogg", "3"));
    WriteSolidPng("./back/room.png", 8, 8, 1, 2, 3);
    struct Case { const char* line; bool bgmStops; } cases[] = {
        {"@@back,./back/room.png", false},
        {"@@back,./back/room.png,bstop", true},
        {"@@back,./back/room.png,pout,bstop", true},
        {"@@back,null,bstop", true},
    };
    for (const Case& c : cases) {
        std::snprintf(bgmName, sizeof bgmName, "./bgm/a.ogg");
        bgmHandle = LoadSoundFile("./se/a.ogg", 3, -1);
        seRing.slots[4] = LoadSoundFile("./se/a.ogg", 3, -1);
        // next is 5, so slot 4 holds the last effect played, and every @@back line must stop it.
        seRing.next = 5;
        KitHandle bgm = bgmHandle;
        PlaySoundHandle(bgmHandle, 3, 1);
        PlaySoundHandle(seRing.slots[4], 1, 1);
        ASSERT_EQ(IsSoundPlaying(seRing.slots[4]), 1);
        Run(CommandBack, c.line);
        EXPECT_EQ(IsSoundPlaying(seRing.slots[4]), 0) << c.line;
        // A stopped BGM is released: its handle is gone and the field is -1.
        EXPECT_EQ(IsSoundPlaying(bgm), c.bgmStops ? -1 : 1) << c.line;
        EXPECT_EQ(bgmHandle, c.bgmStops ? -1 : bgm) << c.line;
        EXPECT_STREQ(bgmName, c.bgmStops ? "NULL" : "./bgm/a.ogg") << c.line;
        // Both handles are released before the next case loads fresh ones.
        ReleaseHandle(bgmHandle);
        ReleaseHandle(seRing.slots[4]);
    }
}

TEST_F(StageCommandTest, InterpreterDispatchesStageCommands)
{
    WriteSolidPng("./01/a.png", 20, 30, 1, 2, 3);
    EXPECT_EQ(ExecuteScriptLine("@@chara,100,50,3,3,./01/a.png", scriptStore), 1);
    EXPECT_EQ(stageSlots[2].slotNumber, 3);
    EXPECT_EQ(ExecuteScriptLine("@@alldel", scriptStore), 1);
    EXPECT_EQ(allExitPending, 1);
    // The raw-byte @@back line clears the character placed above and blackens the background,
    // reached through the interpreter alone.
    EXPECT_EQ(ExecuteScriptLine("@@back,\x8d\x95", scriptStore), 1);
    EXPECT_EQ(stageSlots[2].slotNumber, 0);
    EXPECT_TRUE(Traced("背景黒くしていいんだよね？"));
}
