// The settings row: reading, ranges, NULL columns, missing database, defaults, text speed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <cstring>

#include "game/settings/settings.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "support/game_fixture.h"

namespace {

// Each test installs kit automation and enters a fresh temporary game folder. TearDown undoes
// these steps in reverse order, ending the library first.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KitAutomationInstall();
        ASSERT_FALSE(EnterTempGameFolder().empty());
    }
    void TearDown() override
    {
        EndLibrary();   // the fonts made from the settings
        KitAutomationUninstall();
        LeaveTempGameFolder();
    }

    // Writes the game databases with this single row, then reads them. Because ASSERT_TRUE is
    // inside a void helper, a failure returns from the helper before LoadSettings, and the calling
    // test continues.
    void LoadRow(const GameSettingsRow& row)
    {
        ASSERT_TRUE(MakeGameDatabases({row}));
        LoadSettings();
    }
};

TEST_F(SettingsTest, TextSpeedGivesFrameWaitAndFadeStep)
{
    struct Case { const char* speed; int wait; float divisor; };
    // With dgmVol "10" the BGM volume is 255, so the fade step is 255 divided by the case's
    // divisor: speeds 1 and 2 give 8.5, speed 3 gives 25.5 and speed 4 gives 51.
    const Case cases[] = {{"1", 5, 30}, {"2", 5, 30}, {"3", 15, 10}, {"4", 30, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        GameSettingsRow row;
        row.speed = c.speed;
        row.dgmVol = "10";
        LoadRow(row);
        EXPECT_EQ(frameWaitMs, c.wait);
        EXPECT_FLOAT_EQ(bgmFadeStep, 255 / c.divisor);
        // Both database files are removed between cases, so the next LoadRow starts from no files.
        remove("Description");
        remove("vector");
    }
    // A speed outside 1-4 keeps the frame wait.
    GameSettingsRow row;
    // The 30 expected below is what the speed "4" case left behind. textSpeed itself stores 7
    // unchanged.
    row.speed = "7";
    LoadRow(row);
    EXPECT_EQ(frameWaitMs, 30);
    EXPECT_EQ(textSpeed, 7);
}

TEST_F(SettingsTest, SetTextSpeedMovesFadeStepWithFrameWait)
{
    // The fade step is bgmVolume divided by 5, 10 or 30 for speeds 4, 3 and 1: 150/5 = 30, 150/10
    // = 15, 150/30 = 5. Speed 0 gets the same 5 ms wait as speed 1.
    bgmVolume = 150;
    SetTextSpeed(4);
    EXPECT_EQ(frameWaitMs, 30);
    EXPECT_FLOAT_EQ(bgmFadeStep, 30.0f);
    SetTextSpeed(3);
    EXPECT_FLOAT_EQ(bgmFadeStep, 15.0f);
    SetTextSpeed(1);
    EXPECT_FLOAT_EQ(bgmFadeStep, 5.0f);
    SetTextSpeed(0);
    EXPECT_EQ(frameWaitMs, 5);
}

TEST_F(SettingsTest, WindowOpacityLevels)
{
    struct Case { const char* pct; int level; int alpha; };
    // The alpha is level × 255 / 10, truncated: 5 gives 127 (127.5) and 3 gives 76 (76.5). The
    // out-of-range values 11 and -1 read as level 5, not the 3 left by the previous case.
    const Case cases[] = {{"10", 10, 255}, {"0", 0, 0}, {"5", 5, 127}, {"3", 3, 76},
                          {"11", 5, 127}, {"-1", 5, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pct);
        GameSettingsRow row;
        row.windowPct = c.pct;
        LoadRow(row);
        EXPECT_EQ(opacityLevel, c.level);
        EXPECT_EQ(windowAlpha, c.alpha);
        remove("Description");
        remove("vector");
    }
}

TEST_F(SettingsTest, LevelsGiveVolumesAndAreClampedOnRead)
{
    struct Case { const char* bgm; const char* se; const char* main; int bgmLevel, bgmVolume, seLevel, seVolume, mainLevel; };
    // The volume is level × 25.5, truncated: 3 gives 76 and 5 gives 127. Levels are clamped on
    // read: 15 becomes 10, -2 becomes 0 and 99 becomes 10.
    const Case cases[] = {
        {"3", "5", "10", 3, 76, 5, 127, 10},
        {"10", "0", "5", 10, 255, 0, 0, 5},
        {"15", "-2", "99", 10, 255, 0, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bgm);
        GameSettingsRow row;
        row.dgmVol = c.bgm;
        row.seVol = c.se;
        row.mainVol = c.main;
        LoadRow(row);
        EXPECT_EQ(bgmLevel, c.bgmLevel);
        EXPECT_EQ(bgmVolume, c.bgmVolume);
        EXPECT_EQ(seLevel, c.seLevel);
        EXPECT_EQ(seVolume, c.seVolume);
        EXPECT_EQ(mainLevel, c.mainLevel);
        remove("Description");
        remove("vector");
    }
}

TEST_F(SettingsTest, WindowSizeSetsDrawingSizeAndScale)
{
    struct Case { const char* size; int width, height; unsigned char full; };
    // The scale is the drawing size over 1920×1080: size 2 gives 960/1920 = 0.5 on both axes. Only
    // size 3 turns on full screen.
    const Case cases[] = {{"1", 1280, 720, 0}, {"2", 960, 540, 0}, {"3", 1920, 1080, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        GameSettingsRow row;
        row.windowSize = c.size;
        LoadRow(row);
        EXPECT_EQ(windowSize, atoi(c.size));
        EXPECT_EQ(windowWidth, c.width);
        EXPECT_EQ(windowHeight, c.height);
        EXPECT_EQ(fullScreen, c.full);
        EXPECT_DOUBLE_EQ(xScale, c.width / 1920.0);
        EXPECT_DOUBLE_EQ(yScale, c.height / 1080.0);
        remove("Description");
        remove("vector");
    }
    // Any other size changes nothing of the window.
    GameSettingsRow row;
    // The expected 1920 and full-screen 1 are what the size "3" case left behind.
    row.windowSize = "7";
    LoadRow(row);
    EXPECT_EQ(windowWidth, 1920);
    EXPECT_EQ(fullScreen, 1);
}

TEST_F(SettingsTest, FlagsAndFontAreRead)
{
    GameSettingsRow row;
    row.mouseDesign = "1";
    row.mouseAuto = "1";
    row.skip = "1";
    // The font value carries its own single quotes, while the numeric columns and NULL are given
    // bare.
    row.font = "'ＭＳ ゴシック'";
    LoadRow(row);
    EXPECT_EQ(mouseDesign, 1);
    EXPECT_EQ(mouseAutoHide, 1);
    EXPECT_EQ(skipReadOnly, 1);
    // fontName holds the converted bytes, not the UTF-8 text; the trace line below shows the name
    // in readable form.
    EXPECT_STREQ(fontName, "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e");
    EXPECT_TRUE(TraceContains("設定を読み込んでおいたよ"));
    EXPECT_TRUE(TraceContains("読み込んだフォント名はＭＳ ゴシックだけどあってるかな？"));
    // Values other than 1 are off.
    remove("Description");
    remove("vector");
    // The same row is loaded again with only mouseDesign changed to a value other than 1.
    row.mouseDesign = "2";
    LoadRow(row);
    EXPECT_EQ(mouseDesign, 0);
}

TEST_F(SettingsTest, NullColumnsKeepTheCurrentValues)
{
    // The globals are set to non-default values first, so that a NULL column overwriting them
    // would be visible.
    bgmLevel = 7;
    frameWaitMs = 15;
    strcpy(fontName, "Keep");
    GameSettingsRow row;
    row.dgmVol = "NULL";
    row.speed = "NULL";
    row.font = "NULL";
    row.windowPct = "NULL";
    LoadRow(row);
    EXPECT_EQ(bgmLevel, 7);
    EXPECT_EQ(frameWaitMs, 15);
    EXPECT_STREQ(fontName, "Keep");
    EXPECT_EQ(opacityLevel, 5);
}

TEST_F(SettingsTest, LongFontNameIsCutAtACharacterBoundary)
{
    GameSettingsRow row;
    // 40 two-byte characters: 80 bytes in code page 932, more than the 63 that fit.
    std::string name;
    for (int i = 0; i < 40; ++i) name += "あ";
    row.font = "'" + name + "'";
    LoadRow(row);
    // Worked numbers: 63 bytes would end halfway through the 32nd two-byte character, so the name
    // stops at 62 bytes, which is 31 whole characters. Every even offset then holds the lead byte
    // 0x82.
    EXPECT_EQ(strlen(fontName), 62u);
    for (size_t i = 0; i < 62; i += 2) EXPECT_EQ(static_cast<unsigned char>(fontName[i]), 0x82);
}

TEST_F(SettingsTest, LastOfSeveralRowsWins)
{
    GameSettingsRow first, second;
    first.dgmVol = "2";
    second.dgmVol = "8";
    // Both rows go into the database; bgmLevel ends at the second row's 8, not the first row's 2.
    ASSERT_TRUE(MakeGameDatabases({first, second}));
    LoadSettings();
    EXPECT_EQ(bgmLevel, 8);
}

// How "Description" is damaged: each case leaves no settings row to read.
struct DamageCase {
    // The name labels each parameterized case; damage prepares the folder before LoadSettings
    // runs.
    const char* name;
    void (*damage)();
};

// Lets gtest print a case by its name instead of by its raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

void WriteBytes(const char* path, const std::string& bytes)
{
    // The ASSERT_NE returns from this void helper on failure, so nothing is written or closed with
    // a null file.
    FILE* f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Reuses SettingsTest's SetUp and TearDown, with one DamageCase per instance.
class DamagedSettingsTest : public SettingsTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedSettingsTest, GiveTheDefaultsWithFontsAndOneLineOnStandardError)
{
    // The damage is applied before stderr is captured, so only LoadSettings' output is compared.
    GetParam().damage();
    ::testing::internal::CaptureStderr();
    LoadSettings();
    LoadSettings();   // start-up reads twice, and the title once more
    std::string err = ::testing::internal::GetCapturedStderr();
    // Exactly one line is expected, even though LoadSettings ran twice.
    EXPECT_EQ(err, "marnevo: the settings in \"Description\" could not be read; playing with the default settings\n");
    EXPECT_EQ(mainLevel, 10);
    EXPECT_EQ(bgmVolume, 127);
    EXPECT_EQ(opacityLevel, 10);
    EXPECT_EQ(windowAlpha, 255);
    EXPECT_EQ(textSpeed, 3);
    EXPECT_EQ(frameWaitMs, 15);
    EXPECT_EQ(windowSize, 1);
    EXPECT_EQ(windowWidth, 1280);
    EXPECT_EQ(windowHeight, 720);
    // The story has text: the four fonts exist.
    for (KitHandle font : {textFont, edgeTextFont, rubyFont, rubyEdgeFont}) EXPECT_GT(font, 0);
}

// The last argument builds each test's name from DamageCase::name, for example "Truncated".
INSTANTIATE_TEST_SUITE_P(
    Settings, DamagedSettingsTest,
    ::testing::Values(
        DamageCase{"Missing", [] {}},
        DamageCase{"Empty", [] { WriteBytes("Description", ""); }},
        DamageCase{"Garbage", [] { WriteBytes("Description", std::string(5000, 'x')); }},
        DamageCase{"Truncated",
                   [] {
                       ASSERT_TRUE(MakeGameDatabases());
                       // Cuts the valid file down to its first 1500 bytes.
                       ASSERT_EQ(truncate("Description", 1500), 0);
                   }},
        DamageCase{"NoTable",
                   [] {
                       ASSERT_TRUE(MakeGameDatabases());
                       // Leaves a valid database file that has no t_parameter table.
                       ASSERT_TRUE(ExecSqlForTest("DROP TABLE t_parameter"));
                   }},
        DamageCase{"NoRow", [] { ASSERT_TRUE(MakeGameDatabases({})); }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, MissingDatabaseIsNotCreated)
{
    // No database was made in this test, so the read fails, and the stat below shows that the
    // failed read did not create "Description".
    LoadSettings();
    EXPECT_TRUE(TraceContains("ごめんね失敗したみたいだ"));
    EXPECT_TRUE(TraceContains("失敗……？そんなはずは……"));
    struct stat st;
    EXPECT_NE(stat("Description", &st), 0);
}

TEST_F(SettingsTest, ALaterFailedReadKeepsWhatWasRead)
{
    GameSettingsRow row;
    row.speed = "4";
    row.dgmVol = "2";
    LoadRow(row);
    // After one good read the file is removed, so the second read fails. It prints nothing to
    // stderr and keeps the values of the first read.
    remove("Description");
    ::testing::internal::CaptureStderr();
    LoadSettings();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(frameWaitMs, 30);
    EXPECT_EQ(bgmLevel, 2);
}

TEST_F(SettingsTest, DefaultsLeaveWindowSizeAndFont)
{
    GameSettingsRow row;
    row.windowSize = "2";
    row.font = "'Keep'";
    row.dgmVol = "9";
    row.speed = "1";
    LoadRow(row);
    // ResetSettingsToDefaults keeps the window size (2, so 960 wide) and the font, and resets
    // everything else. The fade step becomes 127 / 10 = 12.7 for text speed 3.
    ResetSettingsToDefaults();
    EXPECT_EQ(windowSize, 2);
    EXPECT_EQ(windowWidth, 960);
    EXPECT_STREQ(fontName, "Keep");
    EXPECT_EQ(bgmLevel, 5);
    EXPECT_EQ(bgmVolume, 127);
    EXPECT_EQ(opacityLevel, 10);
    EXPECT_EQ(windowAlpha, 255);
    EXPECT_EQ(mouseDesign, 1);
    EXPECT_EQ(textSpeed, 3);
    EXPECT_EQ(frameWaitMs, 15);
    EXPECT_FLOAT_EQ(bgmFadeStep, 12.7f);
}

}  // namespace
