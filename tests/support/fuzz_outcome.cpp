/*
 * Renders the game's global state as text and bundles it into a FuzzOutcome with the automation
 * layer's trace lines, one line per draw call of the last frame, and the back-buffer pixels.
 * FuzzGameStateText only reads globals, one text line per subsystem: script, input gates, message,
 * backlog, choices, images, slots, stage, effects, HUD, CG and sound. CaptureFuzzOutcome takes
 * that text first and then queries the automation layer. Handles appear only as present or absent
 * (a > 0 test), never as numbers, so two outcomes compare equal even when the handle values
 * differ.
 */
#include "support/fuzz_outcome.h"

#include <sstream>

#include "game/core/core.h"
#include "game/effects/effects.h"
#include "game/effects/effects_local.h"
#include "game/hud/hud.h"
#include "game/message/message.h"
#include "game/save/save.h"
#include "game/script/script.h"
#include "game/sound/sound.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"

std::string FuzzGameStateText()
{
    std::ostringstream s;
    s << "scene " << scene << " line " << scriptStore.currentLine << "/" << scriptStore.lineCount << " name "
      << scriptStore.name << " read " << readLine << "\n";
    // The flags follow one another with no separator, so each reads as one digit only while it
    // holds 0 or 1. The int() casts make any char-typed flag print as a number rather than as a
    // character.
    s << "gates " << clickWait << choicePending << int(sequenceWait) << int(chimeHold) << int(suspendedGame)
      << int(windowHidden) << int(skipMode) << int(autoMode) << int(replaying) << " input " << int(inputLock) << " "
      << lastInputTime << " clock " << KitAutomationClock() << "\n";
    s << "message [" << messageLines[0] << "|" << messageLines[1] << "|" << messageLines[2] << "] ruby ["
      << rubyLines[0] << "|" << rubyLines[1] << "|" << rubyLines[2] << "] speaker " << speakerName << "/"
      << pendingSpeaker << " typewriter " << typewriterLine << "," << typewriterChars << "," << messageLastLine
      << "," << messageLastLineLength << "," << int(messageComplete) << "," << messageCompleteTime << " ruby "
      << int(rubyPending) << int(rubyShown) << " centred " << int(centredMode) << int(centredWhite)
      << " viewpoint " << viewpoint << " background " << savedBackgroundPath << "\n";
    s << "backlog";
    // Follows the older links from backlogHead until a null link, so entries appear in link order.
    // An empty backlog leaves just the word "backlog".
    for (BacklogRecord* r = backlogHead; r; r = r->older)
        s << " [" << r->speaker << ":" << r->lines[0] << "|" << r->lines[1] << "|" << r->lines[2] << ":"
          << r->lineCount << "]";
    s << "\nchoices";
    // Every choice record is printed, empty ones included, so the count of records shows in the
    // text.
    for (const ChoiceRecord& c : choiceRecords) s << " [" << c.text << "@" << c.label << "]";
    s << " shown " << choiceUiActive << " select line " << choiceSelectLine << "\n";
    s << "images";
    // Only images with a nonzero id are listed. The graphic handle itself is never printed;
    // "(none)" marks one that is not > 0.
    for (const RegisteredImage& r : registeredImages)
        if (r.id != 0) s << " " << r.id << ":" << r.path << (r.graphic > 0 ? "" : "(none)");
    s << "\nslots";
    // Slots numbered 0 are skipped; every other slot gives its image, position, size, alpha and
    // state.
    for (const StageSlot& slot : stageSlots)
        if (slot.slotNumber != 0)
            s << " [" << slot.slotNumber << " id " << slot.imageId << " at " << slot.x << "," << slot.y << " size "
              << slot.width << "x" << slot.height << " alpha " << slot.alpha << " state " << slot.state << "]";
    s << "\nstage characters " << characterCount << " exit " << int(allExitPending) << " zoom " << stageZoomFactor
      << " quake " << quakeSwings << "," << quakeStep << "," << quakeCount << " fall " << fallFrameCount << ","
      << fallStep << " blink " << blinkBand << "," << blinkSpeed << "," << blinkCount << "\n";
    s << "effects " << effectId << " tints " << int(pastOn) << int(blueOn) << int(runOn) << " run " << runFrameIndex
      << "," << runFrameTime << " flash " << flashAlpha << "," << flashStep << " shots " << shotsLeft << ","
      << int(shotPaused) << "," << shotPauseStart << "," << shotPauseLength << " blood " << bloodAlpha
      << " time " << int(timePassedOn) << "," << int(timePhase) << "," << timeCoverStart << "," << timeCoverEnd
      << "," << timeNextBack << " attack " << attackState << "," << attackSpeed << "," << attackFrames << ","
      << attackOffsetX << "," << attackOffsetY << "," << int(attackTimed) << " image " << effectImageName << "\n";
    // alertStep is a global rather than a member of h, which is why it has no h. prefix.
    const UsaHudState& h = usaHud;
    s << "hud " << int(usaHudOn) << " boot " << h.bootZoomWidth << "," << h.bootZoomHeight << "," << h.bootFade << ","
      << h.bootWipeX << "," << h.bootTurns << "," << h.bootAngle << " panels " << h.messagePanelHeight << ","
      << h.armourBatteryWidth << "," << h.cartridgeWidth << "," << h.radarWidth << "," << h.modeWidth << ","
      << h.alertAlpha << "," << alertStep << "," << h.comOpen << "," << h.zoomOpen << "," << h.panelWipe
      << " zoom " << h.zx << "," << h.zy << "," << h.zw << "," << h.zh << " names " << h.zoomName << "/"
      << h.comName << " flags " << int(h.bootDone) << int(h.messagePanelOn) << int(h.messagePanelReady)
      << int(h.cartridgePanelOn) << int(h.weaponPowerOn) << int(h.radarUp) << int(h.radarPanelOn)
      << int(h.standbyFlag) << int(h.ecmOn) << int(h.suppressionOn) << int(h.highFrequencyOn)
      << int(h.comWindowOn) << int(h.zoomWindowOn) << int(h.alertOn) << int(h.eumOn) << "\n";
    s << "cg " << int(cgShown) << " current " << cgCurrent;
    for (const CgLayer& layer : cgLayers) s << " [" << layer.name << " " << layer.alpha << " " << layer.state << "]";
    // bgmHandle > 0 streams as 1 or 0, since boolalpha is not set. It is followed by the ring's
    // next index and one word per sound-effect slot.
    s << "\nsound bgm " << bgmName << " playing " << (bgmHandle > 0) << " fading " << int(bgmFading) << " ring "
      << seRing.next;
    for (KitHandle slot : seRing.slots) s << (slot > 0 ? " loaded" : " -");
    s << " chime " << IsSoundPlaying(chimeSound) << "\n";
    return s.str();
}

FuzzOutcome CaptureFuzzOutcome()
{
    FuzzOutcome out;
    out.state = FuzzGameStateText();
    out.traces = KitAutomationTraceLines();
    // Each draw call becomes one line: op, path, both corners, blend, tint, clip and then text.
    // Text comes last, so spaces inside it do not shift the earlier fields.
    for (const KitDrawCall& c : KitAutomationFrameDrawLog()) {
        std::ostringstream d;
        d << c.op << " " << c.path << " " << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " blend "
          << c.blendMode << "," << c.blendParam << " tint " << c.tintR << "," << c.tintG << "," << c.tintB
          << " clip " << c.clipX1 << "," << c.clipY1 << "," << c.clipX2 << "," << c.clipY2 << " " << c.text;
        out.draws.push_back(d.str());
    }
    // Only the pixels are kept in the outcome; the width and height read back are discarded.
    int width = 0, height = 0;
    KitAutomationReadBackBuffer(out.pixels, width, height);
    return out;
}

