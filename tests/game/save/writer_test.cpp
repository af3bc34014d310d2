// The slot writer's rows, and saves that fail: the slot keeps its old save, whole.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>

#include "game/core/core.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "game/sound/sound.h"
#include "support/save_fixture.h"
#include "support/image_fixture.h"

namespace {

// Every column of a slot's rows in the six tables, as one text.
std::string SlotRows(int slot)
{
    // The slot number goes into the SQL as text, so every subquery below is filtered to this one
    // slot.
    std::string s = std::to_string(slot);
    // Each slot owns twenty node rows, ids 20 * slot - 19 to 20 * slot: slot 37 owns 721 to 740,
    // and slot 4 owns 61 to 80, which is why a later case deletes t_gvnode row 80.
    std::string nodes = "(20 * " + s + " - 19) and (20 * " + s + ")";
    // The union joins one text per table, and quote() keeps an SQL NULL apart from text. Any
    // changed, added or missing row in the six tables therefore changes the string compared before
    // and after a failed write.
    return QueryDescription("select group_concat(v, '|') from ("
                 "select quote(name)||quote(message)||line||quote(scriptName)||quote(Screen)||quote(savedYmd) v "
                 "from t_save where id = " + s +
                 " union all select quote(message)||quote(ruby)||rubyFlg||quote(BGM)||zoom||centerFlg||"
                 "quote(centerWhiteFlg)||quote(cg) from t_save_detail where id = " + s +
                 " union all select arm_flg from t_usa where sv_id = " + s +
                 " union all select group_concat(nodeId||quote(graphName)) from t_gnode where id between " + nodes +
                 " union all select group_concat(graphId||','||nodeId||','||bright||','||x||','||mode) from t_gvnode "
                 "where id between " + nodes + " union all select dash||past||blue from t_effect where svId = " + s +
                 ")");
}

TEST_F(SaveTest, WritesEverySaveTableOfTheSlot)
{
    StartStory();
    PlayTo(kLineCharacter, 1);
    // This is the thumbnail the writer copies to ./save/save37.png, as the stat check below
    // confirms.
    ASSERT_TRUE(WriteSolidPng("./save/kari.png", 16, 9, 1, 2, 3));
    ASSERT_TRUE(WriteSaveSlot(37));
    EXPECT_EQ(QueryDescription("select line from t_save where id = 37"), std::to_string(kLineCharacter));
    EXPECT_EQ(QueryDescription("select name from t_save where id = 37"), "ミナ");
    EXPECT_EQ(QueryDescription("select Screen from t_save where id = 37"), "./save/save37.png");
    // The ruby columns hold the text "null", not SQL NULL. With || a real NULL would make the
    // whole result NULL.
    EXPECT_EQ(QueryDescription("select ruby||ruby2||ruby3||rubyFlg from t_save_detail where id = 37"), "nullnullnull0");
    // centerWhiteFlg is a real SQL NULL here, so quote() gives NULL.
    EXPECT_EQ(QueryDescription("select quote(centerWhiteFlg)||centerFlg from t_save_detail where id = 37"), "NULL0");
    EXPECT_EQ(QueryDescription("select cg from t_save_detail where id = 37"), "null");
    // Slot 37 owns node rows 721 to 740: image 3 in the character slot, row 723.
    EXPECT_EQ(QueryDescription("select nodeId||' '||graphName from t_gnode where id = 723 and saveNo = 37"), "3 ./07/c1.png");
    EXPECT_EQ(QueryDescription("select graphId||' '||nodeId from t_gvnode where id = 723"), "3 3");
    // Eighteen of slot 37's twenty node rows are stored empty, with node id 0 and an empty name.
    EXPECT_EQ(QueryDescription("select count(*) from t_gnode where saveNo = 37 and nodeId = 0 and graphName = ''"), "18");
    EXPECT_EQ(QueryDescription("select currentLine from t_scenario"), std::to_string(kLineCharacter + 1));
    struct stat st {};
    EXPECT_EQ(stat("./save/save37.png", &st), 0) << "the thumbnail is copied";
    // The shown page's record of the slot (entry 6) follows the database, with its thumbnail.
    EXPECT_EQ(saveSlots[6].line, kLineCharacter);
    EXPECT_STREQ(saveSlots[6].thumbnailPath, "./save/save37.png");
    EXPECT_GT(slotThumbnails[6], 0);
}

TEST_F(SaveTest, BgmNameIsStoredWholeAndAStoppedBgmRestoresAsNone)
{
    // A Japanese name longer than 52 bytes.
    const std::string longName = "./bgm/とても長い名前のテーマ曲ファイル_第二楽章_アレンジ版.ogg";
    // The table stores the name in UTF-8 while bgmName holds it in Shift-JIS, as the checks on the
    // name after the load compare.
    ASSERT_TRUE(MakeTestSound(longName, "ogg", "0.5"));
    StartStory();
    PlayTo(kLineFirstMessage, 1, 2);
    StartBgm(ToSjis(longName).c_str(), 1);
    ASSERT_TRUE(WriteSaveSlot(2));
    EXPECT_EQ(QueryDescription("select BGM from t_save_detail where id = 2"), longName);
    StopBgm();
    ASSERT_TRUE(RestoreSaveSlot(scriptStore, 2));
    EXPECT_EQ(std::string(bgmName), ToSjis(longName));
    EXPECT_EQ(IsSoundPlaying(bgmHandle), 1);

    // The text "NULL" in bgmName stands for no music. Saving it and then loading must stop the
    // theme started just before the load.
    strcpy(bgmName, "NULL");   // what "@@bgm,NULL" leaves
    StopBgm();
    ASSERT_TRUE(WriteSaveSlot(2));
    StartBgm("./bgm/theme.ogg", 1);
    ASSERT_TRUE(RestoreSaveSlot(scriptStore, 2));
    EXPECT_EQ(bgmHandle, -1) << "no BGM plays";
    EXPECT_STREQ(bgmName, "NULL");
}

// A slot keeps whether its music loops: a BGM played once loads to play once from its start,
// and one that had ended loads as none. A name without the mark, as every slot saved before it
// holds, loops.
TEST_F(SaveTest, ASlotKeepsAMusicPlayedOnceAsItStood)
{
    // loop is StartBgm's loop flag, playedMs is the clock advanced before the save, column is the
    // stored BGM text, and name is bgmName after the load.
    struct Case {
        const char* what;
        int loop, playedMs;
        const char* column;
        const char* name;   // bgmName after the load
        bool playing, looped;
    } cases[] = {
        {"looped", 1, 1500, "./bgm/theme.ogg", "./bgm/theme.ogg", true, true},
        {"played once, still playing", 0, 500, "./bgm/theme.ogg,noLoop", "./bgm/theme.ogg", true, false},
        {"played once, ended", 0, 1100, "NULL", "NULL", false, false},
    };
    for (const Case& c : cases) {
        StartStory();
        PlayTo(kLineFirstMessage, 1, 2);
        StartBgm("./bgm/theme.ogg", c.loop);
        // 500 ms leaves the once-played sound playing, and 1100 ms has ended it, as the cases
        // expect.
        KitAutomationAdvanceClock(c.playedMs);
        ASSERT_TRUE(WriteSaveSlot(2)) << c.what;
        EXPECT_EQ(QueryDescription("select BGM from t_save_detail where id = 2"), c.column) << c.what;
        StopBgm();
        ASSERT_TRUE(RestoreSaveSlot(scriptStore, 2)) << c.what;
        EXPECT_STREQ(bgmName, c.name) << c.what;
        EXPECT_EQ(IsSoundPlaying(bgmHandle), c.playing ? 1 : -1) << c.what;
        // IsSoundLooping gives 1 for a looping sound, 0 for one playing once, and -1 when no sound
        // is loaded.
        EXPECT_EQ(IsSoundLooping(bgmHandle), c.looped ? 1 : c.playing ? 0 : -1) << c.what;
        if (c.playing) {
            // However long it had played, a restored BGM starts from position 0.
            EXPECT_EQ(GetSoundPosition(bgmHandle), 0) << c.what << ": from its start";
        }
    }
}

// Saves that cannot be written fail as a whole: every table keeps the slot's old save, the
// page record and the thumbnail stay, and the writer says so.
TEST_F(SaveTest, AFailedSaveKeepsTheOldSaveWhole)
{
    StartStory();
    PlayTo(kLineFirstMessage, 1, 2);
    // A grey thumbnail for the first save. Each failing case writes a red one, so a copied
    // thumbnail would show up as a change.
    ASSERT_TRUE(WriteSolidPng("./save/kari.png", 16, 9, 10, 10, 10));
    ASSERT_TRUE(WriteSaveSlot(4));
    const std::string oldRows = SlotRows(4);
    const SaveSlotRecord oldRecord = saveSlots[3];
    // Moving to another line makes a successful write change the rows, so an unchanged SlotRows
    // shows the write really failed.
    PlayTo(kLineCharacter, 1, 2);   // a different game to save

    struct Case {
        const char* what;
        // breakIt runs just before the write and mendIt after it, so the database can be read
        // again for the comparison.
        std::function<void()> breakIt, mendIt;
    } cases[] = {
        {"the database cannot be written (its journal cannot be made)",
         [] { mkdir("Description-journal", 0755); }, [] { rmdir("Description-journal"); }},
        {"another connection holds a lock", [] {}, [] {}},
        {"a node row is missing", [] { ExecSqlForTest("delete from t_gvnode where id = 80"); },
         [] { ExecSqlForTest("insert into t_gvnode (id, saveNo) values (80, 4)"); }},
        {"the effect row is missing", [] { ExecSqlForTest("delete from t_effect where svId = 4"); },
         [] { ExecSqlForTest("insert into t_effect (svId) values (4)"); }},
        {"the database is missing", [] { rename("Description", "Description.away"); },
         [] { rename("Description.away", "Description"); }},
    };
    for (const Case& c : cases) {
        sqlite3* locker = nullptr;
        // The lock case is found by its description. Its lambdas do nothing; a second connection
        // holding BEGIN EXCLUSIVE keeps the writer from getting a write lock.
        if (std::string(c.what).find("lock") != std::string::npos) {
            ASSERT_EQ(sqlite3_open("Description", &locker), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        // In the journal case, a directory at the rollback journal's path keeps SQLite from
        // creating the journal, so no write can commit.
        c.breakIt();
        ASSERT_TRUE(WriteSolidPng("./save/kari.png", 16, 9, 200, 0, 0));
        EXPECT_FALSE(WriteSaveSlot(4)) << c.what;
        // The exclusive lock is released before SlotRows reads the slot, or that read would be
        // blocked as well.
        if (locker) {
            sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(locker);
        }
        c.mendIt();
        EXPECT_EQ(SlotRows(4), oldRows) << c.what;
        EXPECT_EQ(saveSlots[3].line, oldRecord.line) << c.what;
        EXPECT_STREQ(saveSlots[3].savedYmd, oldRecord.savedYmd) << c.what;
    }
    // After all five failures, the first save still restores to the line after kLineFirstMessage.
    ASSERT_TRUE(RestoreSaveSlot(scriptStore, 4));
    EXPECT_EQ(scriptStore.currentLine, kLineFirstMessage + 1) << "the old save still loads";
}

TEST(SaveDateText, HasTwoBlanksBeforeTheWeekdayAndNoLeadingZeros)
{
    struct Case {
        // The weekday counts from 0 for Sunday, as the cases show: 0 is SUN, 3 is WED, 4 is THU, 6
        // is SAT.
        int year, month, day, weekday;
        const char* text;
    } cases[] = {
        {2024, 3, 7, 4, "2024/3/7  (THU)"},
        {2024, 12, 25, 3, "2024/12/25  (WED)"},
        {2026, 1, 4, 0, "2026/1/4  (SUN)"},
        {2026, 10, 10, 6, "2026/10/10  (SAT)"},
    };
    for (const Case& c : cases) {
        char text[64];
        // The buffer size is passed with the buffer. The cases expect no zero padding, as in
        // 2024/3/7, and two spaces before the weekday in brackets.
        FormatSaveDate(c.year, c.month, c.day, c.weekday, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

}  // namespace
