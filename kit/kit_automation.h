// Test automation: lets a test drive the whole program in-process and headless. Inert unless a
// test calls KitAutomationInstall. Only tests include this header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/kit_types.h"

// The input the program sees after one ProcessWindowMessages call.
struct KitInjectedInput {
    uint8_t keys[256] = {};     // DirectInput scan codes, 1 = down
    int mouseX = 0, mouseY = 0; // drawing-size pixels
    int mouseButtons = 0;       // bit 0 left, bit 1 right
    int wheel = 0;              // notches added this poll (positive away from the player)
    bool active = true;         // window focus
    bool close = false;         // the window's close button
};

// One recorded draw operation.
struct KitDrawCall {
    std::string op;             // "DrawGraphStretched", "DrawRectangle", "DrawScaledStringWithFont", ...
    KitHandle handle = -1;      // image or font
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int blendMode = 0, blendParam = 0;
    int tintR = 255, tintG = 255, tintB = 255;
    int clipX1 = 0, clipY1 = 0, clipX2 = 0, clipY2 = 0;
    KitHandle target = kBackBuffer;
    std::string text;           // text drawn, as UTF-8 (strings only)
    std::string path;           // the file an image came from, as given to the loader (UTF-8)
};

// Turns the automation on: a virtual clock starting at 0 (sleeps and waits return at once and
// advance it), injected input, and the draw log. It also stands for a fresh program: a kit
// ended earlier in the same process may be started again.
void KitAutomationInstall();
// A fresh program in the same process, with or without the automation: a kit ended earlier may
// be started again (with a new program's options), and a quit that ended the earlier run is
// forgotten.
void KitAutomationFreshProgram();
void KitAutomationUninstall();
bool KitAutomationActive();
// For measurements of a running program: the kit clock follows the wall clock, sleeps and
// waits take their time and sound plays in real time, while input, the start-up question and
// the hooks stay automated; no draw log is kept. Off at install.
void KitAutomationSetWallClock(bool on);
// The automation is installed and its clock is virtual.
bool KitAutomationVirtualTime();

// Called at each ProcessWindowMessages with the poll number (0, 1, ...); fills the input the
// program sees for that poll. Keys and buttons persist from poll to poll unless changed.
// Setting a script starts a new run: polls count from 0 again and an earlier close is forgotten.
void KitAutomationSetInputScript(std::function<void(int poll, KitInjectedInput& input)> script);
// Called after each PresentScreen with the presented frame's number (0, 1, ...).
void KitAutomationSetPresentHook(std::function<void(int frame)> hook);

void KitAutomationAdvanceClock(int ms);
int KitAutomationClock();
// Sets the virtual clock, also back in time, without advancing anything that follows it: a run
// repeated from the same time sees the same times.
void KitAutomationSetClock(int ms);
// The answer to the start-up Yes/No/Cancel question (6 Yes, 7 No, 2 Cancel).
void KitAutomationSetQuestionAnswer(int answer);
// "Enter held" is reported for the first n polls of the platform's key query.
void KitAutomationSetEnterHeldPolls(int n);
void KitAutomationSetVirtualScreenSize(int width, int height);
void KitAutomationFailStartLibrary(bool fail);
// Movie opens start this program as the movie decoder (nullptr: the one the build made); a
// decoder that could not be started before is tried again.
void KitAutomationSetMovieDecoder(const char* path);
// The process ids of the movie decoders running now, one per open movie.
std::vector<int> KitAutomationMovieDecoderPids();
// ListInstalledFontNames answers with these families (UTF-8) in this order instead of asking
// fontconfig, so a test can stand for a machine with 1, 3 or 40 fonts.
void KitAutomationSetInstalledFontNames(const std::vector<std::string>& utf8Names);
// GetFormattedStringWidth answers width for every valid font (-1: measure as usual).
void KitAutomationSetStringWidth(int width);
// SetScreenMode (once the kit runs) and ChangeWindowMode refuse the change and return -1.
void KitAutomationRefuseScreenModeChanges(bool refuse);

// Draw log of the frame being drawn: every draw call since the last PresentScreen (cleared
// there after the present hook ran) or the last KitAutomationClearDrawLog.
const std::vector<KitDrawCall>& KitAutomationFrameDrawLog();
void KitAutomationClearDrawLog();
// Frames composed (cleared and drawn) and presents that reached the window since the kit
// started. A present whose frame draws exactly what is already on screen counts in neither;
// one that only shows the same picture again (the window was resized) counts as shown only.
int KitAutomationDrawnFrames();
int KitAutomationShownFrames();
// Pixels the last composed frame drew again: all of them, or only the area its changes reach.
int64_t KitAutomationRedrawnPixels();
// What drawing the last composed frame cost: the pixels that its draws covered, each draw
// counted (a copy of kept layers as one draw over the whole screen).
int64_t KitAutomationDrawnPixels();
// Frames keep the layers that they draw the same below a change, composed once and copied
// after (on at install); off, every frame draws all its layers, as a reference to compare with.
void KitAutomationSetKeepLayers(bool on);
// The back buffer as RGBA bytes (width * height * 4), with the frame drawn so far.
bool KitAutomationReadBackBuffer(std::vector<uint8_t>& rgba, int& width, int& height);
// Every image file the kit was asked to load since install, as given to the loader (UTF-8),
// whether or not it loaded.
const std::vector<std::string>& KitAutomationImageLoads();
// Every trace line printed since install (UTF-8).
const std::vector<std::string>& KitAutomationTraceLines();
void KitAutomationRecordTrace(const std::string& utf8Line);
// Forgets the trace lines, image loads and draw log recorded so far: a long run that repeats
// its work (a fuzzer) keeps only those of its latest pass.
void KitAutomationClearRecords();
