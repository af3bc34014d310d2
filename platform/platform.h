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
// Asks a Yes / No / Cancel question (code page 932 texts); closing the box is Cancel.
int AskYesNoCancel(const char* text, const char* caption);
int GetVirtualScreenWidth();
int GetVirtualScreenHeight();
int GetPrimaryScreenWidth();
int GetPrimaryScreenHeight();
bool IsEnterHeld();   // the Enter key is still held (before the kit has started)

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
