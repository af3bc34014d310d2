// A slot that cannot be restored whole is not restored at all: the running game stays as it
// was.
#include <gtest/gtest.h>

#include <string>

#include "game/core/core.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "support/save_fixture.h"

namespace {

TEST_F(SaveTest, ADamagedSaveLeavesTheRunningGameAsItWas)
{
    StartStory();
    PlayTo(kLineCharacter, 1);
    ASSERT_TRUE(WriteSaveSlot(9));
    PlayTo(kLineCg, 1);

    struct Case {
        const char* what;
        const char* damage;
    } cases[] = {
        {"no t_usa row", "delete from t_usa where sv_id = 9"},
        {"no t_save_detail row", "delete from t_save_detail where id = 9"},
        {"a script that does not load", "update t_save set scriptName = './script/none.qdz7' where id = 9"},
        {"a line past the script's end", "update t_save set line = 22 where id = 9"},
        {"a negative line", "update t_save set line = -3 where id = 9"},
        {"an image id beyond 20", "update t_gnode set nodeId = 25 where id = 163"},
        {"a stage slot 0 with an image", "update t_gvnode set graphId = 0 where id = 163"},
        {"a stage slot beyond 20", "update t_gvnode set graphId = 99 where id = 163"},
        {"a zoom of 0", "update t_save_detail set zoom = 0 where id = 9"},
        {"text in the line column", "update t_save set line = 'abc', scriptName = NULL where id = 9"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(MakeShippedDatabases("--script ./script/test.qdz7=0 --cg pic"));
        ASSERT_TRUE(WriteSaveSlot(9));
        ASSERT_TRUE(ExecSqlForTest(c.damage)) << c.what;
        ASSERT_TRUE(WriteSaveSlot(10));   // the running game, to compare with
        GameSnapshot before = CaptureGame();
        EXPECT_FALSE(RestoreSaveSlot(scriptStore, 9)) << c.what;
        ExpectSameGame(before, CaptureGame(), c.what);
        EXPECT_EQ(scene, SCENE_PLAY) << c.what;
        EXPECT_STREQ(scriptStore.name, "./script/test.qdz7") << c.what;
    }
}

}  // namespace
