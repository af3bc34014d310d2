// The script commands that switch the display and its panels: "@@armerOn", "@@armerOff",
// "@@ecm", "@@usaMode", "@@comWindow", "@@zoomWin" and "@@usaAlart".
#include <cstring>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/hud/hud_local.h"
#include "game/message/message.h"
#include "game/script/script.h"
#include "kit/kit.h"
#include "kit/kit_codepage.h"
#include "platform/platform.h"

namespace {

// A mode of "@@usaMode": its flag (none for standby), its shown field and images, its traces.
struct UsaModeEntry {
    const char* name;
    // Null for standBy, so switching that mode changes only the image the mode panel shows, never
    // a state flag.
    uint8_t UsaHudState::*flag;
    // The field the mode panel draws from; SwitchUsaMode points it at the entry's on or off image.
    KitHandle UsaHudState::*shown;
    KitHandle UsaHudState::*onImage;
    KitHandle UsaHudState::*offImage;
    const char* onTrace;
    const char* offTrace;
    const char* wrongTrace;
};

// The names are matched exactly as spelled here, so "highFration" and "supression" are the only
// words that select those modes.
const UsaModeEntry kUsaModes[] = {
    {"standBy", nullptr, &UsaHudState::standbyShown, &UsaHudState::standbyOnImage,
     &UsaHudState::standbyOffImage, nullptr, nullptr, "スタンバイモードの指定がおかしいかもしれないね\n"},
    {"highFration", &UsaHudState::highFrequencyOn, &UsaHudState::highFrequencyShown,
     &UsaHudState::highFrequencyOnImage, &UsaHudState::highFrequencyOffImage,
     "ハイフレーションモードを起動\n限界時間に注意してね\n",
     "ハイフレーションモードを終了するよ\nあとでちゃんと整備しなきゃね\n",
     "ハイフレーションモードの指定がおかしいかもしれないね\n"},
    {"supression", &UsaHudState::suppressionOn, &UsaHudState::suppressionShown,
     &UsaHudState::suppressionOnImage, &UsaHudState::suppressionOffImage, "サプレッションモードを起動\n",
     "サプレッションモードを終了するよ\n", "サプレッションモードの指定がおかしいかもしれないね\n"},
};

// Copies a handle into the shown field rather than loading anything. The standby entry has neither
// a flag nor on or off traces, so switching it only changes its picture.
void SwitchUsaMode(const UsaModeEntry& mode, bool on)
{
    if (mode.flag) usaHud.*mode.flag = on ? 1 : 0;
    usaHud.*mode.shown = on ? usaHud.*mode.onImage : usaHud.*mode.offImage;
    const char* trace = on ? mode.onTrace : mode.offTrace;
    if (trace) TraceSjis("%s", Sjis(trace));
}

// A case-sensitive linear search of the three entries; nullptr for any other word.
const UsaModeEntry* FindUsaMode(const char* name)
{
    for (const UsaModeEntry& mode : kUsaModes)
        if (std::strcmp(mode.name, name) == 0) return &mode;
    return nullptr;
}

// Replaces an owned window image with the file's picture; -1 when it does not load.
KitHandle ReplaceWindowImage(KitHandle& image, const char* file)
{
    // The field is -1 before the load, so a picture that fails to load leaves it -1, which is what
    // callers test.
    ReleaseHudImage(image);
    image = LoadImageToGraph(file, 0);
    return image;
}

}  // namespace

int CommandArmerOn(const ScriptFields&)
{
    // Shown() needs both the display on and viewpoint 3, so both are set here.
    SetArmerMode(1);
    SetViewpoint(3);
    TRACE("ウサちゃん起動するんだね\n");
    return 1;
}

int CommandArmerOff(const ScriptFields&)
{
    SetArmerMode(0);
    SetViewpoint(0);
    // CompleteStartUp returns while this flag is set, so it is cleared to let a later start-up
    // finish and release sequenceWait again.
    usaHud.standbyFlag = 0;
    return 1;
}

int CommandEcm(const ScriptFields& fields)
{
    // "on" switches the ECM and radar pictures together; a missing value counts as "off", and any
    // other value changes nothing.
    if (fields.is(1, "on")) {
        usaHud.ecmOn = 1;
        usaHud.ecmShown = usaHud.ecmOnImage;
        usaHud.radarShown = usaHud.radarOnImage;
        TRACE("us1.ecmを起動\n専用回線を開くよ\n");
    } else if (!fields.has(1) || fields.is(1, "off")) {
        usaHud.ecmOn = 0;
        usaHud.ecmShown = usaHud.ecmOffImage;
        usaHud.radarShown = usaHud.radarOffImage;
        TRACE("ECMを解除したよ\n");
    } else {
        TRACE("ECMモードの指定がおかしいかもしれないね\n");
        return 0;
    }
    return 1;
}

int CommandUsaMode(const ScriptFields& fields)
{
    // For example, "standBy on highFration" records standBy on, then highFration with no value as
    // off, and applies both. "supression maybe standBy on" fails twice ("maybe" is neither on nor
    // off, then not a mode name), so it returns 0 and nothing is switched.
    if (!fields.has(1)) return 0;
    // The pairs are all read before any applies: a line with a wrong pair changes nothing, so
    // that it never leaves the panels half switched.
    struct Switch {
        const UsaModeEntry* mode;
        bool on;
    };
    Switch switches[kMaxScriptFields];
    int count = 0;
    bool wrong = false;
    int at = 1;
    while (fields.has(at)) {
        const UsaModeEntry* mode = FindUsaMode(fields.at(at));
        if (!mode) {
            wrong = true;
            at += 1;
            continue;
        }
        if (!fields.has(at + 1)) {
            // A mode without its value is switched off.
            switches[count++] = {mode, false};
            break;
        }
        if (fields.is(at + 1, "on") || fields.is(at + 1, "off")) {
            switches[count++] = {mode, fields.is(at + 1, "on")};
            at += 2;
        } else {
            // The wrong value is read as the next mode name.
            TraceSjis("%s", Sjis(mode->wrongTrace));
            wrong = true;
            at += 1;
        }
    }
    if (wrong) return 0;
    // Applied in order, so a mode named twice ends with its last value.
    for (int i = 0; i < count; i++) SwitchUsaMode(*switches[i].mode, switches[i].on);
    return 1;
}

int CommandComWindow(const ScriptFields& fields)
{
    if (!fields.has(1)) {
        TRACE("誰と通信する気なのかわからないね......\n");
        return 0;
    }
    // Only the flag is cleared; comName and the image stay, and comOpen restarts from 0 when the
    // window is next opened.
    if (fields.is(1, "off")) {
        usaHud.comWindowOn = 0;
        TRACE("以上、通信終わり......回線を閉じるね\n");
        return 1;
    }
    // While the window is already open, a new caller only swaps the picture without replaying the
    // opening.
    if (!usaHud.comWindowOn) {
        usaHud.comWindowOn = 1;
        usaHud.comOpen = 0;
        TRACE("通信が入ったね\n\t回線を開くよ......無駄話だったら承知しないよ？\n");
    }
    CopyTextBounded(usaHud.comName, sizeof usaHud.comName, fields.at(1));
    // comName keeps the requested name even when the fallback picture is shown.
    if (ReplaceWindowImage(usaHud.comImage, fields.at(1)) == -1) {
        TRACE("知らない人からの通信だね、少し用心したほうがいいかもしれない\n");
        ReplaceWindowImage(usaHud.comImage, "./back/NoData.jpg");
    }
    return 1;
}

int CommandZoomWin(const ScriptFields& fields)
{
    if (!fields.has(1)) {
        TRACE("一体、君はどこを見たいんだい......？\n");
        return 0;
    }
    if (fields.is(1, "off")) {
        usaHud.zoomWindowOn = 0;
        TRACE("ズームおわり！\n");
        return 1;
    }
    // A second field selects the four-number form. SetZoomWindow clips the rectangle to the
    // 1920x1080 design screen and refuses one with nothing left.
    if (fields.has(2)) {
        int x, y, w, h;
        if (!ReadScriptNumber(fields.at(1), &x) || !ReadScriptNumber(fields.at(2), &y) ||
            !ReadScriptNumber(fields.at(3), &w) || !ReadScriptNumber(fields.at(4), &h)) {
            return 0;
        }
        return SetZoomWindow(x, y, w, h) ? 1 : 0;
    }
    // As with the comm window, zoomOpen restarts only when the window was closed; a picture that
    // fails to load leaves zoomImage at -1.
    if (!usaHud.zoomWindowOn) {
        usaHud.zoomWindowOn = 1;
        usaHud.zoomOpen = 0;
        TRACE("遠くを見たいのかい\n仕方ないね、ズームするよ\n");
    }
    CopyTextBounded(usaHud.zoomName, sizeof usaHud.zoomName, fields.at(1));
    ReplaceWindowImage(usaHud.zoomImage, fields.at(1));
    return 1;
}

int CommandUsaAlart(const ScriptFields& fields)
{
    if (fields.is(1, "off")) {
        usaHud.alertOn = 0;
        // A full screen of pixels that is drawn only while the alert pulses.
        ReleaseDrawnHudImage(usaHud.alertImage);
        TRACE("アラート解除、通常状態ってことでいいのかな\n");
    } else if (fields.is(1, "on")) {
        usaHud.alertOn = 1;
        TRACE("損傷甚大……これ以上はまずいね\n");
    } else {
        TRACE("アラート？何が起きたというのかな......？\n");
        return 0;
    }
    return 1;
}
