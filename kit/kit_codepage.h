// Kit: code-page conversion and character helpers (iconv).
// Code pages: 932 (Shift_JIS), 65001 (UTF-8), 1200/1201 (UTF-16 LE/BE), 12000/12001
// (UTF-32 LE/BE), 936, 949, 950, 1252.
#pragma once

#include <cstddef>

constexpr int CP_SJIS = 932;
constexpr int CP_UTF8 = 65001;
constexpr int CP_UTF16LE = 1200;
constexpr int CP_UTF16BE = 1201;
constexpr int CP_UTF32LE = 12000;
constexpr int CP_UTF32BE = 12001;

// Converts the NUL-terminated src from srcCodePage to dstCodePage into dst (dstSize bytes).
// Always terminates, never overruns, and cuts at a character boundary. Returns the bytes
// written without the terminator, or -1 when the conversion is impossible (dst is then "").
int ConvertStringCodePage(int srcCodePage, const char* src, int dstCodePage, char* dst, size_t dstSize);
// Same for a buffer of srcBytes bytes (no terminator needed in src); dst is terminated with a
// terminator of the destination code page's unit size.
int ConvertCodePageBuffer(int srcCodePage, const void* src, size_t srcBytes, int dstCodePage,
                          void* dst, size_t dstSize);
// True when c is the lead byte of a two-byte character in the code page (932, 936, 949, 950).
bool IsLeadByte(int codePage, unsigned char c);
// Bytes of the character that starts at p in the code page (1 for a NUL or a lone lead byte
// at the end of the text).
int CharBytes(int codePage, const char* p);
// Copies src into dst (dstSize bytes, terminated), cut at a character boundary of the code
// page. Returns the bytes copied.
size_t CopyTextBounded(char* dst, size_t dstSize, const char* src, int codePage = CP_SJIS);
// True when offset is the start of a character in the NUL-terminated text.
bool IsCharBoundary(int codePage, const char* text, size_t offset);
