// Kit: start and end, the window, images and drawing.
//
// Drawing state (blend mode, blend parameter, tint, clip rectangle, draw target) is one global
// state that persists across calls and frames: later drawing inherits whatever the last call set.
// Coordinates are drawing-size pixels (the size given to SetScreenMode); rectangles are
// half-open: (x1, y1) inclusive, (x2, y2) exclusive.
#pragma once

#include "kit/kit_types.h"

// ---- Start and end ----------------------------------------------------------------------
// Options that take effect when the kit starts (they may also be set before StartLibrary).
int SetLogFileEnabled(int enabled);
int SetAllowSecondInstance(int allow);
// Before start: records the drawing size. After start: resizes the drawing size in place and
// keeps every handle; an unchanged size costs nothing. bits and hz are accepted and ignored.
int SetScreenMode(int width, int height, int bits, int hz);
int ChangeWindowMode(int windowed);           // 1 window, 0 full screen
// 1 while the window is full screen, by ChangeWindowMode(0) or by the maximise box (see
// SetMaximizeBoxToggle), else 0.
int IsFullScreenMode();
int SetWindowTitle(const char* title);
// 0 started, -1 failure. Also starts the file layer (stream-function table) and the mixer.
int StartLibrary();
int EndLibrary();
// Pumps window events and refreshes the input state; non-zero means quit (window closed or
// the kit was ended).
int ProcessWindowMessages();

// Options set after start.
int SetRunWhenInactive(int run);
int SetWindowSizable(int sizable, int rescalePicture);   // a border drag rescales the picture only
int SetDrawSamplingMode(int mode);                       // 0 nearest, 1 bilinear
int SetFullResetOnScreenModeChange(int reset);
int SetKeepGraphSourceForRestore(int keep);
// The window's maximise box turns it full screen; the program may ask IsFullScreenMode.
int SetMaximizeBoxToggle(int enable, void* onFullScreen, void* onWindow);

// ---- Frame ------------------------------------------------------------------------------
int ClearDrawTarget();       // clears the current draw target to black (transparent for images)
// Shows the back buffer; it stays readable after presenting. A frame that draws exactly what is
// already on screen is not drawn or presented again, and while the window cannot be seen
// (minimised or hidden) no frame is drawn or presented: the first one after it is drawn whole.
int PresentScreen();
// The frame sleep: waits until ms after the last PresentScreen began (at once when that time has
// passed), so the frame's own work counts toward its pace.
int WaitFrameMilliseconds(int ms);

// ---- Images -----------------------------------------------------------------------------
// PNG or JPEG (by content) read through the file layer; an .mp4 path gives a movie graph.
KitHandle LoadImageToGraph(const char* path, int notUse3D = 0);
KitHandle LoadBlendImageGraph(const char* path);
// Reads the image files now and decodes them on worker threads, so that the next
// LoadImageToGraph of each path finds its pixels ready (or waits for them). Returns the number
// of files queued; unreadable ones are left to the load to report. Pixels never loaded are
// dropped when the kit ends.
int PredecodeImageFiles(const char* const* paths, int count);
// Releases any kit object: image, movie, sound. Invalid and stale handles are ignored.
int ReleaseHandle(KitHandle handle);
int QueryGraphSize(KitHandle image, int* width, int* height);
// An off-screen image usable as a draw target, cleared to transparent.
KitHandle MakeDrawableGraph(int width, int height, int useAlpha);
// -2 is the back buffer. Resets the clip rectangle to the whole new target.
int SetDrawTarget(KitHandle target);
// A copy of the rectangle (x, y, w, h) of src; it outlives src.
KitHandle CreateSubGraph(int x, int y, int width, int height, KitHandle src);
// Gaussian blur (filterType 1) of src into dst (may be the same image): kernel in pixels,
// strength in hundredths.
int ApplyImageFilterToGraph(KitHandle src, KitHandle dst, int filterType, int kernel, int strength);
// Saves the rectangle of the current draw target as a PNG plain file (never through archives).
int SaveScreenAreaToPng(int x1, int y1, int x2, int y2, const char* path, int compression);

// ---- Drawing ----------------------------------------------------------------------------
// Draws image stretched to (x1, y1)-(x2, y2); x2 < x1 mirrors. trans: use the image's alpha.
int DrawGraphStretched(int x1, int y1, int x2, int y2, KitHandle image, int trans);
int DrawGraphAt(int x, int y, KitHandle image, int trans);
// Draws image with its point (cx, cy) at (x, y), scaled and rotated by angle (radians).
int DrawGraphRotated(int x, int y, int cx, int cy, double scale, double angle, KitHandle image,
                     int trans, int reverseX, int reverseY);
// Draws the part of image between startPercent and endPercent of a full turn, centred at
// (cx, cy); 0 % is 12 o'clock, clockwise.
int DrawGraphAsPieGauge(int cx, int cy, double endPercent, KitHandle image, double startPercent);
int DrawRectangle(int x1, int y1, int x2, int y2, KitColor color, int fill);
int DrawCircleShape(int x, int y, int radius, KitColor color, int fill, int thickness);
// Each argument is taken & 0xFF: (-120, 0, 0) is (136, 0, 0).
KitColor MakeColorValue(int r, int g, int b);
// 0 opaque (param ignored), 1 alpha, 2 add, 3 subtract; param clamped to 0-255.
int SetBlendModeAndParam(int mode, int param);
int SetDrawTintRGB(int r, int g, int b);                 // multiplies images, boxes, circles, text
int SetClipRectangle(int x1, int y1, int x2, int y2);    // applies to every draw
// The drawing state as the last calls left it, for code that must put it back.
int GetDrawBlendMode(int* mode, int* param);
int GetClipRectangle(int* x1, int* y1, int* x2, int* y2);
KitHandle GetDrawTarget();
int SetMouseCursorVisible(int visible);                  // the system cursor
