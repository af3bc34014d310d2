// Test automation: virtual clock, injected input, draw log, back-buffer read-back and the
// answers that the platform layer asks for. Inert until a test installs it.
#include <utility>

#include "kit/kit_automation.h"
#include "kit/kit_gfx_local.h"


namespace {

// All automation state lives in one object. Install and Uninstall replace it with a default
// object, which resets the scripts, hooks, counters and records all together.
struct Automation {
    bool installed = false;
    bool wallClock = false;
    // This is the virtual time in milliseconds. KitAutomationClockAdvance moves it forward, and
    // KitAutomationSetClock may also move it back.
    int clock = 0;
    std::function<void(int, KitInjectedInput&)> inputScript;
    std::function<void(int)> presentHook;
    KitInjectedInput input;
    // The poll and frame counters are post-incremented, so the first script call and the first
    // hook call each receive 0.
    int poll = 0;
    int frame = 0;
    int questionAnswer = 0;
    int enterHeldPolls = 0;
    bool screenSizeSet = false;
    int screenWidth = 0, screenHeight = 0;
    bool failStart = false;
    bool fontNamesSet = false;
    std::vector<std::string> fontNames;
    // A value of -1 means no override, and the width is measured as usual.
    int stringWidth = -1;
    bool refuseScreenMode = false;
    bool keepLayers = true;
    std::vector<KitDrawCall> drawLog;
    std::vector<std::string> traceLines;
    std::vector<std::string> imageLoads;
};

Automation automation;
// The listener is kept outside Automation, so installing or uninstalling does not drop it.
void (*clockListener)(int) = nullptr;

}  // namespace

void KitAutomationInstall()
{
    // The state is reset before installed is set, so nothing from an earlier run (records,
    // counters, hooks) carries over.
    automation = Automation{};
    automation.installed = true;
    KitAutomationFreshProgram();
}

void KitAutomationFreshProgram()
{
    KitGraphicsAllowRestart();
    KitInputClearQuit();
}

void KitAutomationUninstall()
{
    // Once reset, installed is false, which makes every hook and query inert;
    // KitAutomationKeepsLayers goes back to its default of true.
    automation = Automation{};
}

bool KitAutomationActive() { return automation.installed; }

void KitAutomationSetWallClock(bool on) { automation.wallClock = on; }

bool KitAutomationVirtualTime() { return automation.installed && !automation.wallClock; }

void KitAutomationSetInputScript(std::function<void(int poll, KitInjectedInput& input)> script)
{
    automation.inputScript = std::move(script);
    // A new script starts a new run of the program: its polls count from 0 and a close that
    // ended the run before is forgotten.
    automation.poll = 0;
    // Only close is cleared; held keys and buttons carry over into the new run.
    automation.input.close = false;
    KitInputClearQuit();
}

void KitAutomationSetPresentHook(std::function<void(int frame)> hook)
{
    automation.presentHook = std::move(hook);
}

void KitAutomationAdvanceClock(int ms)
{
    // The clock is advanced through the same path the kit uses, so the listener is told;
    // KitAutomationSetClock skips the listener.
    KitAutomationClockAdvance(ms);
}

int KitAutomationClock() { return automation.clock; }

void KitAutomationSetClock(int ms) { automation.clock = ms; }

void KitAutomationSetQuestionAnswer(int answer) { automation.questionAnswer = answer; }
void KitAutomationSetEnterHeldPolls(int n) { automation.enterHeldPolls = n; }

void KitAutomationSetVirtualScreenSize(int width, int height)
{
    automation.screenSizeSet = true;
    automation.screenWidth = width;
    automation.screenHeight = height;
}

void KitAutomationFailStartLibrary(bool fail) { automation.failStart = fail; }

void KitAutomationSetInstalledFontNames(const std::vector<std::string>& utf8Names)
{
    automation.fontNamesSet = true;
    automation.fontNames = utf8Names;
}

void KitAutomationSetStringWidth(int width) { automation.stringWidth = width; }
void KitAutomationRefuseScreenModeChanges(bool refuse) { automation.refuseScreenMode = refuse; }
void KitAutomationSetKeepLayers(bool on) { automation.keepLayers = on; }
bool KitAutomationKeepsLayers() { return automation.keepLayers; }

const std::vector<KitDrawCall>& KitAutomationFrameDrawLog() { return automation.drawLog; }
void KitAutomationClearDrawLog() { automation.drawLog.clear(); }

bool KitAutomationReadBackBuffer(std::vector<uint8_t>& rgba, int& width, int& height)
{
    // This returns false before the kit has started or while there is no back buffer, and width
    // and height are left untouched in that case.
    if (!kitGfx.started || !kitGfx.backBuffer) return false;
    width = kitGfx.screenWidth;
    height = kitGfx.screenHeight;
    // Pending drawing is flushed first so that the read-back includes the frame drawn so far.
    KitFrameFlush();
    return KitReadTexturePixels(kitGfx.backBuffer, SDL_Rect{0, 0, width, height}, rgba);
}

const std::vector<std::string>& KitAutomationTraceLines() { return automation.traceLines; }
const std::vector<std::string>& KitAutomationImageLoads() { return automation.imageLoads; }

void KitAutomationRecordTrace(const std::string& utf8Line)
{
    if (automation.installed) automation.traceLines.push_back(utf8Line);
}

void KitAutomationClearRecords()
{
    automation.traceLines.clear();
    automation.imageLoads.clear();
    automation.drawLog.clear();
}

// ---- Used by the kit and the platform -------------------------------------------------------

void KitAutomationLogDraw(const KitDrawCall& call)
{
    // Draws are logged only under virtual time; with the wall clock on, nothing is recorded.
    if (automation.installed && !automation.wallClock) automation.drawLog.push_back(call);
}

void KitAutomationLogImageLoad(const std::string& utf8Path)
{
    if (automation.installed) automation.imageLoads.push_back(utf8Path);
}

int KitAutomationQuestionAnswer() { return automation.questionAnswer; }

bool KitAutomationConsumeEnterHeld()
{
    // Each call uses up one poll: with n = 2, the calls return true, true and then false from then
    // on.
    if (automation.enterHeldPolls <= 0) return false;
    automation.enterHeldPolls--;
    return true;
}

bool KitAutomationScreenSize(int* width, int* height)
{
    // A return of false tells the caller to use its own size; either pointer may be null.
    if (!automation.installed || !automation.screenSizeSet) return false;
    if (width) *width = automation.screenWidth;
    if (height) *height = automation.screenHeight;
    return true;
}

bool KitAutomationStartShouldFail() { return automation.installed && automation.failStart; }

bool KitAutomationInstalledFontNames(std::vector<std::string>* utf8Names)
{
    if (!automation.installed || !automation.fontNamesSet) return false;
    *utf8Names = automation.fontNames;
    return true;
}

bool KitAutomationStringWidth(int* width)
{
    if (!automation.installed || automation.stringWidth < 0) return false;
    *width = automation.stringWidth;
    return true;
}

bool KitAutomationScreenModeRefused() { return automation.installed && automation.refuseScreenMode; }

void KitSetClockAdvanceListener(void (*listener)(int ms)) { clockListener = listener; }

bool KitAutomationRunInputScript(KitInjectedInput& input)
{
    if (!automation.installed) return false;
    int poll = automation.poll++;
    // This returns true whenever the automation is installed, even with no script set, so the
    // caller takes the injected input in either case.
    if (automation.inputScript) automation.inputScript(poll, input);
    return true;
}

KitInjectedInput& KitAutomationInput() { return automation.input; }

void KitAutomationFramePresented()
{
    if (!automation.installed) return;
    int frame = automation.frame++;
    // The draw log is cleared only after the hook has run, so the hook can still read the log of
    // the frame just presented.
    if (automation.presentHook) automation.presentHook(frame);
    automation.drawLog.clear();
}

int KitAutomationVirtualClock() { return automation.clock; }

void KitAutomationClockAdvance(int ms)
{
    // Steps of zero or less are ignored, so this path never moves the clock back. The listener
    // receives the step, not the new total.
    if (ms <= 0) return;
    automation.clock += ms;
    if (clockListener) clockListener(ms);
}
