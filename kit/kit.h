// The multimedia kit: everything the game and the archive reader call for window, drawing,
// fonts, sound, movie, input, clock, code pages and files. Include this one header.
//
// Conventions shared by every kit operation:
//  - KitHandle values > 0 are valid; 0 and negative values are invalid. Creators return -1 on
//    failure. -2 names the back buffer (as a draw target) and the default font.
//  - A released handle number is never handed out again in the same run, so stale handles are
//    refused harmlessly (operations on them do nothing and return -1).
//  - Text arguments are NUL-terminated code page 932 strings unless a comment says otherwise;
//    asset paths are code page 932 and relative to the working directory.
//  - After EndLibrary every kit call is a harmless no-op.
#pragma once

#include "kit/kit_types.h"
#include "kit/kit_graphics.h"
#include "kit/kit_input.h"
#include "kit/kit_text.h"
#include "kit/kit_sound.h"
#include "kit/kit_codepage.h"
#include "kit/kit_file.h"
