// The stage's script commands: they register and place images, set slot states and flags, and
// return; the animations run in the following frames (DrawStage).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/core/core.h"
#include "game/save/save.h"
#include "game/message/message.h"
#include "game/script/script.h"
#include "game/settings/db.h"
#include "game/settings/settings.h"
#include "game/sound/sound.h"
#include "game/effects/effects.h"
#include "game/stage/stage.h"
#include "game/stage/stage_local.h"
#include "kit/kit.h"
#include "platform/platform.h"

static const char* const kBlackKeyword = "\x8d\x95";   // 黒
static const char* const kPlaceholderBackground = "./back/NoData.jpg";

// A slot number or image id taken from a field, refused with a trace outside 1-20.
static bool ReadStageIndex(const ScriptFields& fields, int field, int* value)
{
    *value = ParseScriptInt(fields.at(field));
    if (IsStageIndexValid(*value)) return true;
    TRACE("%d はスロットにもIDにも使えない番号だよ(1から20まで)\n", *value);
    return false;
}

// A stage coordinate from a field. Coordinates are kept within a bound far outside any screen,
// so that the stage's arithmetic (x + width, a quake's swing, the zoom rectangle) stays well
// inside the int range whatever the script says.
static int ReadStageCoordinate(const ScriptFields& fields, int field)
{
    constexpr int kLimit = 1000000;
    return std::clamp(ParseScriptInt(fields.at(field)), -kLimit, kLimit);
}

// The slot that carries slot number n: slot n itself, else the first slot numbered n.
static StageSlot* FindSlotByNumber(int n)
{
    if (IsStageIndexValid(n) && stageSlots[n - 1].slotNumber == n) return &stageSlots[n - 1];
    for (StageSlot& slot : stageSlots)
        if (slot.slotNumber == n) return &slot;
    return nullptr;
}

static void StopBgmForStage()
{
    // A stop that ends the BGM releases it and clears a running fade, like every BGM stop. The
    // quick resume's replay loads the BGM without playing it: there a loaded BGM counts as
    // playing, so that the replay stops it where the game did.
    if (IsSoundPlaying(bgmHandle) == 1 || (replaying && bgmHandle > 0)) {
        StopBgm();
        std::snprintf(bgmName, sizeof bgmName, "NULL");
    }
}

int CommandChara(const ScriptFields& fields)
{
    if (!fields.has(5)) return 0;
    int id, slot;
    if (!ReadStageIndex(fields, 3, &id) || !ReadStageIndex(fields, 4, &slot)) return 0;
    int x = ReadStageCoordinate(fields, 1);
    int y = ReadStageCoordinate(fields, 2);
    const char* file = fields.at(5);
    TRACE("立ち絵: %s を座標(%d,%d)に表示するよ\n", file, x, y);
    // "bstop" after the file stops the BGM while the character enters.
    if (fields.is(6, "bstop")) StopBgmForStage();
    RegisterImage(id, file);
    PlaceImageInSlot(id, slot, x, y, 1);
    characterCount += 1;
    return 1;
}

int CommandCharaLoad(const ScriptFields& fields)
{
    if (!fields.has(4)) return 0;
    int id, slot;
    if (!ReadStageIndex(fields, 1, &id) || !ReadStageIndex(fields, 2, &slot)) return 0;
    PlaceImageInSlot(id, slot, ReadStageCoordinate(fields, 3), ReadStageCoordinate(fields, 4), 1);
    characterCount += 1;
    return 1;
}

static bool IsBlackBackground(const char* file)
{
    return file == nullptr || std::strcmp(file, "null") == 0 || std::strcmp(file, "NULL") == 0 ||
           std::strcmp(file, kBlackKeyword) == 0;
}

static void ApplyBackEffectKeyword(const char* keyword)
{
    if (std::strcmp(keyword, "now") == 0) {
        if (effectId == 1) {
            pastOn = 0;
            effectId = 0;
            // The past tint's full screen of pixels is drawn only while the tint is on.
            ReleaseEffectImage(pastImage);
        }
    } else if (std::strcmp(keyword, "past") == 0) {
        pastOn = 1;
        effectId = 1;
    } else if (std::strcmp(keyword, "blue") == 0) {
        blueOn = 1;
        if (effectId == 0) effectId = 8;
    }
}

// The sound effect started last: the ring slot before the ring index.
static void StopLastSoundEffect()
{
    int last = seRing.next == 0 ? 9 : seRing.next - 1;
    if (last < 0 || last > 9) return;
    if (IsSoundPlaying(seRing.slots[last]) == 1) StopSoundHandle(seRing.slots[last]);
}

int CommandBack(const ScriptFields& fields)
{
    const char* file = fields.at(1);
    const char* mode = fields.at(2);
    KitHandle testHandle = file ? LoadImageToGraph(file, 0) : 0;

    if (attackState != 1) StartAttackCutIn("", 1, 0);
    ClearImageTable();
    ClearStageSlots();

    if (mode)
        ApplyBackEffectKeyword(fields.at(fields.count - 1));
    else if (characterCount != 0)
        TRACE("%d人･･････誰かいるみたいだね、退場してもらおうか\n", characterCount);

    bool registered = false;
    bool fromField = false;
    if (IsBlackBackground(file)) {
        TRACE("背景黒くしていいんだよね？\n");
        savedBackgroundPath.clear();
    } else if (testHandle == -1) {
        TRACE("背景: %s が用意されていないみたいだから代わりのもの置いとくね\n", file);
        // The kept path names the placeholder actually shown, so that it can be shown again.
        savedBackgroundPath = kPlaceholderBackground;
        registered = RegisterImage(1, kPlaceholderBackground) == 0;
    } else {
        // The test load is the background itself: the image table takes that handle.
        registered = RegisterLoadedImage(1, file, testHandle) == 0;
        testHandle = 0;
        fromField = true;
    }

    StopLastSoundEffect();

    int entryMode = 1;
    if (mode && std::strcmp(mode, "pout") == 0) {
        entryMode = 3;
        if (fields.is(3, "bstop")) StopBgmForStage();
    } else if (mode && std::strcmp(mode, "bstop") == 0) {
        StopBgmForStage();
    }
    if (registered) PlaceImageInSlot(1, 1, 0, 0, entryMode);

    if (skipMode && fromField && registered && stageSlots[0].slotNumber != 0) {
        stageSlots[0].alpha = 255;
        stageSlots[0].state = SlotState::Idle;
    }
    if (testHandle > 0) ReleaseHandle(testHandle);
    return 1;
}

int CommandQuake(const ScriptFields& fields)
{
    if (fields.is(1, "s")) {
        quakeSwings = 2;
        TRACE("揺れは小さくて大丈夫？\n");
    } else if (fields.is(1, "l")) {
        quakeSwings = 6;
        TRACE("揺れは大きくてもいいのかな･･･？\n");
    } else {
        quakeSwings = 6;
        TRACE("指定されてないみたいだけど大丈夫？\n");
    }
    stageSlots[0].state = SlotState::Quake;
    TRACE("背景を揺らすよ、上手くいくかな\n");
    return 1;
}

int CommandFall(const ScriptFields& fields)
{
    if (!fields.has(1)) {
        TRACE("落下指定が失敗したみたいだね\n");
        return 1;
    }
    int slot;
    if (!ReadStageIndex(fields, 1, &slot)) return 0;
    clickWait = 1;
    stageSlots[slot - 1].state = SlotState::Fall;
    TRACE("%d が落下するみたいだね。大丈夫かな...？\n", slot);
    return 1;
}

// A move runs frame by frame; while skipping it ends at once, as a new background shows at once,
// so that the skipped stage stands as a read one does.
static void StartMove(StageSlot& slot)
{
    if (!skipMode) {
        slot.state = SlotState::Move;
        return;
    }
    slot.x = MoveEndX(slot.x);
    slot.alpha = 255;
    slot.state = SlotState::Idle;
}

int CommandMove(const ScriptFields& fields)
{
    if (!fields.has(1)) return 0;
    int n = ParseScriptInt(fields.at(1));
    TRACE("探すのは%dだね？\n", n);
    if (!IsStageIndexValid(n)) {
        TRACE("%d はスロットにもIDにも使えない番号だよ(1から20まで)\n", n);
        return 0;
    }
    for (StageSlot& slot : stageSlots) {
        if (slot.slotNumber != n) continue;
        StartMove(slot);
        TRACE("見つけた！\n");
        TRACE("そっち、いっていいかな？\n");
        return 1;
    }
    TRACE("ごめん、見つけられなかったみたいだ・・・\n");
    return 1;
}

int CommandPintOut(const ScriptFields&)
{
    stageSlots[0].state = SlotState::BlurIn;
    return 1;
}

int CommandZoom(const ScriptFields& fields)
{
    if (fields.has(1) && ParseScriptInt(fields.at(1)) == 11) {
        if (!fields.has(2)) return 0;
        int factor = ParseScriptInt(fields.at(2));
        if (factor <= 0) {
            TRACE("ズーム倍率 %d は使えないよ\n", factor);
            return 0;
        }
        stageZoomFactor = factor;
        stageSlots[0].state = SlotState::Zoom;
        return 1;
    }
    stageSlots[0].state = SlotState::Idle;
    stageZoomFactor = 1;
    return 1;
}

int CommandBlink(const ScriptFields& fields)
{
    if (!fields.has(2)) return 0;
    int divisor = ParseScriptInt(fields.at(2));
    if (divisor == 0) {
        TRACE("瞬きの速さを0で割ることはできないよ\n");
        return 0;
    }
    int speed = 540 / divisor * 100;
    if (frameWaitMs != 0) speed /= frameWaitMs;
    if (speed == 0) {
        // A band that does not move would never reach an end, and the blink never end.
        TRACE("瞬きの速さが0になっちゃうよ(%d)\n", divisor);
        return 0;
    }
    blinkCount = ParseScriptInt(fields.at(1));
    stageSlots[0].alpha = 255;
    blinkSpeed = speed;
    stageSlots[0].state = SlotState::Blink;
    // Only an occupied background runs the blink that would release the hold.
    if (fields.is(3, "true") && stageSlots[0].slotNumber != 0) sequenceWait = 1;
    return 1;
}

int CommandChangeFace(const ScriptFields& fields)
{
    if (!fields.has(3)) return 0;
    int oldSlot, target;
    if (!ReadStageIndex(fields, 1, &oldSlot) || !ReadStageIndex(fields, 2, &target)) return 0;
    const char* file = fields.at(3);
    TRACE("表情変化をしてみようか\n");

    int x = 0, y = 0;
    bool moving = false;
    for (int index = 2; index < kStageSlotCount; index++) {
        StageSlot& slot = stageSlots[index];
        if (slot.slotNumber != oldSlot) continue;
        x = slot.x;
        y = slot.y;
        moving = slot.state == SlotState::Move;
        slot.state = SlotState::FaceOut;
        TRACE("表情変化前に指定したグラフィック%dが見つかったよ\n", index);
        break;
    }

    int imageId = 0;
    for (int id = 3; id <= kRegisteredImageCount; id++) {
        const RegisteredImage& entry = registeredImages[id - 1];
        if (entry.id == 0 || std::strncmp(entry.path, file, kImagePathBytes) != 0) continue;
        TRACE("既に登録済みの画像みたいだね\n");
        TRACE("登録済みの画像だったみたいだね\n");
        imageId = entry.id;
        break;
    }
    if (imageId == 0) {
        TRACE("未登録の画像だったみたいだね\n");
        RegisterImage(target, file);
        imageId = target;
    }
    // A face that replaces a moving one carries the move on to its end (the move's step shows it
    // whole at once), so that quick clicks leave the character where reading leaves her.
    if (PlaceImageInSlot(imageId, target, x, y, 2) == 0 && moving) StartMove(stageSlots[target - 1]);
    return 1;
}

int CommandDelChara(const ScriptFields& fields)
{
    if (!fields.has(1)) return 0;
    int n;
    if (!ReadStageIndex(fields, 1, &n)) return 0;
    StageSlot* slot = FindSlotByNumber(n);
    int imageId = -1;
    if (slot) {
        imageId = slot->imageId;
        slot->state = SlotState::Exit;
    }
    characterCount -= 1;
    if (!slot) TRACE("%d行目　もしかすると%dの完全削除に失敗しているかもしれない\n", scriptStore.currentLine + 1, n);
    UnregisterImage(imageId);
    return 1;
}

int CommandHide(const ScriptFields& fields)
{
    if (!fields.has(1)) return 0;
    int n;
    if (!ReadStageIndex(fields, 1, &n)) return 0;
    TRACE("ID %d のキャラを退場させるね\n", n);
    StageSlot* slot = FindSlotByNumber(n);
    if (slot) slot->state = SlotState::Exit;
    characterCount -= 1;
    return 1;
}

int CommandAllDel(const ScriptFields&)
{
    TRACE("キャラを全員退場させるね\n");
    allExitPending = 1;
    return 1;
}

// Sets the unlock flag of CG number n (1-10) in the row of that name. The column is built from
// the number, never from the script's text; the name is bound.
static void UnlockCg(const char* name, int n)
{
    if (n < 1 || n > 10) {
        TRACE("CG番号 %d は1から10までじゃないから解放できないよ\n", n);
        return;
    }
    char sql[64];
    std::snprintf(sql, sizeof sql, "UPDATE T_CG SET flg%d = 1 WHERE name = ?", n);
    Database db(kDescriptionDb);
    Statement statement(db, sql);
    if (!statement.ok()) {
        TRACE("CG %s の解放に失敗したみたいだ\n", name);
        return;
    }
    statement.bindSjis(1, name);
    statement.step();
    if (statement.failed()) TRACE("CG %s の解放に失敗したみたいだ\n", name);
}

int CommandCg(const ScriptFields& fields)
{
    if (!fields.has(2)) {
        TRACE("%d行目 CGの指定にしては指定部が少なくないかい？\n", scriptStore.currentLine + 1);
        return 1;
    }
    const char* name = fields.at(1);
    int n = ParseScriptInt(fields.at(2));
    if (!replaying) UnlockCg(name, n);   // the quick resume's replay unlocks nothing
    std::string path = "./08/";
    path += name;
    path += std::to_string(n);
    path += ".png";
    ShowCgImage(path.c_str());
    cgShown = 1;
    return 1;
}
