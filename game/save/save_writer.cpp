// The slot writer: the running game into the six save tables of one slot, as one transaction.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/save/save_local.h"
#include "game/script/script.h"
#include "game/settings/db.h"
#include "game/sound/sound.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "platform/platform.h"

SaveSlotRecord saveSlots[kSlotsPerPage + 1];
KitHandle slotThumbnails[kSlotsPerPage] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

// Runs one UPDATE; it succeeds only when it changed exactly one row (a missing row is a
// failure, not a silent success).
bool UpdateOneRow(Database& db, Statement& st)
{
    st.step();
    return st.ok() && !st.failed() && sqlite3_changes(db.handle()) == 1;
}

// The last line run: the current line minus one (the frame loop has already moved on).
int LastLineRun()
{
    return scriptStore.currentLine - 1;
}

void TodayText(char* out, int size)
{
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    FormatSaveDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday, out, size);
}

// The speaker a slot keeps. From the display's start-up to the next message the window shows
// no name plate ("mess") over the message the start-up emptied, while the next message still
// takes the speaker named before it: the slot keeps that one, so that the lines after a
// restore show it.
const char* SavedSpeaker()
{
    return plateOffUntilNextMessage ? pendingSpeaker : speakerName;
}

// The effect a slot keeps. The start-up's (2) stands for that whole stretch, also once the
// start-up is over: a restore of it shows no name plate until the next message, as the play
// does. (The restore brings back no effect of its own for it; the lasting ones, the tints and
// the run lines, come back from their own flags.)
int SavedEffect()
{
    return plateOffUntilNextMessage && usaHudOn ? 2 : effectId;
}

bool UpdateSaveRow(Database& db, int slotId, const char* thumbnail, const char* date)
{
    Statement st(db, "update t_save set name = ?, message = ?, month = ?, day = ?, line = ?, scriptName = ?, "
                     "Screen = ?, savedYmd = ? where id = ?");
    st.bindSjis(1, SavedSpeaker()).bindSjis(2, messageLines[0]).bind(3, 0).bind(4, 0).bind(5, LastLineRun());
    st.bindSjis(6, scriptStore.name).bindSjis(7, thumbnail).bindSjis(8, date).bind(9, slotId);
    return UpdateOneRow(db, st);
}

bool UpdateDetailRow(Database& db, int slotId)
{
    Statement st(db, "update t_save_detail set message = ?, message2 = ?, message3 = ?, ruby = ?, ruby2 = ?, "
                     "ruby3 = ?, rubyFlg = ?,  EffectImage = ?, Effect = ?, BGM = ?, attack = ?, zoom = ?,  "
                     "centerFlg = ?, centerWhiteFlg = ?,cvd = ?, cg = ? where id = ?");
    for (int i = 0; i < 3; i++) {
        st.bindSjis(i + 1, messageLines[i]);
        st.bindSjis(i + 4, rubyShown ? rubyLines[i] : "null");
    }
    const CgLayer& cg = cgLayers[cgCurrent == 1 ? 1 : 0];
    st.bind(7, rubyShown ? 1 : 0).bindSjis(8, effectImageName).bind(9, SavedEffect());
    // The whole name, so that a long or Japanese path comes back as the same file.
    st.bindSjis(10, bgmName).bind(11, attackState).bind(12, stageZoomFactor).bind(13, centredMode ? 1 : 0);
    if (centredMode) st.bind(14, centredWhite ? 1 : 0);   // left NULL when the centred mode is off
    st.bind(15, viewpoint).bindSjis(16, cgShown && cg.state == 1 ? cg.name : "null").bind(17, slotId);
    return UpdateOneRow(db, st);
}

bool UpdateUsaRow(Database& db, int slotId)
{
    Statement st(db, "update t_usa set  sp_flg = ?, sb_flg = ?, hf_flg = ?, ecm_flg = ?, arm_flg = ?, "
                     "zw_flg = ?, cw_flg = ?, rad_flg = ?,eum_flg = ?,alartFlg = ?, enm_rot = ?, tag1 = ?, "
                     "tag2 = ?,tag3 = ?, tag4 = ?, tag5 = ?,com_char = ?, zoomTag = ?, enmNum = ?, zx = ?, "
                     "zy = ?, zw = ?, zh = ? where sv_id = ?;");
    int flags[10];
    CollectUsaFlags(flags);
    for (int i = 0; i < 10; i++) st.bind(i + 1, flags[i]);
    // The display's values are written as the state holds them, also while it is off.
    const UsaHudState& hud = usaHud;
    st.bind(11, hud.enm_rot).bind(12, hud.tag1).bind(13, hud.tag2).bind(14, hud.tag3).bind(15, hud.tag4);
    st.bind(16, hud.tag5).bindSjis(17, hud.comName).bindSjis(18, hud.zoomName).bind(19, hud.enmNum);
    st.bind(20, hud.zx).bind(21, hud.zy).bind(22, hud.zw).bind(23, hud.zh).bind(24, slotId);
    return UpdateOneRow(db, st);
}

// One stage slot as its t_gvnode row holds it.
struct SlotRow {
    int slotNumber, imageId, alpha, x, y, baseX, baseY, state;
};

bool UpdateNodeRows(Database& db, int slotId)
{
    Statement images(db, "update t_gnode set  graphName = ?, nodeId = ? where id = ? and saveNo = ?");
    Statement slots(db, "update t_gvnode set graphId = ?, nodeId = ?, bright = ?, x = ?, y = ?,orgx = ?, "
                        "orgy = ?, mode = ? where id = ? and saveNo = ?");
    // A time-passed wipe that still covers the old background is saved as it will end: its
    // background registered as image 1 and shown in slot 1. (A restore runs no wipe.)
    const char* wipeBackground = TimePassedPendingBackground();
    for (int k = 0; k < kNodesPerSlot; k++) {
        int row = NodeRowId(slotId, k);
        const RegisteredImage& image = registeredImages[k];
        int imageId = image.id;
        const char* path = image.id != 0 ? image.path : "";
        const StageSlot& slot = stageSlots[k];
        SlotRow shown = {slot.slotNumber, slot.imageId, slot.alpha, slot.x, slot.y, slotBaseX[k], slotBaseY[k],
                         slot.state};
        if (slot.slotNumber != 0 && slot.state == SlotState::Move) {
            // A sprite that moves is saved where its move ends, as a half-run wipe is saved.
            shown.x = MoveEndX(slot.x);
            shown.alpha = 255;
            shown.state = SlotState::Idle;
        }
        if (k == 0 && wipeBackground) {
            imageId = 1;
            path = wipeBackground;
            shown = {1, 1, 255, 0, 0, 0, 0, SlotState::Idle};
        }
        images.reset();
        images.bindSjis(1, path).bind(2, imageId).bind(3, row).bind(4, slotId);
        if (!UpdateOneRow(db, images)) {
            TRACE("Graphicの保存に失敗したみたいだ\n\n");
            return false;
        }
        slots.reset();
        slots.bind(1, shown.slotNumber).bind(2, shown.imageId).bind(3, shown.alpha).bind(4, shown.x).bind(5, shown.y);
        slots.bind(6, shown.baseX).bind(7, shown.baseY).bind(8, shown.state).bind(9, row).bind(10, slotId);
        if (!UpdateOneRow(db, slots)) {
            TRACE("Visibleの保存に失敗したみたいだ\n\n");
            return false;
        }
    }
    return true;
}

bool UpdateEffectRow(Database& db, int slotId)
{
    Statement st(db, "UPDATE t_effect SET (dash, past, blue) =  ( ?, ?, ?) WHERE svId = ? ;");
    st.bind(1, runOn ? 1 : 0).bind(2, pastOn ? 1 : 0).bind(3, blueOn ? 1 : 0).bind(4, slotId);
    return UpdateOneRow(db, st);
}

// Every table of the slot in one transaction: the first failed step rolls all of it back.
bool WriteSlotRows(Database& db, int slotId, const char* thumbnail, const char* date)
{
    if (!db.ok() || !db.exec("BEGIN")) return false;
    bool ok = UpdateSaveRow(db, slotId, thumbnail, date);
    if (ok) {
        ok = UpdateDetailRow(db, slotId);
        TRACE(ok ? "detail の保存は成功かな\n" : "detail の保存は失敗したみたいだ\n\n");
    }
    if (ok) {
        ok = UpdateUsaRow(db, slotId);
        TRACE(ok ? "usaArmer の保存は成功かな\n" : "usaArmer の保存は失敗したみたいだ\n\n");
    }
    ok = ok && UpdateNodeRows(db, slotId) && UpdateEffectRow(db, slotId);
    if (ok && db.exec("COMMIT")) {
        TRACE("成功したよ\n\n");
        return true;
    }
    TRACE("セーブ失敗したみたいだ    %d\n\n", sqlite3_extended_errcode(db.handle()));
    db.exec("ROLLBACK");
    return false;
}

// Raises the read progress of the script to the current line; it only ever goes up.
void RaiseReadLine(Database& db)
{
    if (scriptStore.currentLine <= readLine || !db.exec("BEGIN")) return;
    Statement st(db, "UPDATE t_scenario SET currentLine = ? where scriptName = ? and currentLine < ?;");
    st.bind(1, scriptStore.currentLine).bindSjis(2, scriptStore.name).bind(3, scriptStore.currentLine);
    st.step();
    if (st.ok() && !st.failed()) {
        TRACE("%sに%dを保存......なんだかうまくいったみたいだね……別の所を調べようか\n", scriptStore.name,
              scriptStore.currentLine);
        db.exec("COMMIT");
    } else {
        TRACE("そもそもの原因はここだったんだね\n");
        db.exec("ROLLBACK");
    }
}

// The thumbnail that the slot's row names (empty text when none).
void ReadThumbnailName(Database& db, int slotId, char* out, size_t size)
{
    out[0] = 0;
    Statement st(db, "select Screen from t_save where id = ?");
    st.bind(1, slotId);
    if (st.step()) st.columnSjis(0, out, size);
}

// The shown page's record of a slot just written, and its new thumbnail.
void RefreshPageEntry(int slotId, const char* thumbnail, const char* date)
{
    SaveSlotRecord& record = saveSlots[SlotEntry(slotId)];
    record.line = LastLineRun();
    CopyTextBounded(record.scriptName, sizeof record.scriptName, scriptStore.name);
    char utf8Name[4 * kSpeakerBytes];   // a one-byte katakana takes three bytes in UTF-8
    ConvertStringCodePage(CP_SJIS, SavedSpeaker(), CP_UTF8, utf8Name, sizeof utf8Name);
    CutSlotSpeaker(utf8Name, record.speaker, sizeof record.speaker);
    CopyTextBounded(record.message, 30, messageLines[0]);   // the start of the line: 29 bytes
    CopyTextBounded(record.thumbnailPath, sizeof record.thumbnailPath, thumbnail);
    record.month = 0;
    record.day = 0;
    CopyTextBounded(record.savedYmd, sizeof record.savedYmd, date);
    KitHandle& picture = slotThumbnails[SlotEntry(slotId)];
    if (picture > 0) ReleaseHandle(picture);
    picture = LoadImageToGraph(thumbnail, 0);
}

}  // namespace

int SlotEntry(int slotId)
{
    int entry = (slotId - 1) % kSlotsPerPage;
    return entry < 0 ? entry + kSlotsPerPage : entry;
}

void CutSlotSpeaker(const char* utf8Name, char* speaker, size_t size)
{
    constexpr size_t kShownNameBytes = 20;
    char cut[kShownNameBytes + 1];
    CopyTextBounded(cut, sizeof cut, utf8Name ? utf8Name : "", CP_UTF8);
    ConvertStringCodePage(CP_UTF8, cut, CP_SJIS, speaker, size);
}

void ClearSaveSlotRecord(SaveSlotRecord& record)
{
    memset(&record, 0, sizeof record);
}

void SlotThumbnailNames(int slotId, char first[kThumbnailNameBytes], char second[kThumbnailNameBytes])
{
    snprintf(first, kThumbnailNameBytes, "./save/save%d.png", slotId);
    snprintf(second, kThumbnailNameBytes, "./save/save%d_b.png", slotId);
}

void RemoveStaleThumbnails(int slotId, const char* namedPath)
{
    char names[2][kThumbnailNameBytes];
    SlotThumbnailNames(slotId, names[0], names[1]);
    for (const char* name : names) {
        if (strcmp(name, namedPath) != 0) remove(name);
        // What a copy cut short leaves beside the picture.
        std::string part = std::string(name) + ".part";
        remove(part.c_str());
    }
}

void FormatSaveDate(int year, int month, int day, int weekday, char* out, int size)
{
    static const char* const kWeekdays[7] = {"(SUN)", "(MON)", "(TUE)", "(WED)", "(THU)", "(FRI)", "(SAT)"};
    const char* name = weekday >= 0 && weekday < 7 ? kWeekdays[weekday] : "";
    snprintf(out, static_cast<size_t>(size), "%d/%d/%d  %s", year, month, day, name);
}

void CollectUsaFlags(int flags[10])
{
    for (int i = 0; i < 10; i++) flags[i] = 0;
    if (!usaHudOn) return;
    const UsaHudState& s = usaHud;
    const uint8_t on[10] = {s.suppressionOn, s.standbyFlag, s.highFrequencyOn, s.ecmOn, 1,
                            s.zoomWindowOn,  s.comWindowOn, s.radarUp,         s.eumOn, s.alertOn};
    for (int i = 0; i < 10; i++) flags[i] = on[i] != 0 ? 1 : 0;
}

bool WriteSaveSlot(int slotId)
{
    char date[64];
    TodayText(date, sizeof date);
    TRACE("日付の感覚もなくなったのかい……？\nまぁ、いいや。今日の日付は%sだよ……記憶した？\n", date);
    if (slotId == 0) {
        TakeQuickSnapshot();
        return true;
    }
    if (slotId < 1 || slotId > kSaveSlotCount) {
        TRACE("セーブ失敗したみたいだ    %d\n\n", slotId);
        return false;
    }
    TRACE("%d ", LastLineRun());
    Database db(kDescriptionDb);
    // The new picture is put in place under the one of the slot's two names that its row does
    // not hold, and the commit that writes the rows names it: a save cut short at any moment
    // leaves the rows and the picture of one and the same save. A failed save keeps both old.
    char named[kSlotTextBytes];
    ReadThumbnailName(db, slotId, named, sizeof named);
    char names[2][kThumbnailNameBytes];
    SlotThumbnailNames(slotId, names[0], names[1]);
    const char* thumbnail = strcmp(named, names[0]) == 0 ? names[1] : names[0];
    CreateDirectoryPlain("./save");
    remove(thumbnail);   // a picture left by a save cut short
    if (!CopyFilePlain("./save/kari.png", thumbnail)) TRACE("サムネイルをコピーできなかったよ %s\n", thumbnail);
    if (!WriteSlotRows(db, slotId, thumbnail, date)) {
        remove(thumbnail);
        return false;
    }
    RemoveStaleThumbnails(slotId, thumbnail);   // the picture of the save before
    RefreshPageEntry(slotId, thumbnail, date);
    RaiseReadLine(db);
    return true;
}
