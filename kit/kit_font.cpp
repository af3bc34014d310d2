// Kit fonts and text drawing: faces found through fontconfig, glyphs rasterised by FreeType at
// the size they are drawn (so scaled text stays sharp) and kept in a per-font glyph cache of
// texture pages, so a frame of unchanged text costs no rasterising.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "kit/kit.h"
#include "kit/kit_internal.h"

namespace {

// The family used when the requested one is not installed: it covers Japanese text.
constexpr const char* kFallbackFamily = "IPAGothic";
constexpr int kDefaultFontSize = 16;
constexpr int kDefaultEdgeSize = 1;
constexpr int kPageSize = 1024;    // page width, and the most height a page gets
constexpr int kPageHeight = 256;   // a page's height unless a glyph needs more: memory grows with use
constexpr int kMaxPixelSize = 400;   // keeps a glyph and its edge within one cache page

struct FontFile {
    std::string path;
    int index = 0;
};

struct Glyph {
    int page = -1;           // -1: nothing to draw (a space)
    SDL_Rect rect{};         // in the page
    int left = 0, top = 0;   // offset of the bitmap from the pen on the baseline
    int advance = 0;         // pixels to the next character (without char spacing)
    bool rendered = false;   // false: only the metrics are known yet
};

struct GlyphPage {
    SDL_Texture* texture = nullptr;
    int height = 0;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
};

// A face at one pixel size; faces are shared by every font of the same file.
struct FaceRef {
    FT_Face face = nullptr;
    int pixelWidth = 0, pixelHeight = 0;
};

struct KitFont {
    FaceRef* face = nullptr;
    int size = kDefaultFontSize;
    int type = FONT_TYPE_ANTIALIAS;
    int edgeSize = kDefaultEdgeSize;
    int spacing = 0;
    SDL_Renderer* renderer = nullptr;   // the renderer the cache pages belong to
    std::vector<GlyphPage> pages;
    std::unordered_map<uint64_t, Glyph> glyphs;
};

struct TextSystem {
    FT_Library library = nullptr;
    bool fontconfigReady = false;
    std::unordered_map<std::string, FaceRef*> faces;   // "path#index" -> face (kept until the kit ends)
    FaceRef* fallback = nullptr;
    bool fallbackTried = false;
    KitFont* defaultFont = nullptr;
};

TextSystem& Text()
{
    static TextSystem text;
    return text;
}

bool EnsureLibraries()
{
    TextSystem& t = Text();
    if (!t.library && FT_Init_FreeType(&t.library) != 0) {
        t.library = nullptr;
        return false;
    }
    if (!t.fontconfigReady) t.fontconfigReady = FcInit() == FcTrue;
    return t.fontconfigReady;
}

FaceRef* OpenFace(const FontFile& file)
{
    TextSystem& t = Text();
    const std::string key = file.path + "#" + std::to_string(file.index);
    auto it = t.faces.find(key);
    if (it != t.faces.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(t.library, file.path.c_str(), file.index, &face) != 0) return nullptr;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    auto* ref = new FaceRef{face, 0, 0};
    t.faces.emplace(key, ref);
    return ref;
}

bool SameFamily(FcPattern* pattern, const char* family)
{
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
    return false;
}

// Finds the file of an installed family (UTF-8 name). With exact, only that family is taken;
// otherwise any font that supports Japanese.
bool MatchFamily(const char* family, bool exact, FontFile* out)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    if (exact) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    else FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    bool ok = false;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (exact) {
            ok = SameFamily(match, family);
        } else {
            FcLangSet* langs = nullptr;
            ok = FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
                 FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
        }
        if (ok) *out = FontFile{reinterpret_cast<const char*>(file), index};
    }
    FcPatternDestroy(match);
    return ok;
}

FaceRef* FallbackFace()
{
    TextSystem& t = Text();
    if (!t.fallbackTried) {
        t.fallbackTried = true;
        FontFile file;
        if (MatchFamily(kFallbackFamily, true, &file) || MatchFamily("", false, &file)) t.fallback = OpenFace(file);
    }
    return t.fallback;
}

// The face for a code page 932 family name; the Japanese fallback when it is not installed.
FaceRef* FindFace(const char* name)
{
    if (!EnsureLibraries()) return nullptr;
    char utf8[512] = "";
    if (name && *name && ConvertStringCodePage(CP_SJIS, name, CP_UTF8, utf8, sizeof utf8) > 0) {
        FontFile file;
        if (MatchFamily(utf8, true, &file))
            if (FaceRef* face = OpenFace(file)) return face;
    }
    return FallbackFace();
}

void SetPixelSize(FaceRef* face, int width, int height)
{
    if (face->pixelWidth == width && face->pixelHeight == height) return;
    FT_Set_Pixel_Sizes(face->face, static_cast<FT_UInt>(width), static_cast<FT_UInt>(height));
    face->pixelWidth = width;
    face->pixelHeight = height;
}

// Code page 932 text as code points; bytes that do not convert are skipped one character at a
// time, so one bad character does not hide the line.
std::vector<char32_t> DecodeText(const char* text)
{
    std::vector<char32_t> out;
    if (!text) return out;
    const size_t length = std::strlen(text);
    std::vector<char32_t> buffer(length + 2);
    const int bytes = ConvertCodePageBuffer(CP_SJIS, text, length, CP_UTF32LE, buffer.data(),
                                            buffer.size() * sizeof(char32_t));
    if (bytes >= 0) {
        out.assign(buffer.begin(), buffer.begin() + bytes / 4);
        return out;
    }
    for (const char* p = text; *p;) {
        const int n = std::max(1, CharBytes(CP_SJIS, p));
        char32_t one[4] = {};
        if (ConvertCodePageBuffer(CP_SJIS, p, static_cast<size_t>(n), CP_UTF32LE, one, sizeof one) == 4)
            out.push_back(one[0]);
        p += n;
        if (static_cast<size_t>(p - text) > length) break;
    }
    return out;
}

uint64_t GlyphKey(char32_t code, int width, int height, int edge)
{
    return (static_cast<uint64_t>(code) & 0x1FFFFF) | (static_cast<uint64_t>(width & 0x7FF) << 21) |
           (static_cast<uint64_t>(height & 0x7FF) << 32) | (static_cast<uint64_t>(edge & 0xFF) << 43);
}

void DestroyPages(KitFont& font)
{
    // Pages of a renderer that is gone went with it.
    if (font.renderer && font.renderer == KitRenderer())
        for (GlyphPage& page : font.pages)
            if (page.texture) SDL_DestroyTexture(page.texture);
    font.pages.clear();
    font.glyphs.clear();
    font.renderer = nullptr;
}

// Places a coverage bitmap (w x h bytes) in a cache page; false when no texture can be made.
bool StorePixels(KitFont& font, const std::vector<uint8_t>& coverage, int w, int h, Glyph& glyph)
{
    if (w <= 0 || h <= 0) return true;
    if (w > kPageSize || h > kPageSize) return false;
    GlyphPage* page = font.pages.empty() ? nullptr : &font.pages.back();
    if (page && page->shelfX + w > kPageSize) {
        page->shelfY += page->shelfHeight;
        page->shelfX = 0;
        page->shelfHeight = 0;
    }
    if (!page || page->shelfY + h > page->height) {
        const int height = std::max(kPageHeight, h);
        SDL_Texture* texture = SDL_CreateTexture(font.renderer, SDL_PIXELFORMAT_ARGB8888,
                                                 SDL_TEXTUREACCESS_STATIC, kPageSize, height);
        if (!texture) return false;
        std::vector<uint32_t> clear(static_cast<size_t>(kPageSize) * height, 0x00FFFFFFu);
        SDL_UpdateTexture(texture, nullptr, clear.data(), kPageSize * 4);
        font.pages.push_back(GlyphPage{texture, height, 0, 0, 0});
        page = &font.pages.back();
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (static_cast<uint32_t>(coverage[i]) << 24) | 0x00FFFFFFu;
    glyph.rect = SDL_Rect{page->shelfX, page->shelfY, w, h};
    glyph.page = static_cast<int>(font.pages.size()) - 1;
    SDL_UpdateTexture(page->texture, &glyph.rect, pixels.data(), w * 4);
    // One pixel of air keeps bilinear sampling from picking up a neighbour.
    page->shelfX += w + 1;
    page->shelfHeight = std::max(page->shelfHeight, h + 1);
    return true;
}

// The coverage grown by radius pixels in every direction: the edge around a glyph.
std::vector<uint8_t> Dilate(const std::vector<uint8_t>& src, int w, int h, int radius, int* outW, int* outH)
{
    const int W = w + 2 * radius, H = h + 2 * radius;
    std::vector<uint8_t> out(static_cast<size_t>(W) * H, 0);
    const int limit = radius * radius + radius;   // a round disc, also for radius 1
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t best = 0;
            for (int dy = -radius; dy <= radius && best < 255; ++dy) {
                const int sy = y - radius + dy;
                if (sy < 0 || sy >= h) continue;
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int sx = x - radius + dx;
                    if (sx < 0 || sx >= w || dx * dx + dy * dy > limit) continue;
                    best = std::max(best, src[static_cast<size_t>(sy) * w + sx]);
                }
            }
            out[static_cast<size_t>(y) * W + x] = best;
        }
    *outW = W;
    *outH = H;
    return out;
}

// Rasterises one glyph (or its edge when edge > 0) at the pixel size, or finds it cached.
const Glyph* GetGlyph(KitFont& font, char32_t code, int width, int height, int edge, bool cacheTextures)
{
    const uint64_t key = GlyphKey(code, width, height, edge);
    auto it = font.glyphs.find(key);
    if (it != font.glyphs.end() && (!cacheTextures || it->second.rendered)) return &it->second;

    FaceRef* face = font.face;
    FT_UInt index = FT_Get_Char_Index(face->face, code);
    if (index == 0) {
        // Characters the chosen family lacks come from the Japanese fallback.
        if (FaceRef* fallback = FallbackFace()) {
            if (FT_UInt other = FT_Get_Char_Index(fallback->face, code)) {
                face = fallback;
                index = other;
            }
        }
    }
    SetPixelSize(face, width, height);
    Glyph glyph;
    if (FT_Load_Glyph(face->face, index, FT_LOAD_DEFAULT) != 0) return nullptr;
    FT_GlyphSlot slot = face->face->glyph;
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (!cacheTextures) return &(font.glyphs[key] = glyph);   // metrics only
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return nullptr;

    const FT_Bitmap& bitmap = slot->bitmap;
    int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
    std::vector<uint8_t> coverage(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
            uint8_t v;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else v = bitmap.num_grays > 1 ? static_cast<uint8_t>(row[x] * 255 / (bitmap.num_grays - 1)) : row[x];
            coverage[static_cast<size_t>(y) * w + x] = v;
        }
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    if (edge > 0 && w > 0 && h > 0) {
        coverage = Dilate(coverage, w, h, edge, &w, &h);
        glyph.left -= edge;
        glyph.top += edge;
    }
    glyph.rect = SDL_Rect{0, 0, w, h};
    glyph.rendered = true;
    if (!StorePixels(font, coverage, w, h, glyph)) return nullptr;
    return &(font.glyphs[key] = glyph);
}

KitFont* FindFont(KitHandle handle)
{
    if (KitEnded()) return nullptr;
    TextSystem& t = Text();
    if (handle == kDefaultFont) {
        if (!t.defaultFont) {
            FaceRef* face = FindFace(nullptr);
            if (!face) return nullptr;
            t.defaultFont = new KitFont;   // lives for the whole run
            t.defaultFont->face = face;
        }
        return t.defaultFont;
    }
    return static_cast<KitFont*>(KitHandleGet(handle, KitHandleKind::Font));
}

void DestroyFont(void* object)
{
    auto* font = static_cast<KitFont*>(object);
    DestroyPages(*font);
    delete font;
}

// Pixel sizes and spacing of a font drawn at a scale.
struct ScaledSize {
    int width, height, edge, spacing;
};

ScaledSize ScaleFont(const KitFont& font, double sx, double sy)
{
    auto scaled = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 1, kMaxPixelSize); };
    ScaledSize s;
    s.width = scaled(font.size * std::fabs(sx));
    s.height = scaled(font.size * std::fabs(sy));
    s.edge = 0;
    if (font.type == FONT_TYPE_ANTIALIAS_EDGE && font.edgeSize > 0)
        s.edge = std::clamp(static_cast<int>(std::lround(font.edgeSize * (std::fabs(sx) + std::fabs(sy)) / 2)), 1, 16);
    s.spacing = static_cast<int>(std::lround(font.spacing * std::fabs(sx)));
    return s;
}

// Width in pixels of the text at the size (edge included on both sides).
int MeasureText(KitFont& font, const std::vector<char32_t>& codes, const ScaledSize& s)
{
    int width = 0;
    for (char32_t c : codes) {
        if (c < 0x20) continue;
        const Glyph* g = GetGlyph(font, c, s.width, s.height, 0, false);
        if (g) width += g->advance + s.spacing;
    }
    return width + 2 * s.edge;
}

void LogText(const char* text, KitHandle handle, int x1, int y1, int x2, int y2)
{
    if (!KitAutomationActive()) return;
    KitDrawCall call = KitMakeDrawCall("DrawScaledStringWithFont", handle, x1, y1, x2, y2);
    std::vector<char> utf8(std::strlen(text) * 3 + 4);
    if (ConvertStringCodePage(CP_SJIS, text, CP_UTF8, utf8.data(), utf8.size()) >= 0) call.text = utf8.data();
    KitAutomationLogDraw(call);
}

void SetColourMod(SDL_Texture* texture, KitColor colour)
{
    Uint8 r = 255, g = 255, b = 255;
    SDL_GetTextureColorMod(texture, &r, &g, &b);
    SDL_SetTextureColorMod(texture, static_cast<Uint8>(r * ((colour >> 16) & 0xFF) / 255),
                           static_cast<Uint8>(g * ((colour >> 8) & 0xFF) / 255),
                           static_cast<Uint8>(b * (colour & 0xFF) / 255));
}

// One pass over the text: the edges (edge > 0) or the glyphs themselves.
void DrawPass(KitFont& font, const std::vector<char32_t>& codes, const ScaledSize& s, int x, int y, int edge,
              KitColor colour, bool vertical, const KitDrawCommand& command)
{
    FaceRef* face = font.face;
    SetPixelSize(face, s.width, s.height);
    const int ascender = static_cast<int>((face->face->size->metrics.ascender + 63) >> 6);
    int penX = x + s.edge, penY = y + s.edge;
    std::vector<bool> prepared;
    for (char32_t c : codes) {
        if (c < 0x20) continue;
        const Glyph* g = GetGlyph(font, c, s.width, s.height, edge, true);
        if (!g) continue;
        if (g->page >= 0) {
            SDL_Texture* texture = font.pages[g->page].texture;
            if (prepared.size() < font.pages.size()) prepared.resize(font.pages.size(), false);
            if (!prepared[g->page]) {
                KitApplyTextureState(texture, command, 1, true);   // glyphs are copied at their size
                SetColourMod(texture, colour);
                prepared[g->page] = true;
            }
            SDL_Rect dst{penX + g->left, penY + ascender - g->top, g->rect.w, g->rect.h};
            SDL_RenderCopy(font.renderer, texture, &g->rect, &dst);
        }
        if (vertical) penY += s.height + s.spacing;
        else penX += g->advance + s.spacing;
    }
}

}  // namespace

void KitTextEnd()
{
    TextSystem& t = Text();
    if (t.defaultFont) {
        DestroyPages(*t.defaultFont);
        delete t.defaultFont;
        t.defaultFont = nullptr;
    }
    // The fonts are gone by now (the kit releases its handles first), so no font uses a face.
    for (auto& [key, face] : t.faces) {
        FT_Done_Face(face->face);
        delete face;
    }
    t.faces.clear();
    t.fallback = nullptr;
    t.fallbackTried = false;
    if (t.library) FT_Done_FreeType(t.library);
    t.library = nullptr;
}

KitHandle CreateFontToHandle(const char* name, int size, int /*thickness*/, int fontType, int /*charSet*/,
                             int edgeSize, int /*italic*/, KitHandle handle)
{
    if (KitEnded()) return -1;
    FaceRef* face = FindFace(name);
    if (!face) return -1;
    auto* font = new KitFont;
    font->face = face;
    font->size = size > 0 ? std::min(size, kMaxPixelSize) : kDefaultFontSize;
    font->type = fontType == FONT_TYPE_ANTIALIAS_EDGE ? FONT_TYPE_ANTIALIAS_EDGE : FONT_TYPE_ANTIALIAS;
    font->edgeSize = edgeSize >= 0 ? std::min(edgeSize, 16) : kDefaultEdgeSize;
    // A given handle is replaced by the new font.
    if (handle > 0 && KitHandleGet(handle, KitHandleKind::Font)) KitHandleRelease(handle);
    const KitHandle created = KitHandleCreate(KitHandleKind::Font, font, DestroyFont);
    if (created <= 0) delete font;
    return created > 0 ? created : -1;
}

int ReleaseFontHandle(KitHandle font)
{
    if (KitEnded() || !KitHandleGet(font, KitHandleKind::Font)) return -1;
    return KitHandleRelease(font) ? 0 : -1;
}

int SetFontCharSpacing(int spacing, KitHandle font)
{
    KitFont* f = FindFont(font);
    if (!f) return -1;
    f->spacing = spacing;
    return 0;
}

int GetFormattedStringWidth(KitHandle font, const char* text)
{
    KitFont* f = FindFont(font);
    if (!f || !text) return -1;
    int width = 0;
    if (KitAutomationStringWidth(&width)) return width;
    return MeasureText(*f, DecodeText(text), ScaleFont(*f, 1.0, 1.0));
}

int DrawScaledStringWithFont(int x, int y, double scaleX, double scaleY, const char* text, KitColor color,
                             KitHandle font, KitColor edgeColor, int vertical)
{
    KitFont* f = FindFont(font);
    if (!f || !text) return -1;
    const std::vector<char32_t> codes = DecodeText(text);
    const ScaledSize s = ScaleFont(*f, scaleX, scaleY);
    const int width = MeasureText(*f, codes, s);
    const int height = s.height + 2 * s.edge;
    if (vertical) LogText(text, font, x, y, x + height, y + width);
    else LogText(text, font, x, y, x + width, y + height);
    KitDrawCommand c;
    if (codes.empty() || !KitBeginCommand(KitDrawKind::Text, font, c)) return 0;
    c.x1 = x;
    c.y1 = y;
    c.scaleX = scaleX;
    c.scaleY = scaleY;
    c.text = text;
    c.colour = color;
    c.edgeColour = edgeColor;
    c.vertical = vertical != 0;
    c.spacing = f->spacing;   // as it is now, even if it changes before the frame is drawn
    if (s.spacing >= 0) {
        // The line's box, an em wider on every side for glyphs that reach past their advance or
        // above and below the line; the whole target (as begun) when letters may run backwards.
        const int em = std::max(s.width, s.height) + 2 * s.edge;
        const int printed = static_cast<int>(std::count_if(codes.begin(), codes.end(), [](char32_t k) { return k >= 0x20; }));
        const int wide = vertical ? height : width;
        const int tall = vertical ? printed * (s.height + s.spacing) + 2 * s.edge : height;
        c.area = KitRect{x - em, y - em, wide + 2 * em, tall + 2 * em};
    }
    KitSubmitDraw(std::move(c));
    return 0;
}

void KitExecuteText(const KitDrawCommand& c)
{
    KitFont* f = FindFont(c.handle);
    SDL_Renderer* renderer = KitRenderer();
    if (!f || !renderer) return;
    const std::vector<char32_t> codes = DecodeText(c.text.c_str());
    ScaledSize s = ScaleFont(*f, c.scaleX, c.scaleY);
    s.spacing = static_cast<int>(std::lround(c.spacing * std::fabs(c.scaleX)));
    if (f->renderer != renderer) {
        DestroyPages(*f);
        f->renderer = renderer;
    }
    if (s.edge > 0) DrawPass(*f, codes, s, c.x1, c.y1, s.edge, c.edgeColour, c.vertical != 0, c);
    DrawPass(*f, codes, s, c.x1, c.y1, 0, c.colour, c.vertical != 0, c);
}

int DrawStringDefaultFont(int x, int y, const char* text, KitColor color, KitColor edgeColor)
{
    return DrawScaledStringWithFont(x, y, 1.0, 1.0, text, color, kDefaultFont, edgeColor, 0);
}

namespace {

// Copies UTF-8 family names as code page 932 into the 64-byte slots; returns the count.
int CopyFontNames(const std::vector<std::string>& families, char (*names)[64], int max)
{
    int count = 0;
    for (const std::string& family : families) {
        if (count >= max) break;
        char sjis[256];
        const int n = ConvertStringCodePage(CP_UTF8, family.c_str(), CP_SJIS, sjis, sizeof sjis);
        // Names without a code page 932 form, or too long for the 64-byte slot, are left out.
        if (n <= 0 || n >= 64) continue;
        std::memcpy(names[count], sjis, static_cast<size_t>(n) + 1);
        ++count;
    }
    return count;
}

}  // namespace

int ListInstalledFontNames(char (*names)[64], int max, int /*flag*/)
{
    if (KitEnded() || !names || max <= 0) return 0;
    std::vector<std::string> listed;
    if (KitAutomationInstalledFontNames(&listed)) return CopyFontNames(listed, names, max);
    if (!EnsureLibraries()) return 0;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = (pattern && objects) ? FcFontList(nullptr, pattern, objects) : nullptr;
    std::set<std::string> families;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family[0] != '@')
            families.insert(reinterpret_cast<const char*>(family));
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);

    return CopyFontNames(std::vector<std::string>(families.begin(), families.end()), names, max);
}
