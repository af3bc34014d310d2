// The music room (scene 9): the tracks of the music list as bars in two columns of ten; the
// player picks a track, plays it, stops it and switches looping on and off.
#include <cstdio>
#include <cstring>

#include "game/core/core.h"
#include "game/screens/screens.h"
#include "game/screens/screens_local.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "platform/platform.h"

char musicTitles[40][40] = {};
int musicTitleCount = 0;
std::string musicPath;
KitHandle musicRoomSound = -1;
unsigned char musicPlaying = 0;
unsigned char musicLoop = 0;
int musicSelection = 21;
int musicHoverId = 30;
unsigned char musicHoverPending = 0;

namespace {

const char* const kBgmFolder = "./bgm/";
const char* const kBgmExtension = ".mp3";
const char* const kMusicList = "./bgm/BgmList_1.txt";
const char* const kMenuMusic = "./bgm/Menu.mp3";
constexpr KitColor kMusicTextColour = 0xFFFFFF;
constexpr KitColor kMusicEdgeColour = 0x000000;

constexpr int kMaxTitles = 40;
constexpr int kListLineBytes = 35;   // the line reader's buffer: 34 bytes and the NUL
constexpr int kBarCount = 20;
constexpr int kBarsPerColumn = 10;
constexpr int kNoSelection = 21;
constexpr int kNoHover = 30;

// The controls in the order of the state; a control's number is also its hover id.
enum MusicControl { PLAY, STOP, LOOP, EXIT, TAB1, TAB2, BAR0, kControlCount = BAR0 + kBarCount, NONE };

struct ImageSet {
    KitHandle off = -1, on = -1, over = -1;
};
using SetImage = KitHandle ImageSet::*;

enum MusicImageSet { SET_PLAY, SET_STOP, SET_LOOP, SET_EXIT, SET_TAB1, SET_TAB2, SET_BAR, kSetCount };

const char* const kSetFiles[kSetCount][3] = {
    {"./05/MusicPlay_off.png", "./05/MusicPlay_on.png", "./05/MusicPlay_over.png"},
    {"./05/MusicStop_off.png", "./05/MusicStop_on.png", "./05/MusicStop_over.png"},
    {"./05/MusicReplay_off.png", "./05/MusicReplay_on.png", "./05/MusicReplay_over.png"},
    {"./05/GiftExit_off.png", "./05/GiftExit_on.png", "./05/GiftExit_over.png"},
    {"./05/Gift1_off.png", "./05/Gift1_on.png", "./05/Gift1_over.png"},
    {"./05/Gift2_off.png", "./05/Gift2_on.png", "./05/Gift2_over.png"},
    {"./05/MusicBar_off.png", "./05/MusicBar_on.png", "./05/MusicBar_over.png"},
};

// The image sets (each loaded once; the twenty bars share one) and the image each control
// shows. Only the sets own handles: the shown images are copies of them.
struct MusicRoomState {
    ImageSet sets[kSetCount];
    KitHandle shown[kControlCount] = {};
};

struct DesignRect {
    int left, top, right, bottom;
};

constexpr int kButtonTop = 473, kButtonBottom = 567;
const DesignRect kPlayRect = {830, kButtonTop, 918, kButtonBottom};
const DesignRect kStopRect = {918, kButtonTop, 1000, kButtonBottom};
const DesignRect kLoopRect = {1000, kButtonTop, 1098, kButtonBottom};
const DesignRect kExitRect = {852, 1043, 1067, 1080};

DesignRect BarRect(int bar)
{
    int row = bar % kBarsPerColumn;
    bool right = bar >= kBarsPerColumn;
    return {right ? 1249 : 96, 188 + 72 * row, right ? 1824 : 671, 248 + 72 * row};
}

bool Over(int x, int y, const DesignRect& r)
{
    return InDesignRect(x, y, r.left, r.top, r.right, r.bottom);
}

const ImageSet& SetOf(const MusicRoomState& state, int control)
{
    return state.sets[control < BAR0 ? control : SET_BAR];
}

void Show(MusicRoomState& state, int control, SetImage image)
{
    state.shown[control] = SetOf(state, control).*image;
}

void LoadMusicRoomImages(MusicRoomState& state)
{
    for (int i = 0; i < kSetCount; ++i) {
        state.sets[i].off = LoadImageToGraph(kSetFiles[i][0], 0);
        state.sets[i].on = LoadImageToGraph(kSetFiles[i][1], 0);
        state.sets[i].over = LoadImageToGraph(kSetFiles[i][2], 0);
    }
    for (int c = 0; c < kControlCount; ++c) Show(state, c, &ImageSet::off);
}

// Each handle once: the shown images are the sets' own.
void FreeMusicRoomImages(MusicRoomState& state)
{
    for (ImageSet& set : state.sets) {
        ReleaseHandle(set.off);
        ReleaseHandle(set.on);
        ReleaseHandle(set.over);
        set = ImageSet{};
    }
    for (KitHandle& shown : state.shown) shown = -1;
}

// The line end the line reader keeps ("\n", and the "\r" before it in a CRLF file); no
// other byte, so a last line without a line feed keeps its last character.
void StripLineEnd(char* title)
{
    size_t n = strlen(title);
    if (n > 0 && title[n - 1] == '\n') title[--n] = '\0';
    if (n > 0 && title[n - 1] == '\r') title[--n] = '\0';
}

// Reads up to 40 titles; a line longer than 34 bytes goes on as the next title. False when
// the list does not open.
bool ReadMusicList()
{
    FILE* list = fopen(kMusicList, "r");
    if (!list) return false;
    TRACE("リストは読み込めたみたいだね\n");
    musicTitleCount = 0;
    char line[kListLineBytes];
    while (musicTitleCount < kMaxTitles && fgets(line, sizeof line, list)) {
        TRACE("%d番目の曲は %sだね", musicTitleCount, line);
        StripLineEnd(line);
        memcpy(musicTitles[musicTitleCount], line, strlen(line) + 1);
        ++musicTitleCount;
    }
    fclose(list);
    return true;
}

// A bar names a track when it has a title that is not empty.
bool BarHasTitle(int bar)
{
    return bar < musicTitleCount && musicTitles[bar][0] != '\0';
}

// The control under the mouse, NONE for none. Play counts only while no track plays.
int MusicControlAt(int x, int y)
{
    if (!musicPlaying && Over(x, y, kPlayRect)) return PLAY;
    if (y >= ScaleY(kButtonTop) && y <= ScaleY(kButtonBottom) && x > ScaleX(kStopRect.left) &&
        x < ScaleX(kStopRect.right))
        return STOP;
    if (Over(x, y, kLoopRect)) return LOOP;
    if (Over(x, y, kExitRect)) return EXIT;
    for (int bar = 0; bar < kBarCount; ++bar)
        if (Over(x, y, BarRect(bar))) return BAR0 + bar;
    return NONE;
}

void SetHover(MusicRoomState& state, int control)
{
    Show(state, control, &ImageSet::over);
    musicHoverId = control;
    musicHoverPending = 1;
}

void PressPlay(MusicRoomState& state)
{
    Show(state, PLAY, &ImageSet::on);
    Show(state, STOP, &ImageSet::off);
    musicPlaying = 1;
    TraceSjis("%s\n", musicPath.c_str());
    if (musicLoop) {
        PlaySoundHandle(musicRoomSound, PLAY_LOOP, 1);
        TRACE("僕もこの曲は気に入っているんだ\n");
    } else {
        PlaySoundHandle(musicRoomSound, PLAY_BACKGROUND, 1);
    }
}

// Stops the track and loads the picked one (or the same again) for the next Play; the
// stopped track is released first.
void PressStop(MusicRoomState& state)
{
    Show(state, STOP, &ImageSet::on);
    Show(state, PLAY, &ImageSet::off);
    musicPlaying = 0;
    TRACE("この曲好きなんだけどな...\n");
    StopSoundHandle(musicRoomSound);
    ReleaseHandle(musicRoomSound);
    musicRoomSound = LoadSoundFile(musicPath.c_str(), 3, -1);
}

// Looping on or off; a playing track goes on from where it was, in the new mode.
void PressLoop(MusicRoomState& state)
{
    musicLoop = !musicLoop;
    Show(state, LOOP, &ImageSet::on);
    if (fullScreen) {
        if (musicLoop) TRACE("ループさせるんだね？任せてよ\n");
        else TRACE("ループやめてしまうんだね。わかったよ\n");
    }
    if (musicPlaying) {
        StopSoundHandle(musicRoomSound);
        PlaySoundHandle(musicRoomSound, musicLoop ? PLAY_LOOP : PLAY_BACKGROUND, 0);
    }
}

// The picked title becomes the track that the next Stop loads.
void PickBar(MusicRoomState& state, int bar)
{
    musicPath = std::string(kBgmFolder) + musicTitles[bar] + kBgmExtension;
    Show(state, BAR0 + bar, &ImageSet::on);
    if (musicSelection != kNoSelection) {
        TraceSjis("%s\n", musicPath.c_str());
        if (musicSelection >= 0 && musicSelection < kBarCount) Show(state, BAR0 + musicSelection, &ImageSet::off);
    }
    musicSelection = bar;
}

void HandleMusicRoomInput(MusicRoomState& state, int x, int y)
{
    bool down = (GetMouseButtons() & MOUSE_LEFT) != 0;
    int control = MusicControlAt(x, y);
    if (control == NONE) {
        if (down) inputLock = 1;
        return;
    }
    if (control == BAR0 + musicSelection) return;   // the picked bar keeps its image
    if (!down) {
        if (control != LOOP || !musicLoop) SetHover(state, control);
        return;
    }
    switch (control) {
    case PLAY:
        inputLock = 1;
        PressPlay(state);
        break;
    case STOP:
        if (!musicPlaying) break;
        inputLock = 1;
        PressStop(state);
        break;
    case LOOP:
        inputLock = 1;
        PressLoop(state);
        break;
    case EXIT:
        scene = SCENE_TITLE;   // ends the room's loop
        inputLock = 1;
        Show(state, EXIT, &ImageSet::on);
        break;
    default:
        if (BarHasTitle(control - BAR0)) PickBar(state, control - BAR0);
        inputLock = 1;
        break;
    }
}

void DrawMusicRoom(const MusicRoomState& state)
{
    const DesignRect buttons[] = {kPlayRect, kStopRect, kLoopRect, kExitRect};
    for (int c = PLAY; c <= EXIT; ++c) {
        const DesignRect& r = buttons[c];
        DrawGraphStretched(ScaleX(r.left), ScaleY(r.top), ScaleX(r.right), ScaleY(r.bottom), state.shown[c], 1);
    }
    for (int bar = 0; bar < kBarCount; ++bar) {
        DesignRect r = BarRect(bar);
        DrawGraphStretched(ScaleX(r.left), ScaleY(r.top), ScaleX(r.right), ScaleY(r.bottom),
                           state.shown[BAR0 + bar], 1);
        if (bar >= musicTitleCount) continue;
        DrawScaledStringWithFont(ScaleX(r.left + 30), ScaleY(r.top + 10), TextScaleX(), TextScaleY(),
                                 musicTitles[bar], kMusicTextColour, textFont, kMusicEdgeColour, 0);
    }
}

// After the presentation: an over image lasts one frame.
void ResetMusicRoomHover(MusicRoomState& state)
{
    if (musicHoverId >= PLAY && musicHoverId <= LOOP) {
        Show(state, musicHoverId, &ImageSet::off);
    } else if (musicHoverId == EXIT) {
        Show(state, EXIT, &ImageSet::off);
        musicHoverId = kNoHover;
    } else if (musicHoverId >= BAR0 && musicHoverId < kControlCount) {
        if (musicHoverId - BAR0 != musicSelection) Show(state, musicHoverId, &ImageSet::off);
        musicHoverId = kNoHover;
    }
    musicHoverPending = 0;
}

// Every way out: the track, the images and the background are released.
void LeaveMusicRoom(ExtraRoom& room, MusicRoomState& state)
{
    StopSoundHandle(musicRoomSound);
    ReleaseHandle(musicRoomSound);
    musicRoomSound = -1;
    FreeMusicRoomImages(state);
    CloseExtraRoom(room);
}

}  // namespace

int RunMusicRoom()
{
    const int comeBackTo = returnScene;
    ExtraRoom room;
    OpenExtraRoom(room, "./05/MusicBack.jpg");
    musicHoverId = kNoHover;
    musicHoverPending = 0;
    musicPlaying = 0;
    musicLoop = 0;
    musicPath = kMenuMusic;
    musicRoomSound = LoadSoundFile(musicPath.c_str(), 3, -1);   // the menu music, silent until Play
    MusicRoomState state;
    LoadMusicRoomImages(state);
    if (!ReadMusicList()) {
        TRACE("リスト%sを読み込めなかったよ\n", kMusicList);
        scene = SCENE_TITLE;
        LeaveMusicRoom(room, state);
        return comeBackTo;
    }
    while (scene == SCENE_MUSIC_ROOM && BeginExtraRoomFrame(room)) {
        if (ExtraRoomInputLive(room)) HandleMusicRoomInput(state, room.mouseX, room.mouseY);
        DrawMusicRoom(state);
        EndExtraRoomFrame(room);
        if (musicHoverPending) ResetMusicRoomHover(state);
    }
    LeaveMusicRoom(room, state);
    return comeBackTo;
}
