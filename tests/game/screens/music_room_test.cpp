// The music room: reading the list, picking, Play, Stop and Loop by clicks with the track's
// state after each, the ways out and the handles over many visits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/screens/screens.h"
#include "kit/kit.h"
#include "room_fixture.h"
#include "support/game_fixture.h"

namespace {

const char* const kList = "./bgm/BgmList_1.txt";

// Window pixels of the controls' middles (design centres scaled).
const int kButtonY = Px(520);
const int kPlayX = Px(874), kStopX = Px(959), kLoopX = Px(1049);
const int kExitX = Px(959), kExitY = Px(1061);
int BarX(int bar) { return Px(bar < 10 ? 383 : 1536); }
int BarY(int bar) { return Px(218 + 72 * (bar % 10)); }

// The room is entered before the first dispatch, so the room frame that reads poll p is the
// frame presented p - 1-th.
const FrameRecord& RoomFrameOfPoll(const std::vector<FrameRecord>& frames, int poll)
{
    const FrameRecord& frame = frames.at(poll - 1);
    EXPECT_EQ(frame.scene, SCENE_MUSIC_ROOM) << "poll " << poll;
    return frame;
}

using MusicRoomTest = ExtraRoomTest;

struct ListCase {
    const char* name;
    std::string list;                  // UTF-8, written as code page 932
    std::vector<std::string> titles;   // what is stored, without line ends
    int pickBar;
    std::string pickedPath;            // UTF-8; the menu music when the pick names nothing
};

void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string Repeat(char c, int n) { return std::string(n, c); }

std::vector<std::string> Numbered(int count)
{
    std::vector<std::string> titles;
    for (int i = 0; i < count; ++i) titles.push_back("Track" + std::to_string(i));
    return titles;
}

std::string Lines(const std::vector<std::string>& titles)
{
    std::string text;
    for (const std::string& t : titles) text += t + "\n";
    return text;
}

std::vector<std::string> FirstOf(std::vector<std::string> titles, size_t n)
{
    titles.resize(std::min(titles.size(), n));
    return titles;
}

const ListCase kListCases[] = {
    {"LineFeeds", "Menu\n星空\nMatsuri\n", {"Menu", "星空", "Matsuri"}, 1, "./bgm/星空.mp3"},
    {"CrLf", "Menu\r\n星空\r\n", {"Menu", "星空"}, 1, "./bgm/星空.mp3"},
    {"LastLineWithoutLineFeed", "Menu\nYoake", {"Menu", "Yoake"}, 1, "./bgm/Yoake.mp3"},
    {"EmptyTitleNamesNothing", "Menu\n\nMatsuri\n", {"Menu", "", "Matsuri"}, 1, "./bgm/Menu.mp3"},
    {"LongLineGoesOnAsTheNextTitle", Repeat('a', 40) + "\nB\n", {Repeat('a', 34), Repeat('a', 6), "B"}, 0,
     "./bgm/" + Repeat('a', 34) + ".mp3"},
    {"CrLfCutAtTheSplit", Repeat('a', 33) + "\r\nB\r\n", {Repeat('a', 33), "", "B"}, 2, "./bgm/B.mp3"},
    {"MoreThanTwentyShowTwenty", Lines(Numbered(25)), Numbered(25), 19, "./bgm/Track19.mp3"},
    {"FortyAreKept", Lines(Numbered(45)), Numbered(40), 10, "./bgm/Track10.mp3"},
};

class MusicListTest : public ExtraRoomTest, public ::testing::WithParamInterface<ListCase> {};

}  // namespace

TEST_P(MusicListTest, StoresShowsAndPicksTheTitles)
{
    const ListCase& c = GetParam();
    StartPlayScreen();
    ASSERT_TRUE(WriteFileBytes(kList, ToSjis(c.list)));
    Enter(SCENE_MUSIC_ROOM);
    RunFrames(12, [&](int poll, KitInjectedInput& in) {
        in.mouseX = BarX(c.pickBar);
        in.mouseY = BarY(c.pickBar);
        in.mouseButtons = poll == 3 ? MOUSE_LEFT : 0;
        in.keys[KEY_ESCAPE] = poll == 6;
    });
    ASSERT_EQ(musicTitleCount, static_cast<int>(c.titles.size()));
    for (size_t i = 0; i < c.titles.size(); ++i) EXPECT_EQ(musicTitles[i], ToSjis(c.titles[i])) << i;
    // Ten titles a column, at most twenty.
    std::vector<std::string> drawn = RoomFrameOfPoll(frames, 2).Texts();
    std::vector<std::string> shown = FirstOf(c.titles, 20);
    std::sort(drawn.begin(), drawn.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(drawn, shown);
    EXPECT_EQ(musicPath, ToSjis(c.pickedPath));
    EXPECT_EQ(musicSelection, c.titles[c.pickBar].empty() ? 21 : c.pickBar);
    EXPECT_TRUE(TraceContains("リストは読み込めたみたいだね"));
}

INSTANTIATE_TEST_SUITE_P(Lists, MusicListTest, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST_F(MusicRoomTest, PickPlayStopAndLoopByClicks)
{
    StartPlayScreen();
    ASSERT_TRUE(WriteFileBytes(kList, "A\nB\n"));
    ASSERT_TRUE(MakeTestSound("./bgm/Menu.mp3", "mp3", "2"));
    ASSERT_TRUE(MakeTestSound("./bgm/A.mp3", "mp3", "2"));

    struct Snapshot {
        KitHandle sound = -1;
        int soundState = -2;
        int playing = -1, loop = -1, selection = -1, scene = -1;
        std::string path;
    };
    std::vector<Snapshot> at(200);
    // Each press is one poll with the left button; the pointer rests on the control from the
    // poll after the last press's release frame (two polls after it) to its own release frame.
    struct Press {
        int poll, x, y;
    };
    const Press presses[] = {
        {2, kStopX, kButtonY},     // nothing plays: Stop does nothing
        {6, BarX(0), BarY(0)},     // pick A
        {12, kPlayX, kButtonY},    // plays what is loaded: the menu music
        {16, kStopX, kButtonY},    // stops it and loads A
        {20, kPlayX, kButtonY},    // plays A once
        {24, kLoopX, kButtonY},    // goes on looped
        {102, kLoopX, kButtonY},   // goes on once
        {166, kStopX, kButtonY},
    };
    Enter(SCENE_MUSIC_ROOM);
    RunFrames(190, [&](int poll, KitInjectedInput& in) {
        at[poll] = {musicRoomSound, IsSoundPlaying(musicRoomSound), musicPlaying, musicLoop, musicSelection, scene, musicPath};
        for (const Press& p : presses) {
            if (poll > p.poll + 2) continue;
            in.mouseX = p.x;
            in.mouseY = p.y;
            break;
        }
        in.mouseButtons = 0;
        for (const Press& p : presses)
            if (poll == p.poll) in.mouseButtons = MOUSE_LEFT;
        in.keys[KEY_ESCAPE] = poll >= 172 && poll < 177;   // held for five frames
    });

    const KitHandle menu = at[1].sound;
    EXPECT_GT(menu, 0);
    EXPECT_EQ(at[4].sound, menu);           // Stop while nothing plays
    EXPECT_EQ(at[4].soundState, 0);
    EXPECT_EQ(at[8].selection, 0);          // the pick names the next track only
    EXPECT_EQ(at[8].path, "./bgm/A.mp3");
    EXPECT_EQ(at[8].sound, menu);
    EXPECT_EQ(at[14].sound, menu);          // Play right after the pick: the menu music
    EXPECT_EQ(at[14].soundState, 1);
    const KitHandle a = at[18].sound;       // Stop loaded A and released the menu music
    EXPECT_NE(a, menu);
    EXPECT_EQ(IsSoundPlaying(menu), -1);
    EXPECT_EQ(at[18].soundState, 0);
    EXPECT_EQ(at[18].playing, 0);
    EXPECT_EQ(at[22].sound, a);
    EXPECT_EQ(at[22].soundState, 1);
    EXPECT_EQ(at[26].loop, 1);
    EXPECT_EQ(at[26].soundState, 1);
    EXPECT_EQ(at[101].soundState, 1);       // three seconds on, the two-second track loops
    EXPECT_EQ(at[104].loop, 0);
    EXPECT_EQ(at[104].soundState, 1);
    EXPECT_EQ(at[164].soundState, 0);       // and once looping is off, it ends
    EXPECT_EQ(at[164].playing, 1);          // the room does not notice the end
    EXPECT_NE(at[168].sound, a);
    EXPECT_EQ(IsSoundPlaying(a), -1);
    EXPECT_EQ(at[168].playing, 0);
    EXPECT_EQ(at[168].soundState, 0);
    // Escape leaves for the scene kept on entry; the held key does not end the program.
    EXPECT_EQ(at[185].scene, SCENE_PLAY);
    EXPECT_EQ(at[185].sound, -1);
    EXPECT_EQ(IsSoundPlaying(at[168].sound), -1);
    EXPECT_EQ(frames.back().scene, SCENE_PLAY);
    EXPECT_GE(frames.size(), 185u);

    // Images: the picked bar keeps its on image under the pointer; Play shows its over image
    // while hovered, and its on image while the track plays (no hover then).
    EXPECT_EQ(ImageAt(RoomFrameOfPoll(frames, 8), Px(96), Px(188)), "./05/MusicBar_on.png");
    EXPECT_EQ(ImageAt(RoomFrameOfPoll(frames, 8), Px(96), Px(260)), "./05/MusicBar_off.png");
    EXPECT_EQ(ImageAt(RoomFrameOfPoll(frames, 11), Px(830), Px(473)), "./05/MusicPlay_over.png");
    EXPECT_EQ(ImageAt(RoomFrameOfPoll(frames, 14), Px(830), Px(473)), "./05/MusicPlay_on.png");
    EXPECT_EQ(TraceCount("この曲好きなんだけどな..."), 2);
}

TEST_F(MusicRoomTest, EveryWayOutReleasesWhatTheVisitLoaded)
{
    StartPlayScreen();
    ASSERT_TRUE(WriteFileBytes(kList, "A\nB\n"));
    ASSERT_TRUE(MakeTestSound("./bgm/Menu.mp3", "mp3", "1"));
    ASSERT_TRUE(MakeTestSound("./bgm/A.mp3", "mp3", "1"));
    enum Way { ESCAPE, EXIT, NO_LIST };
    std::vector<int> live = VisitRepeatedly(SCENE_MUSIC_ROOM, 51, [](int visit, int local, KitInjectedInput& in) {
        Way way = static_cast<Way>(visit % 3);
        if (local == 0) {
            if (way == NO_LIST) std::rename(kList, "./bgm/list.away");
            if (way == ESCAPE) std::rename("./bgm/list.away", kList);
        }
        // Play and Stop once in every visit, so a replaced track is part of the count.
        int x = local < 5 ? kPlayX : local < 8 ? kStopX : kExitX;
        in.mouseX = x;
        in.mouseY = local < 8 ? kButtonY : kExitY;
        in.mouseButtons = local == 3 || local == 6 || (way == EXIT && local == 9) ? MOUSE_LEFT : 0;
        in.keys[KEY_ESCAPE] = way == ESCAPE && local == 9;
    });
    ASSERT_EQ(live.size(), 52u);
    for (size_t i = 1; i < live.size(); ++i) EXPECT_EQ(live[i], live[0]) << "after visit " << i;
    EXPECT_EQ(TraceCount("リスト./bgm/BgmList_1.txtを読み込めなかったよ"), 17);
    EXPECT_EQ(TraceCount("この曲好きなんだけどな..."), 34);
    EXPECT_EQ(musicRoomSound, -1);
}
