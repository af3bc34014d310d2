// The thirteen effect and display commands: bad input changes nothing and traces the script
// error; repeating each command 100 times leaves the live handle count flat.
#include <vector>

#include "effects_fixture.h"
#include "support/game_fixture.h"

namespace {

// The state the thirteen commands may change, as raw bytes.
std::vector<uint8_t> Snapshot()
{
    std::vector<uint8_t> bytes;
    auto add = [&bytes](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    add(&usaHud, sizeof usaHud);
    add(&usaHudOn, sizeof usaHudOn);
    add(&sequenceWait, sizeof sequenceWait);
    add(&viewpoint, sizeof viewpoint);
    add(&effectId, sizeof effectId);
    add(&pastOn, sizeof pastOn);
    add(&blueOn, sizeof blueOn);
    add(&runOn, sizeof runOn);
    add(&attackState, sizeof attackState);
    add(&attackImage, sizeof attackImage);
    add(&attackSpeed, sizeof attackSpeed);
    add(effectImageName, sizeof effectImageName);
    add(&flashAlpha, sizeof flashAlpha);
    add(&flashStep, sizeof flashStep);
    add(&shotsLeft, sizeof shotsLeft);
    add(shotPauseTimes, sizeof shotPauseTimes);
    add(&shotSound, sizeof shotSound);
    add(&timePassedOn, sizeof timePassedOn);
    return bytes;
}

}  // namespace

using EffectsCommandsTest = EffectsTest;

TEST_F(EffectsCommandsTest, BadInputChangesNothingAndTracesTheError)
{
    WriteSolidPng("./06/cut.png", 8, 8, 255, 0, 0);
    // "@@blood", "@@run", "@@armerOn", "@@armerOff" and "@@timePassed" take no required field
    // and no number: they have no bad input.
    const char* const lines[] = {
        "@@attack,./06/cut.png",                    // state and speed missing
        "@@attack,./06/cut.png,3",                  // speed missing
        "@@attack,./06/cut.png,x,3",                // garbage state
        "@@attack,./06/cut.png,3,fast",             // garbage speed
        "@@attack,./06/cut.png,-,3",                // a sign without digits
        "@@shoot",                                  // no count
        "@@shoot,0,100",
        "@@shoot,11,1$2$3$4$5$6$7$8$9$10$11",       // more than the ten-entry list
        "@@shoot,-5,100",
        "@@shoot,abc,100",
        "@@shoot,2147483647,1",
        "@@shoot,99999999999999999999",
        "@@filter",
        "@@filter,sepia",
        "@@ecm,maybe",
        "@@usaMode",
        "@@usaMode,warp,on",
        "@@usaMode,standBy,maybe",
        "@@usaMode,highFration,on,supression,maybe",  // one wrong pair: none applies
        "@@usaMode,supression,on,warp,on",
        "@@comWindow",
        "@@zoomWin",
        "@@zoomWin,10,20",                          // a rectangle needs all four numbers
        "@@zoomWin,10,20,30",
        "@@zoomWin,a,b,c,d",
        "@@zoomWin,0,0,0,10",                       // empty
        "@@zoomWin,0,0,-5,10",
        "@@zoomWin,5000,5000,10,10",                // nothing of it on the screen
        "@@zoomWin,-2147483648,-2147483648,2147483647,2147483647",
        "@@usaAlart",
        "@@usaAlart,blink",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        std::vector<uint8_t> before = Snapshot();
        int live = KitHandleLiveCount();
        EXPECT_EQ(Line(line), 0);
        EXPECT_TRUE(Snapshot() == before);
        EXPECT_EQ(KitHandleLiveCount(), live);
    }
}

TEST_F(EffectsCommandsTest, ShootReadsItsPausesSafely)
{
    const struct {
        const char* line;
        int shots;
        std::vector<int> pauses;   // entries n - 1 down to 1
    } cases[] = {
        {"@@shoot,3,500$800", 3, {500, 800}},
        {"@@shoot,3,500", 3, {500, 0}},              // a missing pause counts as 0
        {"@@shoot,3,x$800", 3, {0, 800}},             // so does a non-numeric one
        {"@@shoot,2,99999999999999$1", 2, {2147483647}},
        {"@@shoot,3,-4$7", 3, {0, 7}},
        {"@@shoot,10,1$2$3$4$5$6$7$8$9", 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(Line(c.line), 1);
        EXPECT_EQ(shotsLeft, c.shots - 1);
        for (size_t i = 0; i < c.pauses.size(); i++) EXPECT_EQ(shotPauseTimes[c.shots - 1 - i], c.pauses[i]);
        EXPECT_EQ(sequenceWait, 1);
        EXPECT_EQ(effectId, 7);
    }
}

TEST_F(EffectsCommandsTest, AttackWithAStateOutsideOneToFiveKeepsTheCoverOverTheScreen)
{
    WriteSolidPng("./back/black.jpg", 8, 8, 0, 0, 0);
    WriteSolidPng("./06/cut.png", 8, 8, 255, 0, 0);
    const struct {
        const char* line;
        int state;
    } cases[] = {
        {"@@attack,./06/cut.png,6,3", 6},
        {"@@attack,./06/cut.png,9,3", 9},
        {"@@attack,./06/cut.png,0,3", 0},
        {"@@attack,./06/cut.png,-2,3", -2},
        {"@@attack,./06/cut.png,99999999999999999999,3", 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(Line(c.line), 1);
        EXPECT_EQ(attackState, c.state);
        for (int f = 0; f < 40; f++) {
            auto draws = EffectFrame();
            const KitDrawCall* cover = FindDraw(draws, blackBackImage);
            ASSERT_NE(cover, nullptr) << "frame " << f;
            EXPECT_EQ(cover->x1, 0);
            EXPECT_EQ(cover->y1, 0);
            EXPECT_EQ(cover->x2, static_cast<int>(1920 * xScale));
            EXPECT_EQ(cover->y2, static_cast<int>(1080 * yScale));
        }
    }
    ASSERT_EQ(Line("@@attack"), 1);
    EXPECT_EQ(attackState, 1);
}

TEST_F(EffectsCommandsTest, UsaModeSwitchesPairsAndReadsAWrongValueAsAName)
{
    UseWindowSize(960, 540);
    LoadUsaHudImages();
    ASSERT_EQ(Line("@@usaMode,standBy,on,supression,off"), 1);
    EXPECT_EQ(usaHud.standbyShown, usaHud.standbyOnImage);
    EXPECT_EQ(usaHud.suppressionShown, usaHud.suppressionOffImage);
    ASSERT_EQ(Line("@@usaMode,supression,on,highFration,on"), 1);
    EXPECT_EQ(usaHud.suppressionOn, 1);
    EXPECT_EQ(usaHud.highFrequencyOn, 1);
    // A wrong value is traced and then read as the next mode name; a line with a wrong pair
    // applies none of its pairs, also not those before it.
    EXPECT_EQ(Line("@@usaMode,highFration,off,standBy,supression,off"), 0);
    EXPECT_TRUE(Traced("スタンバイモードの指定がおかしいかもしれないね"));
    EXPECT_FALSE(Traced("ハイフレーションモードを終了するよ"));
    EXPECT_EQ(usaHud.highFrequencyOn, 1);
    EXPECT_EQ(usaHud.suppressionOn, 1);
    ASSERT_EQ(Line("@@usaMode,standBy,off,supression,off"), 1);
    EXPECT_EQ(usaHud.standbyShown, usaHud.standbyOffImage);
    EXPECT_EQ(usaHud.suppressionOn, 0);
    // A mode without its value is switched off.
    ASSERT_EQ(Line("@@usaMode,highFration"), 1);
    EXPECT_EQ(usaHud.highFrequencyOn, 0);
    ASSERT_EQ(Line("@@ecm,on"), 1);
    EXPECT_EQ(usaHud.ecmShown, usaHud.ecmOnImage);
    EXPECT_EQ(usaHud.radarShown, usaHud.radarOnImage);
    ASSERT_EQ(Line("@@ecm"), 1);
    EXPECT_EQ(usaHud.ecmOn, 0);
    EXPECT_EQ(usaHud.radarShown, usaHud.radarOffImage);
}

TEST_F(EffectsCommandsTest, HundredRepeatsKeepTheHandleCountFlat)
{
    UseWindowSize(960, 540);
    ShowBackground();
    WriteSolidPng("./back/black.jpg", 8, 8, 0, 0, 0);
    WriteSolidPng("./back/NoData.jpg", 8, 8, 90, 90, 90);
    WriteSolidPng("./06/cut.png", 8, 8, 255, 0, 0);
    WriteSolidPng("./06/face.png", 8, 8, 0, 255, 0);
    ASSERT_TRUE(MakeTestSound("./se/shot.ogg"));
    WriteHudImages();
    const struct {
        const char* line;
        int frames;   // frames drawn after each repeat
    } cases[] = {
        {"@@attack,./06/cut.png,3,3", 1},
        {"@@attack,./06/cut.png,1,3", 0},
        {"@@attack", 1},
        {"@@blood", 1},
        {"@@shoot,2,10,./se/shot.ogg", 1},
        {"@@filter,blue", 1},
        {"@@run", 1},
        {"@@timePassed", 1},
        {"@@armerOn", 0},   // drawn, the start-up loads each phase's pictures in turn (see the HUD's tests)
        {"@@armerOff", 1},
        {"@@ecm,on", 0},
        {"@@usaMode,standBy,on", 0},
        {"@@comWindow,./06/face.png", 1},
        {"@@comWindow,./06/nobody.png", 1},
        {"@@zoomWin,./06/face.png", 1},
        {"@@zoomWin,100,100,400,300", 1},
        {"@@usaAlart,on", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ResetScreenEffects();   // no sequence of an earlier case ends (and frees) during this one
        ASSERT_EQ(Line(c.line), 1);
        for (int f = 0; f < c.frames; f++) EffectFrame();
        int live = KitHandleLiveCount();
        for (int i = 0; i < 100; i++) {
            Line(c.line);
            for (int f = 0; f < c.frames; f++) EffectFrame();
        }
        EXPECT_EQ(KitHandleLiveCount(), live);
        sequenceWait = 0;
    }
    // The return to the title lets go of everything the effects and the display hold.
    ResetScreenEffects();
    ResetUsaHud();
    EXPECT_EQ(attackImage, -1);
    EXPECT_EQ(shotSound, -1);
    EXPECT_EQ(usaHud.comImage, -1);
    EXPECT_EQ(usaHud.zoomImage, -1);
}

TEST_F(EffectsCommandsTest, LongTextsAreCutToTheirFields)
{
    const std::string name(600, 'a');
    const std::string lines[] = {
        "@@attack," + name + ",3,3", "@@timePassed," + name, "@@comWindow," + name, "@@zoomWin," + name,
        "@@shoot,2,5,./se/" + name,
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line.substr(0, 14));
        EXPECT_EQ(Line(line.c_str()), 1);
    }
    EXPECT_EQ(std::strlen(effectImageName), sizeof effectImageName - 1);
    EXPECT_EQ(std::strlen(timeNextBack), sizeof timeNextBack - 1);
    EXPECT_EQ(std::strlen(usaHud.comName), sizeof usaHud.comName - 1);
    EXPECT_EQ(std::strlen(usaHud.zoomName), sizeof usaHud.zoomName - 1);
}

TEST_F(EffectsCommandsTest, ReturnToTitleClearsEffectsAndDisplay)
{
    WriteHudImages();
    WriteSolidPng("./back/black.jpg", 8, 8, 0, 0, 0);
    ASSERT_EQ(Line("@@attack,./back/black.jpg,3,3"), 1);
    ASSERT_EQ(Line("@@filter,blue"), 1);
    ASSERT_EQ(Line("@@filter,past"), 1);
    ASSERT_EQ(Line("@@run"), 1);
    ASSERT_EQ(Line("@@timePassed"), 1);
    ASSERT_EQ(Line("@@armerOn"), 1);
    ASSERT_EQ(Line("@@usaAlart,on"), 1);
    ResetToTitle();
    EXPECT_EQ(attackState, 1);
    EXPECT_EQ(effectId, 0);
    EXPECT_EQ(pastOn | blueOn | runOn | timePassedOn, 0);
    EXPECT_EQ(usaHudOn, 0);
    EXPECT_EQ(usaHud.alertOn, 0);
    EXPECT_EQ(usaHud.bootFade, 255);
    EXPECT_EQ(usaHud.circleImage, -1);
    EXPECT_EQ(sequenceWait, 0);
    EXPECT_FALSE(IsAnyFilterOn());
}
