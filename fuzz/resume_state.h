// What a quick resume must give back: the game's state as the player sees and hears it, as
// named fields, and the first field in which two such states differ. The save fuzzer's resume
// mode takes it at the suspend, with all that the script started at rest, and again after the
// resume; a difference is a finding.
//
// Left out, because they tell only how long the player read or are new for every load: the
// handle numbers, the clocks (the run lines' frame switch, the message's completion, the last
// input), the alert's pulse and the run lines' frame (both run without end), the cut-in's frame
// count. Left out because the resume replays in silence by design: the sound effects and the
// chime (only the BGM plays again). Left out because it feeds trace lines only and a return to
// the title keeps it: the count of characters on the stage. Left out because the frames move it
// on: where in its music the BGM stands. Left out because the database keeps it, not the
// replay, and keeps it only for the scripts it has a row for (the fuzzer's own script has
// none): the read line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/script/script.h"
#include "game/sound/sound.h"
#include "game/stage/stage.h"
#include "kit/kit.h"

namespace resume_state {

struct Field {
    std::string name;
    std::string value;
};
using Fields = std::vector<Field>;

// The values joined by blanks.
template <class... Values>
std::string Join(const Values&... values)
{
    std::ostringstream s;
    ((s << values << ' '), ...);
    return s.str();
}

inline int Flag(uint8_t v)
{
    return v;
}

// The game's state now.
inline Fields Capture()
{
    Fields f;
    auto add = [&f](std::string name, std::string value) { f.push_back({std::move(name), std::move(value)}); };
    // A line past the script's end runs nothing: the frames move on over it, the replay stops at
    // the end.
    int line = scriptStore.currentLine;
    if (line > scriptStore.lineCount) line = scriptStore.lineCount;
    add("script", Join(scriptStore.name, scriptStore.lineCount));
    add("current line", Join(line));
    add("waits", Join("click", clickWait, "choice", choicePending, "hold", Flag(sequenceWait), "chime",
                      Flag(chimeHold), "hidden", Flag(windowHidden)));
    std::ostringstream choice;
    choice << "shown " << choiceUiActive << " select line " << choiceSelectLine;
    for (const char* text : choiceTexts) choice << " [" << text << "]";
    for (const ChoiceRecord& r : choiceRecords) choice << " [" << r.text << "@" << r.label << "]";
    add("choice", choice.str());
    add("message", Join(messageLines[0], "|", messageLines[1], "|", messageLines[2]));
    add("ruby", Join(rubyLines[0], "|", rubyLines[1], "|", rubyLines[2], "pending", Flag(rubyPending), "shown",
                     Flag(rubyShown)));
    add("speaker", Join(speakerName, "pending", pendingSpeaker));
    add("typewriter", Join(typewriterLine, typewriterChars, "of", messageLastLine, messageLastLineLength, "complete",
                           Flag(messageComplete)));
    add("centred", Join(Flag(centredMode), Flag(centredWhite)));
    add("viewpoint", Join(viewpoint));
    add("background before the centred message", savedBackgroundPath);
    std::ostringstream backlog;
    for (const BacklogRecord* r = backlogHead; r; r = r->older)
        backlog << "[" << r->speaker << ":" << r->lines[0] << "|" << r->lines[1] << "|" << r->lines[2] << ":"
                << r->lastLineLength << "," << r->lineCount << "] ";
    add("backlog", backlog.str());
    for (const RegisteredImage& r : registeredImages)
        if (r.id != 0) add("image " + std::to_string(r.id), Join(r.path, r.graphic > 0 ? "loaded" : "none"));
    for (int k = 0; k < kStageSlotCount; k++) {
        const StageSlot& s = stageSlots[k];
        if (s.slotNumber == 0) continue;
        add("stage slot " + std::to_string(k + 1),
            Join("number", s.slotNumber, "image", s.imageId, "at", s.x, s.y, "size", s.width, s.height, "alpha",
                 s.alpha, "state", s.state, "base", slotBaseX[k], slotBaseY[k]));
    }
    add("stage", Join("exit", Flag(allExitPending), "zoom", stageZoomFactor));
    add("effect", Join(effectId, "past", Flag(pastOn), "blue", Flag(blueOn), "run", Flag(runOn), "time passed",
                       Flag(timePassedOn)));
    add("cut-in", Join(attackState, effectImageName, "at", attackOffsetX, attackOffsetY, "timed", Flag(attackTimed)));
    add("flashes", Join(flashAlpha, flashStep, "shots", shotsLeft, Flag(shotPaused), "blood", bloodAlpha));
    const UsaHudState& h = usaHud;
    add("display", Join(Flag(usaHudOn), "boot", h.bootZoomWidth, h.bootZoomHeight, h.bootFade, h.bootWipeX,
                        h.bootTurns, "panels", h.messagePanelHeight, h.armourBatteryWidth, h.cartridgeWidth,
                        h.radarWidth, h.modeWidth, h.panelWipe, "windows", h.comOpen, h.zoomOpen));
    add("display flags",
        Join(Flag(h.bootDone), Flag(h.messagePanelOn), Flag(h.messagePanelReady), Flag(h.cartridgePanelOn),
             Flag(h.weaponPowerOn), Flag(h.radarUp), Flag(h.radarPanelOn), Flag(h.standbyFlag), Flag(h.ecmOn),
             Flag(h.suppressionOn), Flag(h.highFrequencyOn), Flag(h.comWindowOn), Flag(h.zoomWindowOn),
             Flag(h.alertOn), Flag(h.eumOn)));
    add("display indicators",
        Join("standby", h.standbyShown == h.standbyOnImage, "suppression", h.suppressionShown == h.suppressionOnImage,
             "high frequency", h.highFrequencyShown == h.highFrequencyOnImage, "radar",
             h.radarShown == h.radarOnImage, "ecm", h.ecmShown == h.ecmOnImage));
    add("display windows", Join("zoom", h.zoomName, h.zx, h.zy, h.zw, h.zh, h.zoomImage > 0, "comm", h.comName,
                                h.comImage > 0, "enemies", h.enmNum, h.enm_rot, "tags", h.tag1, h.tag2, h.tag3,
                                h.tag4, h.tag5));
    // The newest CG first: which of the two layers holds it does not show.
    std::ostringstream cg;
    cg << Flag(cgShown);
    for (const CgLayer& l : {cgLayers[cgCurrent & 1], cgLayers[1 - (cgCurrent & 1)]})
        cg << " [" << l.state << " " << l.alpha << " " << l.name << " " << (l.image > 0) << "]";
    add("cg", cg.str());
    add("bgm", Join(bgmName, "playing", IsSoundPlaying(bgmHandle) == 1, "looped", IsSoundLooping(bgmHandle) == 1,
                    "fading", Flag(bgmFading)));
    return f;
}

// The fields as one text, a field a line.
inline std::string Text(const Fields& fields)
{
    std::string s;
    for (const Field& f : fields) s += f.name + ": " + f.value + "\n";
    return s;
}

// The first difference between a suspended and a resumed state, named by its field; empty when
// they are the same.
inline std::string Difference(const Fields& suspended, const Fields& resumed)
{
    size_t k = 0;
    for (; k < suspended.size() && k < resumed.size(); k++) {
        const Field& a = suspended[k];
        const Field& b = resumed[k];
        if (a.name != b.name) return a.name + " at the suspend, " + b.name + " after the resume";
        if (a.value != b.value) return a.name + ": suspended [" + a.value + "], resumed [" + b.value + "]";
    }
    if (k < suspended.size()) return suspended[k].name + ": not after the resume";
    if (k < resumed.size()) return resumed[k].name + ": only after the resume";
    return "";
}

}  // namespace resume_state
