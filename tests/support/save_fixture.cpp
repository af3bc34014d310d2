/*
 * Builds a game folder holding a short story with its pictures and music, then drives the game
 * frame by frame through the test automation so that tests can save and restore partway through.
 * SetUp runs the play screen's setup and then SetUpGame. StartStory puts the game back in the
 * title's state, after which PlayTo and ClickOnce advance it by clicks. CaptureGame copies the
 * game's globals into plain values, and ExpectSameGame compares two such snapshots.
 * QueryDescription reads one value back from the "Description" database.
 */
#include "support/save_fixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include "game/core/core.h"
#include "game/script/script.h"
#include "game/sound/sound.h"
#include "game/effects/effects.h"
#include "game/settings/settings.h"
#include "support/image_fixture.h"

// Entries are counted from 0, which is how the header's constants refer to them: kLineFirstMessage
// 3 is the fourth entry, the first message, and kLineChoice 12 is the select line.
const std::vector<std::string> kSaveStory = {
    "@@bgm,./bgm/theme.ogg",
    "@@back,./back/a.png",
    "@@name,ミナ",
    "@@message,一行目のテキスト$二行目$emp",            // kLineFirstMessage
    "@@chara,1220,80,3,3,./07/c1.png",
    "@@message,キャラが出た$emp$emp",                  // kLineCharacter
    "@@move,3",
    "@@message,動いている$emp$emp",                    // kLineMoving
    "@@cg,pic,1",
    "@@message,CGだ$emp$emp",                         // kLineCg
    "@@cg,fadeout,0",
    "@@message,真ん中$emp$emp,center",                 // kLineCentred
    "@@select,行く@@go,やめる@@stay",                  // kLineChoice
    "@@label go",
    "@@message,行った$emp$emp",                       // kLineWentOn
    "@@goto,end",
    "@@label stay",
    "@@back,./back/b.png",
    "@@message,残った$emp$emp",                       // kLineStayed
    "@@label end",
    "@@message,おわり$emp$emp",
    "@@message,もう一度$emp$emp",
};

std::string QueryDescription(const std::string& sql)
{
    // When open, prepare or step fails, or there is no row, out keeps "(no row)"; a NULL column
    // gives "NULL".
    sqlite3* db = nullptr;
    std::string out = "(no row)";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2("Description", &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(st, 0);
        out = text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    // Finalize and close are reached on every path, even when open or prepare failed and st or db
    // is still null; SQLite accepts a null handle in both calls.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

GameSnapshot CaptureGame()
{
    // The CG name is read only while cgShown is set, so cgCurrent is looked at only when a CG
    // layer is in use.
    GameSnapshot s;
    s.currentLine = scriptStore.currentLine;
    s.choicePending = choicePending;
    s.speaker = speakerName;
    for (int i = 0; i < 3; i++) s.lines[i] = messageLines[i];
    s.bgm = bgmName;
    s.cgShown = cgShown;
    s.cg = cgShown ? cgLayers[cgCurrent].name : "";
    s.centred = centredMode;
    s.effect = effectId;
    s.viewpoint = viewpoint;
    s.zoom = stageZoomFactor;
    for (const StageSlot& slot : stageSlots) {
        // Slots numbered 0 are left out, so stage lists only the occupied slots, in the order of
        // stageSlots.
        if (slot.slotNumber == 0) continue;
        s.stage.push_back("slot " + std::to_string(slot.slotNumber) + " image " + std::to_string(slot.imageId) +
                          " at " + std::to_string(slot.x) + "," + std::to_string(slot.y) + " alpha " +
                          std::to_string(slot.alpha) + " state " + std::to_string(slot.state));
    }
    // Images with id 0 are skipped; both lists keep array order, so a restore that reorders slots
    // or images compares as different.
    for (const RegisteredImage& image : registeredImages) {
        if (image.id != 0) s.images.push_back(std::to_string(image.id) + " " + image.path);
    }
    return s;
}

void ExpectSameGame(const GameSnapshot& e, const GameSnapshot& a, const std::string& where)
{
    // EXPECT rather than ASSERT, so one comparison reports every field that differs, each tagged
    // with `where`.
    EXPECT_EQ(e.currentLine, a.currentLine) << where;
    EXPECT_EQ(e.choicePending, a.choicePending) << where;
    EXPECT_EQ(e.speaker, a.speaker) << where;
    for (int i = 0; i < 3; i++) EXPECT_EQ(e.lines[i], a.lines[i]) << where;
    EXPECT_EQ(e.bgm, a.bgm) << where;
    EXPECT_EQ(e.cgShown, a.cgShown) << where;
    EXPECT_EQ(e.cg, a.cg) << where;
    EXPECT_EQ(e.centred, a.centred) << where;
    EXPECT_EQ(e.effect, a.effect) << where;
    EXPECT_EQ(e.viewpoint, a.viewpoint) << where;
    EXPECT_EQ(e.zoom, a.zoom) << where;
    EXPECT_EQ(e.stage, a.stage) << where;
    EXPECT_EQ(e.images, a.images) << where;
}

void SaveTest::SetUp()
{
    PlayScreenTest::SetUp();
    // Window size "1" is 1280 x 720.
    SetUpGame("1");
}

void SaveTest::SetUpGame(const char* windowSize)
{
    // Text speed "1" is passed first and then the window size. A failed ASSERT here returns only
    // from this helper; SetUp and the test body still go on.
    StartGame("1", windowSize);
    ASSERT_TRUE(MakeShippedDatabases("--script ./script/test.qdz7=0 --cg pic"));
    // These are the files the story and the shipped databases name: the character picture, the CG
    // picture and the music.
    ASSERT_TRUE(WriteSolidPng("./07/c1.png", 60, 120, 30, 200, 90));
    ASSERT_TRUE(WriteSolidPng("./08/pic1.png", 64, 36, 250, 250, 20));
    ASSERT_TRUE(MakeTestSound("./bgm/theme.ogg", "ogg", "1"));
    // The story is written plain, not scrambled, at the path StartStory loads.
    ASSERT_TRUE(WritePlainScript("./script/test.qdz7", kSaveStory));
}

void SaveTest::StartStory()
{
    // What the title does before a new game.
    ResetToTitle();
    LoadChoiceImages();
    suspendedGame = 0;
    ASSERT_EQ(LoadScenarioScript("./script/test.qdz7", scriptStore), 0);
    scene = SCENE_PLAY;
    inputLock = 0;
}

void SaveTest::PlayTo(int line, int branch, int settleFrames)
{
    // quiet lives on this function's stack and is counted by reference across polls while
    // RunFrameLoop runs inside this call.
    int quiet = 0;
    KitAutomationSetInputScript([&, line, branch, settleFrames](int poll, KitInjectedInput& in) {
        in.mouseButtons = 0;
        in.mouseX = 200;
        in.mouseY = 600;
        // The target counts as passed once currentLine is beyond it. If the target lies after the
        // choice, a pending choice still counts as not there, so clicking goes on until an option
        // is taken.
        bool there = scriptStore.currentLine > line && !(choicePending && line > kLineChoice);
        // A click every fourth poll; the clock moves on past the game's 100 ms lock release and
        // its 200 ms click gap.
        if (poll % 4 == 2) KitAutomationAdvanceClock(250);
        if (!there && poll % 4 == 0) {
            KitAutomationAdvanceClock(250);
            in.mouseButtons = MOUSE_LEFT;
            // Without a choice the click lands at (200, 600), set above.
            if (choicePending) {
                // The middle of box 1 or 2, in design units scaled to the window.
                in.mouseX = static_cast<int>(400 * xScale);
                in.mouseY = static_cast<int>((branch == 1 ? 250 : 350) * yScale);
            }
        }
        // Any poll short of the target resets the count. With the default settleFrames 70, the
        // window closes on the 71st quiet poll, and in any case after poll 1000.
        quiet = there ? quiet + 1 : 0;
        in.close = quiet > settleFrames || poll > 1000;
    });
    RunFrameLoop();
    // After settling, the next line to run must be exactly line + 1. For kLineCharacter 5 that is
    // 6.
    ASSERT_EQ(scriptStore.currentLine, line + 1) << "the story did not stop after line " << line;
}

void SaveTest::ClickOnce(int branch)
{
    // Whether a choice is up is read once, before any frame runs, and decides where the single
    // click lands.
    bool choice = choicePending;
    RunFrames(10, [choice, branch](int poll, KitInjectedInput& in) {
        // 250 ms pass before the first poll and again at the click on poll 2. The coordinates are
        // used as given, without the window scale.
        if (poll == 0 || poll == 2) KitAutomationAdvanceClock(250);
        in.mouseButtons = poll == 2 ? MOUSE_LEFT : 0;
        in.mouseX = choice ? 400 : 200;
        in.mouseY = choice ? (branch == 1 ? 250 : 350) : 600;
    });
}

std::vector<uint8_t> SaveTest::BackBuffer()
{
    std::vector<uint8_t> rgba;
    // The width and height reported by the read-back are dropped; only the RGBA bytes are
    // returned.
    int w = 0, h = 0;
    KitAutomationReadBackBuffer(rgba, w, h);
    return rgba;
}
