// Small POSIX substitutes for the operating-system calls the game makes.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

// ---- Single instance --------------------------------------------------------------------
// Creates (and owns) the named lock; alreadyExists is set when another process holds it.
// Returns a lock id (> 0), or -1 on failure.
int CreateNamedLock(const char* name, bool* alreadyExists);
void ReleaseNamedLock(int lock);   // releases and closes it; a second call does nothing

// ---- Start-up question and screen -------------------------------------------------------
enum : int { ANSWER_CANCEL = 2, ANSWER_YES = 6, ANSWER_NO = 7 };
// Asks a Yes / No / Cancel question (code page 932 texts) in a window of its own, drawn by the
// kit with the font of that family name (code page 932; empty for the kit's fallback): Enter
// takes the focused button (Yes first), Tab and the arrows move the focus, Escape and closing
// the window are Cancel. The kit is started for it, and its window stays for the game, which
// sets its own size, mode and title afterwards. SIGTERM or SIGINT end the question at once
// (Cancel is returned and TerminationSignal() names the signal). A question that cannot be
// shown is said on standard error and answered No: the game starts in a window.
int AskYesNoCancel(const char* text, const char* caption, const char* fontName = nullptr);
// The window itself: an answer, or -1 when the kit could not start.
int ShowQuestionWindow(const char* text, const char* caption, const char* fontName);
// Whether a display can be opened; why not when it cannot. Unless SDL_VIDEODRIVER names a
// driver, SDL's drivers that show nothing (offscreen, dummy) count as no display.
bool DisplayAvailable(std::string& why);
// The reason the last display or window operation failed.
std::string LastDisplayError();

// ---- Ending on SIGTERM and SIGINT ---------------------------------------------------------
// The first signal ends the window question at once and makes the kit report quit, so the
// program ends in an orderly way wherever it is; a second one ends it at once.
void InstallTerminationHandlers();
int TerminationSignal();   // the signal received, 0 for none
int GetVirtualScreenWidth();
int GetVirtualScreenHeight();
int GetPrimaryScreenWidth();
int GetPrimaryScreenHeight();
// The Enter key is still held (before the kit has started): read from the X server's keyboard
// state; false where none can be read (Wayland alone, no display).
bool IsEnterHeld();

// ---- Time and files ---------------------------------------------------------------------
void Sleep(int ms);   // the frame sleep, through the kit clock (WaitFrameMilliseconds)
bool CopyFilePlain(const char* from, const char* to);    // code page 932 paths
bool CreateDirectoryPlain(const char* path);            // true when it exists afterwards
// Whether an entry of that name exists: a file, a folder or a link (a dangling one too).
bool PathEntryExists(const char* path);
// Names (code page 932) of the regular files in folder whose names match the pattern
// ("*.png"), sorted.
std::vector<std::string> ListDirectory(const char* folder, const char* pattern);
void FreeConsole();   // flushes standard output
// The settings file path is never set, so nothing is written; kept for the calls' sake.
int WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file);

// ---- Problems the player must see -------------------------------------------------------
// One line on standard error, "marnevo: " and the printf-style UTF-8 text: for what stops the
// program or takes away part of it (no display, unreadable settings), not for traces.
void ReportProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Trace lines ------------------------------------------------------------------------
// printf-style, the format and its text arguments in code page 932; printed as UTF-8 on
// standard output.
void TraceSjis(const char* format, ...);
void TraceSjisV(const char* format, va_list args);
// A UTF-8 literal converted once to code page 932 (the pointer stays valid for the run).
const char* Sjis(const char* utf8Literal);
// Trace with a UTF-8 format literal, e.g. TRACE("ID: %d の画像は登録されていないみたいだ\n", id);
// text arguments are code page 932.
#define TRACE(fmt, ...) TraceSjis(Sjis(fmt) __VA_OPT__(, ) __VA_ARGS__)
