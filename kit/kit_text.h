// Kit: fonts and text drawing (FreeType + fontconfig).
#pragma once

#include "kit/kit_types.h"

enum KitFontType : int {
    FONT_TYPE_ANTIALIAS = 2,
    FONT_TYPE_ANTIALIAS_EDGE = 3,
};

// name: a code page 932 family name matched through fontconfig, with a Japanese-capable
// fallback. thickness, charSet, edgeSize: -1 for the default. handle -1 makes a new handle.
KitHandle CreateFontToHandle(const char* name, int size, int thickness, int fontType, int charSet,
                             int edgeSize, int italic, KitHandle handle);
int ReleaseFontHandle(KitHandle font);
int SetFontCharSpacing(int spacing, KitHandle font);
int GetFormattedStringWidth(KitHandle font, const char* text);
// Draws code page 932 text with its top-left at (x, y), glyphs rendered at the scaled size;
// the edge colour is used by edge fonts only. Blend, tint and clip apply.
int DrawScaledStringWithFont(int x, int y, double scaleX, double scaleY, const char* text,
                             KitColor color, KitHandle font, KitColor edgeColor, int vertical);
int DrawStringDefaultFont(int x, int y, const char* text, KitColor color, KitColor edgeColor);
// Installed font families (each once, no "@" vertical variants) in code page 932, 64 bytes
// each, at most max. Returns the count.
int ListInstalledFontNames(char (*names)[64], int max, int flag);
