// Restoring a save slot: every row of the slot is read and checked first, and only a whole,
// sound save replaces the running game.
#include <cstring>
#include <memory>
#include <utility>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/save/save_local.h"
#include "game/script/script.h"
#include "game/settings/db.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "platform/platform.h"

namespace {

SavedGame saved;   // one slot at a time; kept out of the stack for its size

// A text column into a buffer: NULL reads as empty text.
void ReadText(const Statement& st, int column, char* dst, size_t size)
{
    dst[0] = 0;
    st.columnSjis(column, dst, size);
}

int ReadInt(const Statement& st, int column)
{
    int64_t v = st.columnInt(column);
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

bool ReadJoinRow(Database& db, int slotId)
{
    Statement st(db, "select sv.name, sv.line, sv.scriptName, sd.message, sd.message2, sd.message3, sd.rubyFlg, "
                     "sd.ruby, sd.ruby2, sd.ruby3, sv.month, sv.day, sd.BGM, sd.Effect, sd.EffectImage, "
                     "sd.attack, sd.zoom, sd.centerFlg, sv.id,  sp_flg, sb_flg, hf_flg, ecm_flg, arm_flg, zw_flg, "
                     "cw_flg, rad_flg, eum_flg, enm_rot, tag1, tag2,tag3, tag4, tag5, com_char, zoomTag ,enmNum, "
                     "zx, zy, zw, zh, centerWhiteFlg, cvd, alartFlg, cg from t_save as sv inner join "
                     "t_save_detail as sd on sv.id = sd.id INNER JOIN t_usa as usa ON usa.sv_id = sv.id "
                     "where sv.id = ?");
    st.bind(1, slotId);
    if (!st.step()) {
        TRACE("セーブテーブルの取得に失敗したね %d\n", slotId);
        return false;
    }
    ReadText(st, 0, saved.speaker, sizeof saved.speaker);
    saved.line = ReadInt(st, 1);
    ReadText(st, 2, saved.scriptName, sizeof saved.scriptName);
    saved.rubyFlag = ReadInt(st, 6);
    for (int i = 0; i < 3; i++) {
        ReadText(st, 3 + i, saved.lines[i], sizeof saved.lines[i]);
        TRACE("%d行目！:%s\n", i, saved.lines[i]);
        saved.rubies[i][0] = 0;
        if (saved.rubyFlag == 1) ReadText(st, 7 + i, saved.rubies[i], sizeof saved.rubies[i]);
    }
    ReadText(st, 12, saved.bgm, sizeof saved.bgm);
    TRACE("読み込んだBGM名は%sだね　あってるかな？\n", saved.bgm);
    saved.effect = ReadInt(st, 13);
    ReadText(st, 14, saved.effectImage, sizeof saved.effectImage);
    saved.attack = st.isNull(15) ? 1 : ReadInt(st, 15);
    saved.zoom = st.isNull(16) ? 1 : ReadInt(st, 16);
    saved.centred = ReadInt(st, 17) == 1;
    saved.centredWhite = saved.centred && ReadInt(st, 41) == 1;
    saved.armOn = ReadInt(st, 23) == 1;
    SavedGame::Hud& hud = saved.hud;
    int* flags[8] = {&hud.suppression, &hud.standby, &hud.highFrequency, &hud.ecm,
                     &hud.zoomWindow,  &hud.comWindow, nullptr,           &hud.eum};
    for (int c = 0; c < 8; c++) {
        if (flags[c]) *flags[c] = ReadInt(st, 19 + (c < 4 ? c : c + 1)) == 1;
    }
    hud.alert = ReadInt(st, 43) == 1;
    hud.enemyRotation = ReadInt(st, 28);
    for (int t = 0; t < 5; t++) hud.tags[t] = ReadInt(st, 29 + t);
    ReadText(st, 34, hud.comName, sizeof hud.comName);
    ReadText(st, 35, hud.zoomName, sizeof hud.zoomName);
    hud.enemyCount = ReadInt(st, 36);
    hud.zx = ReadInt(st, 37);
    hud.zy = ReadInt(st, 38);
    hud.zw = ReadInt(st, 39);
    hud.zh = ReadInt(st, 40);
    saved.viewpoint = ReadInt(st, 42);
    ReadText(st, 44, saved.cg, sizeof saved.cg);
    return true;
}

// The node rows; a missing row reads as an empty entry.
void ReadNodeRows(Database& db, int slotId)
{
    Statement images(db, "select nodeId, graphName, id from t_gnode  where id = ? ");
    Statement slots(db, "select nodeId,  graphId, bright, x,  y,orgx, orgy,  mode, id from t_gvnode where id = ?");
    for (int k = 0; k < kNodesPerSlot; k++) {
        int row = NodeRowId(slotId, k);
        SavedGame::Image& image = saved.images[k];
        images.reset();
        images.bind(1, row);
        image = {};
        if (images.step()) {
            image.id = ReadInt(images, 0);
            ReadText(images, 1, image.path, sizeof image.path);
        } else {
            TRACE("グラフィックが読み込めないなんて致命的だね！ %d\n", row);
        }
        SavedGame::Slot& slot = saved.slots[k];
        slots.reset();
        slots.bind(1, row);
        slot = {};
        if (slots.step()) {
            int* fields[8] = {&slot.imageId, &slot.slot, &slot.bright, &slot.x, &slot.y, &slot.baseX, &slot.baseY,
                              &slot.state};
            for (int c = 0; c < 8; c++) *fields[c] = ReadInt(slots, c);
        } else {
            TRACE("グラフィックが致命的だね！ %d\n", row);
        }
    }
}

void ReadEffectRow(Database& db, int slotId)
{
    Statement st(db, "SELECT dash, past, blue FROM t_effect WHERE svId = ? ;");
    st.bind(1, slotId);
    st.step();   // without a row every flag reads 0
    saved.dash = ReadInt(st, 0) == 1;
    saved.past = ReadInt(st, 1) == 1;
    saved.blue = ReadInt(st, 2) == 1;
}

bool InIdRange(int id)
{
    return id >= 1 && id <= kRegisteredImageCount;
}

// The values a restore relies on; a damaged save is refused as a whole.
bool SavedValuesSound()
{
    for (const SavedGame::Image& image : saved.images) {
        if (image.id != 0 && !InIdRange(image.id)) return false;
    }
    for (const SavedGame::Slot& slot : saved.slots) {
        if (slot.imageId != 0 && (!InIdRange(slot.imageId) || !InIdRange(slot.slot))) return false;
    }
    return saved.zoom >= 1 && saved.line >= 0 && saved.scriptName[0] != 0;
}

// Loads the saved script and checks the line against it. On failure the script that ran
// before is loaded again where it stood.
bool LoadSavedScript(ScriptStore& store)
{
    char previousName[kScriptLineBytes];
    CopyTextBounded(previousName, sizeof previousName, store.name);
    int previousLine = store.currentLine;
    int previousScene = scene;
    if (LoadScenarioScript(saved.scriptName, store) == 0 && saved.line < store.lineCount) return true;
    TRACE("セーブの%sの%d行目には戻れないみたいだ\n", saved.scriptName, saved.line);
    if (previousName[0] != 0) LoadScenarioScript(previousName, store);
    store.currentLine = previousLine;
    scene = previousScene;
    return false;
}

// Whether line is a "@@select" command.
bool IsSelectLine(const ScriptStore& store, int line)
{
    if (line < 0 || line >= store.lineCount) return false;
    const char* text = store.lines[line];
    while (*text == ',') text++;
    return strncmp(text, "@@select", 8) == 0 && (text[8] == ',' || text[8] == 0);
}

// What a restored game must not inherit from the running one.
void ClearTransientState()
{
    // The backlog stays: the restored message is appended to what it holds.
    ReleaseAllSe();
    ClearCgLayer(0);
    ClearCgLayer(1);
    cgShown = 0;
    LoadMessageWindowImages();
    ClearImageTable();
    ClearStageSlots();
    choicePending = 0;
    choiceUiActive = 0;
    choiceSelectLine = -1;
    if (ctrlSkip) SetTextSpeed(textSpeed);   // back to the frame wait of the text speed
    skipMode = 0;
    ctrlSkip = 0;
    autoMode = 0;
    windowHidden = 0;
    sequenceWait = 0;
    chimeHold = 0;
    ResetScreenEffects();   // no cut-in, wipe, blood, shooting or tint carried over
    ResetUsaHud();
}

// The state a slot comes back in: entering slots come back shown, leaving ones empty, and the
// moving ones idle at their place. False: the slot stays empty.
bool PlaceSavedSlot(const SavedGame::Slot& s)
{
    if (s.state == SlotState::Exit || s.state == SlotState::FaceOut || s.state == SlotState::Fall) return false;
    int x = s.state == SlotState::Quake ? s.baseX : s.x;
    int y = s.state == SlotState::Quake ? s.baseY : s.y;
    if (PlaceImageInSlot(s.imageId, s.slot, x, y, 0) != 0) return false;
    StageSlot& slot = stageSlots[s.slot - 1];
    bool entering = s.state == SlotState::FadeIn || s.state == SlotState::FastFadeIn || s.state == SlotState::BlurIn;
    slot.alpha = (s.bright != 0 || entering) ? 255 : 0;
    slot.state = s.state == SlotState::Zoom ? SlotState::Zoom : SlotState::Idle;
    slotBaseX[s.slot - 1] = s.baseX;
    slotBaseY[s.slot - 1] = s.baseY;
    return true;
}

void RestoreStage()
{
    int oldCount = characterCount;
    characterCount = 0;
    TRACE("reset Counter is %d now Exists is %d\n", oldCount, characterCount);
    for (const SavedGame::Image& image : saved.images) {
        if (image.id != 0) RegisterImage(image.id, image.path);
    }
    for (const SavedGame::Slot& slot : saved.slots) {
        if (slot.imageId != 0 && PlaceSavedSlot(slot) && slot.imageId != 1) characterCount++;
    }
    TRACE("Load ended  now Exists is %d\n", characterCount);
    // The zoom view applies to the rebuilt stage.
    stageZoomFactor = saved.zoom;
}

void RestoreMessage()
{
    int last = 0;
    for (int i = 0; i < 3; i++) {
        CopyTextBounded(messageLines[i], kMessageLineBytes, saved.lines[i]);
        if (saved.lines[i][0] != 0) last = i;
    }
    int length = static_cast<int>(strlen(saved.lines[last]));
    // A slot saved from the display's start-up to the next message keeps the speaker of that
    // message; the window shows no name plate until it, as in the play.
    CopyTextBounded(speakerName, sizeof speakerName, saved.speaker);
    CopyTextBounded(pendingSpeaker, sizeof pendingSpeaker, saved.speaker);
    plateOffUntilNextMessage = 0;
    if (saved.armOn && saved.effect == 2) TakePlateOffUntilNextMessage();
    rubyShown = saved.rubyFlag == 1;
    rubyPending = 0;
    for (int i = 0; i < 3; i++) CopyTextBounded(rubyLines[i], kRubyLineBytes, rubyShown ? saved.rubies[i] : "");
    typewriterLine = messageLastLine = last;
    typewriterChars = messageLastLineLength = length;
    AddBacklogEntry(speakerName, messageLines, length, last + 1);
    TRACE("line is %d len is %d\n", last, length);
}

void ReplaceImage(KitHandle& image, const char* path)
{
    if (image > 0) ReleaseHandle(image);
    image = LoadImageToGraph(path, 0);
}

// The display as it was saved: its started-up layout with the saved modes and windows.
void RestoreHud()
{
    const SavedGame::Hud& h = saved.hud;
    UsaHudState& s = usaHud;
    s.enm_rot = s.enmNum = 0;
    s.tag1 = h.tags[0], s.tag2 = h.tags[1], s.tag3 = h.tags[2], s.tag4 = h.tags[3], s.tag5 = h.tags[4];
    if (!saved.armOn) {
        usaHudOn = 0;
        TRACE("USAちゃんは起動しないのかい？\n");
        return;
    }
    TRACE("USAちゃんを起動するんだね\n");
    usaHudOn = 1;
    LoadUsaHudImages();
    RestoreUsaHudLayout();
    s.suppressionOn = h.suppression;
    s.suppressionShown = h.suppression ? s.suppressionOnImage : s.suppressionOffImage;
    // Standby stays on as the layout showed it: the column is 0 only in a save taken during
    // the start-up, which the layout has ended.
    s.highFrequencyOn = h.highFrequency;
    s.highFrequencyShown = h.highFrequency ? s.highFrequencyOnImage : s.highFrequencyOffImage;
    s.ecmOn = h.ecm;
    s.ecmShown = h.ecm ? s.ecmOnImage : s.ecmOffImage;
    s.radarShown = h.ecm ? s.radarOnImage : s.radarOffImage;
    // The window showed a picture when its name is no view of the stage ("pointed,..."): a view
    // shown before it leaves its rectangle in the slot.
    if (h.zoomWindow && (h.zh == 0 || strncmp(h.zoomName, kZoomViewTag, strlen(kZoomViewTag)) != 0)) {
        s.zoomWindowOn = 1;
        s.zoomOpen = 0;
        CopyTextBounded(s.zoomName, sizeof s.zoomName, h.zoomName);
        ReplaceImage(s.zoomImage, h.zoomName);
    } else if (h.zoomWindow) {
        SetZoomWindow(h.zx, h.zy, h.zw, h.zh);   // the view of the rebuilt stage
    }
    if (h.comWindow) {
        s.comWindowOn = 1;
        s.comOpen = 0;
        CopyTextBounded(s.comName, sizeof s.comName, h.comName);
        ReplaceImage(s.comImage, h.comName);
        if (s.comImage == -1) ReplaceImage(s.comImage, "./back/NoData.jpg");
    }
    if (h.eum) {
        s.enm_rot = h.enemyRotation;
        s.enmNum = h.enemyCount;
    }
    s.eumOn = 1;
    ReplaceImage(s.enemyRadarImage, "./06/rader1enemy.png");
    s.alertOn = h.alert;
}

void RestoreEffects()
{
    StartAttackCutIn(saved.effectImage, saved.attack, 2);
    // Only a lasting effect comes back; a sequence (the display's start-up, time passed,
    // blood, shooting) saved half way is not run again from a state it no longer has: the
    // display comes back laid out finished.
    int e = saved.effect;
    effectId = (e == 1 || e == 6 || e == 8) ? e : 0;
    // The filters decide the effect from the saved flags alone.
    runOn = saved.dash;
    if (saved.dash) {
        effectId = 6;
        runFrameIndex = 0;
        runFrameTime = GetMilliseconds();
    }
    pastOn = saved.past;
    if (saved.past) effectId = 1;
    blueOn = saved.blue;
    if (saved.blue) {
        effectId = 8;
    } else if (!usaHudOn && !saved.dash) {
        effectId = 0;
    }
}

// The saved BGM plays from its start, looped, or once when its name carries kBgmOnceMark.
void RestoreBgm()
{
    StopBgm();
    // "NULL" is what a stopped BGM saves.
    if (saved.bgm[0] == 0 || strcmp(saved.bgm, "NULL") == 0) {
        CopyTextBounded(bgmName, sizeof bgmName, "NULL");
        return;
    }
    char file[sizeof saved.bgm];
    CopyTextBounded(file, sizeof file, saved.bgm);
    const size_t length = strlen(file);
    const size_t mark = strlen(kBgmOnceMark);
    const bool once = length > mark && strcmp(file + length - mark, kBgmOnceMark) == 0;
    if (once) file[length - mark] = 0;
    StartBgm(file, once ? 0 : 1);
}

}  // namespace

bool RestoreSaveSlot(ScriptStore& store, int slotId)
{
    if (slotId < 1 || slotId > kSaveSlotCount) return false;
    memset(&saved, 0, sizeof saved);
    {
        Database db(kDescriptionDb, true);
        if (!db.ok()) TRACE("error\n\n");
        if (!ReadJoinRow(db, slotId)) return false;
        ReadNodeRows(db, slotId);
        ReadEffectRow(db, slotId);
    }
    if (!SavedValuesSound()) {
        TRACE("セーブ%dは壊れているみたいだ。ロードはやめておくね\n", slotId);
        return false;
    }
    return ApplySavedGame(store, saved);
}

bool ApplySavedGame(ScriptStore& store, const SavedGame& game)
{
    if (&game != &saved) saved = game;
    // Loading the script forgets the choice picks; a refused restore puts them back.
    ReplayStart kept = replayStart;
    if (!LoadSavedScript(store)) {
        replayStart = std::move(kept);
        return false;
    }

    ClearTransientState();
    SetViewpoint(saved.viewpoint);
    if (strcmp(saved.cg, "null") != 0 && saved.cg[0] != 0) {
        ShowCgImage(saved.cg);
        cgShown = 1;
    }
    store.currentLine = saved.line + 1;
    centredMode = saved.centred;
    centredWhite = saved.centredWhite;
    RestoreStage();
    RestoreHud();
    RestoreEffects();
    RestoreMessage();
    RestoreBgm();
    sequenceWait = 0;   // the restored game starts under no hold
    clickWait = 1;
    // A save taken while a choice was shown: the choice is offered again.
    if (IsSelectLine(store, saved.line)) {
        store.currentLine = saved.line;
        clickWait = 0;
    }
    // The quick resume of this game replays from here, with the choices picked from now on.
    replayStart.slot = std::make_shared<const SavedGame>(saved);
    replayStart.picks.clear();
    return true;
}
