// The game's settings (the single row of t_parameter) held in globals, and their reading.
#pragma once

#include "kit/kit_types.h"

extern int mainLevel;              // master level 0-10
extern int bgmLevel, bgmVolume;    // level 0-10 and its volume 0-255
extern int seLevel, seVolume;
extern int windowSize;             // 1 1280 x 720, 2 960 x 540, 3 full screen 1920 x 1080
extern int windowWidth, windowHeight;
extern unsigned char fullScreen;
extern double xScale, yScale;      // windowWidth / 1920, windowHeight / 1080
// Design units to window pixels (truncated toward zero).
int ScaleX(double x);
int ScaleY(double y);
// The scale of scaled text (message, backlog, music room titles): (windowWidth / 1280,
// windowHeight / 720).
double TextScaleX();
double TextScaleY();
// Set once the window-mode question is answered: from then on a settings read applies the
// run's own window size (the answer, or the config screen's choice) and not the stored one,
// which a read-only or damaged database may not have taken.
extern unsigned char windowSizeHeld;
extern int opacityLevel;           // message window opacity level 0-10
extern int windowAlpha;            // its alpha 0-255
extern unsigned char mouseDesign;  // the own cursor image replaces the system cursor
extern unsigned char mouseAutoHide;
extern int textSpeed;              // 1-4
extern int frameWaitMs;            // 5, 15 or 30
extern float bgmFadeStep;          // volume taken off the fading BGM per frame
extern char fontName[64];
extern KitHandle textFont, edgeTextFont, rubyFont, rubyEdgeFont;
extern unsigned char skipReadOnly; // skipping stops at unread text

// The character whose width tells how wide a font draws ("漣", code page 932).
inline constexpr const char* kFontWidthSample = "\x97\xF8";

// Reads the settings row of "Description" into the globals.
void LoadSettings();
// Writes the settings globals to the t_parameter row in one transaction. False (traced, and
// nothing changed) when the row could not be updated.
bool SaveSettings();
// Writes the BGM and sound-effect levels alone to their columns of the t_parameter row (the
// play screen's level keys), so that the config screen and the next run see them. False
// (traced) when the row could not be updated.
bool SaveSoundLevels();
// Releases the four game fonts and makes them anew from fontName at their own sizes.
void CreateGameFonts();
// The row reader: the column texts in the order of the settings SELECT; a NULL text keeps the
// current value. Returns 0.
int ApplySettingsRow(void* context, int columnCount, char** columnTexts, char** columnNames);
// Every setting back to its value before the first settings read of a run, and the run's
// memory of a read row and of the reported unreadable row forgotten. The fonts are not released
// (the kit's end releases them). For a new run in the same process.
void ResetSettingsState();
// The config screen's defaults (window size and font unchanged; nothing is written).
void ResetSettingsToDefaults();
// Text speed 1-4 and the frame wait and fade step that follow from it.
void SetTextSpeed(int speed);
// The frame wait of a text speed (unchanged for any other speed).
int FrameWaitForSpeed(int speed, int current);
