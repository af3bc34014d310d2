// Kit graphics: drawing images and shapes with the current drawing state. Each draw call is
// turned into a command (logged for the automation first); the command is carried out here,
// now for an off-screen image or when the frame is presented for the back buffer.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_gfx_local.h"


namespace {

void LogDraw(const char* op, KitHandle handle, int x1, int y1, int x2, int y2, const std::string& path = {})
{
    if (!KitAutomationActive()) return;
    KitDrawCall call = KitMakeDrawCall(op, handle, x1, y1, x2, y2);
    call.path = path;
    KitAutomationLogDraw(call);
}

// What a draw call needs to know about the image or movie it draws.
struct Source {
    int width = 0, height = 0;
    uint64_t version = 0;
    bool opaque = false;
    std::string path;
};

bool FindSource(KitHandle handle, Source& source)
{
    if (!kitGfx.started) return false;
    if (KitImage* image = KitGetImage(handle)) {
        source.width = image->width;
        source.height = image->height;
        source.version = image->version;
        source.opaque = image->opaque;
        if (KitAutomationActive()) source.path = image->path;
        return image->texture != nullptr;
    }
    if (void* movie = KitHandleGet(handle, KitHandleKind::Movie)) {
        // The movie's texture takes its next picture now: a draw of the old one still waiting
        // in this frame is carried out first.
        KitFrameBeforeHandleChange(handle);
        if (!KitMovieCurrentTexture(movie) || !KitMovieSize(movie, &source.width, &source.height)) return false;
        source.version = KitMovieFrameVersion(movie);
        return true;
    }
    return false;
}

// The texture a draw takes its pixels from, and the size of the picture it stands for (a
// uniform image's texture is a single pixel of it).
SDL_Texture* SourceTexture(const KitDrawCommand& c, int* width, int* height, bool* uniform = nullptr)
{
    if (uniform) *uniform = false;
    if (KitImage* image = KitGetImage(c.handle)) {
        *width = image->width;
        *height = image->height;
        if (uniform) *uniform = image->uniform;
        return image->texture;
    }
    if (void* movie = KitHandleGet(c.handle, KitHandleKind::Movie)) {
        if (!KitMovieSize(movie, width, height)) return nullptr;
        return KitMovieShownTexture(movie);
    }
    return nullptr;
}

SDL_Color ShapeColour(const KitDrawCommand& c)
{
    SDL_Color colour;
    colour.r = static_cast<Uint8>(((c.colour >> 16) & 0xFF) * c.tintR / 255);
    colour.g = static_cast<Uint8>(((c.colour >> 8) & 0xFF) * c.tintG / 255);
    colour.b = static_cast<Uint8>((c.colour & 0xFF) * c.tintB / 255);
    colour.a = static_cast<Uint8>(c.blendMode == 0 ? 255 : c.blendParam);
    return colour;
}

// Shapes go through a 1 x 1 white texture so that they blend exactly like images; the colour
// rides on the vertices. Opaque mode writes the colour as it is (alpha 255), also into images
// with alpha.
void PrepareShapeTexture(const KitDrawCommand& c)
{
    SDL_Texture* t = kitGfx.whitePixel;
    KitApplyTextureState(t, c, 0);
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
}

void AddQuad(std::vector<SDL_Vertex>& v, float x1, float y1, float x2, float y2, SDL_Color c)
{
    SDL_Vertex a{{x1, y1}, c, {0.5f, 0.5f}}, b{{x2, y1}, c, {0.5f, 0.5f}};
    SDL_Vertex d{{x1, y2}, c, {0.5f, 0.5f}}, e{{x2, y2}, c, {0.5f, 0.5f}};
    v.insert(v.end(), {a, b, d, b, e, d});
}

// The point where the ray from the centre at the given fraction of a clockwise turn from
// 12 o'clock leaves the w x h rectangle centred on the origin.
SDL_FPoint RayToBox(double turn, double w, double h)
{
    double angle = turn * 2.0 * M_PI;
    double dx = std::sin(angle), dy = -std::cos(angle);
    double tx = std::fabs(dx) > 1e-12 ? (w / 2) / std::fabs(dx) : 1e300;
    double ty = std::fabs(dy) > 1e-12 ? (h / 2) / std::fabs(dy) : 1e300;
    double t = std::min(tx, ty);
    return SDL_FPoint{static_cast<float>(dx * t), static_cast<float>(dy * t)};
}

// Side of the squares that textured geometry is cut into (see RunPieGauge).
constexpr int kGeometryTile = 256;

// The convex polygon cut to the rectangle (one pass per side).
std::vector<SDL_FPoint> ClipToRect(std::vector<SDL_FPoint> polygon, const KitRect& rect)
{
    const float limits[4] = {static_cast<float>(rect.x), static_cast<float>(rect.y),
                             static_cast<float>(rect.x + rect.w), static_cast<float>(rect.y + rect.h)};
    for (int side = 0; side < 4 && !polygon.empty(); side++) {
        const bool vertical = side % 2 == 0, low = side < 2;
        auto inside = [&](SDL_FPoint p) {
            float v = vertical ? p.x : p.y;
            return low ? v >= limits[side] : v <= limits[side];
        };
        std::vector<SDL_FPoint> out;
        for (size_t i = 0; i < polygon.size(); i++) {
            SDL_FPoint a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            if (inside(a)) out.push_back(a);
            if (inside(a) != inside(b)) {
                float av = vertical ? a.x : a.y, bv = vertical ? b.x : b.y;
                float t = (limits[side] - av) / (bv - av);
                SDL_FPoint cut{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
                if (vertical) cut.x = limits[side];
                else cut.y = limits[side];
                out.push_back(cut);
            }
        }
        polygon.swap(out);
    }
    return polygon;
}

// A scaled copy. The software renderer scales a copy that reaches past its target into a
// temporary surface of the whole destination, so there only the part inside the clip is copied,
// from the matching part of the source.
void CopyScaled(SDL_Texture* texture, int w, int h, const SDL_Rect& dst, const SDL_Rect& clip)
{
    SDL_Rect visible;
    if (!kitGfx.softwareRenderer || dst.w <= 0 || dst.h <= 0 || !SDL_IntersectRect(&dst, &clip, &visible) ||
        SDL_RectEquals(&visible, &dst)) {
        SDL_RenderCopy(kitGfx.renderer, texture, nullptr, &dst);
        return;
    }
    const double sx = static_cast<double>(w) / dst.w, sy = static_cast<double>(h) / dst.h;
    const int x1 = static_cast<int>(std::floor((visible.x - dst.x) * sx));
    const int y1 = static_cast<int>(std::floor((visible.y - dst.y) * sy));
    const int x2 = std::min(w, static_cast<int>(std::ceil((visible.x + visible.w - dst.x) * sx)));
    const int y2 = std::min(h, static_cast<int>(std::ceil((visible.y + visible.h - dst.y) * sy)));
    const SDL_Rect src{x1, y1, x2 - x1, y2 - y1};
    // The destination of the whole source pixels taken, which may reach a little past the clip.
    const SDL_Rect part{dst.x + static_cast<int>(std::lround(x1 / sx)), dst.y + static_cast<int>(std::lround(y1 / sy)),
                        static_cast<int>(std::lround(src.w / sx)), static_cast<int>(std::lround(src.h / sy))};
    SDL_RenderCopy(kitGfx.renderer, texture, &src, &part);
}

void RunImage(const KitDrawCommand& c)
{
    int w = 0, h = 0;
    bool uniform = false;
    SDL_Texture* texture = SourceTexture(c, &w, &h, &uniform);
    if (!texture) return;
    KitApplyTextureState(texture, c, c.trans,
                         c.kind != KitDrawKind::ImageRotated && c.x2 - c.x1 == w && c.y2 - c.y1 == h);
    SDL_Renderer* r = kitGfx.renderer;
    if (c.kind == KitDrawKind::ImageAt) {
        SDL_Rect dst{c.x1, c.y1, c.x2 - c.x1, c.y2 - c.y1};
        SDL_RenderCopy(r, texture, nullptr, &dst);
    } else if (c.kind == KitDrawKind::ImageStretched) {
        SDL_Rect dst{c.x1, c.y1, c.x2 - c.x1, c.y2 - c.y1};
        // Only a mirrored picture goes through the rotating copy: on the software renderer it
        // builds a scaled copy of the source for every draw.
        // One colour stretched has no rounding to keep.
        if (c.flip == 0 && !uniform)
            CopyScaled(texture, w, h, dst, c.clip.Sdl());
        else if (c.flip == 0)
            SDL_RenderCopy(r, texture, nullptr, &dst);
        else
            SDL_RenderCopyEx(r, texture, nullptr, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(c.flip));
    } else {
        SDL_FRect dst{c.fx, c.fy, c.fw, c.fh};
        SDL_FPoint centre{c.centreX, c.centreY};
        SDL_RenderCopyExF(r, texture, nullptr, &dst, c.angle, &centre, static_cast<SDL_RendererFlip>(c.flip));
    }
}

void RunPieGauge(const KitDrawCommand& c)
{
    int w = 0, h = 0;
    SDL_Texture* texture = SourceTexture(c, &w, &h);
    if (!texture) return;
    // A fan from the image's centre along its border: the two ends of the sector plus every
    // corner between them, so each triangle's outer edge lies on one side of the image.
    double a = std::atan2(w / 2.0, h / 2.0) / (2.0 * M_PI);   // top-right corner as a turn fraction
    const double corners[4] = {a, 0.5 - a, 0.5 + a, 1.0 - a};
    std::vector<double> turns{c.from};
    for (double corner : corners)
        if (corner > c.from && corner < c.to) turns.push_back(corner);
    turns.push_back(c.to);

    // Vertex colours carry the tint and the blend parameter.
    SDL_Color colour{static_cast<Uint8>(c.tintR), static_cast<Uint8>(c.tintG), static_cast<Uint8>(c.tintB),
                     static_cast<Uint8>(c.blendMode == 0 ? 255 : c.blendParam)};
    // Each triangle of the fan is cut into the tiles of a grid inside the clip rectangle before
    // it is handed over: the software renderer's triangle fill overflows its integer sums on
    // large triangles and then reads far outside the image's pixels (a disc larger than the
    // screen crashed it). Texture coordinates follow from the position, stopping half a texel
    // short of the right and bottom edges (a coordinate of 1 is the texel just past the image).
    const float left = c.x1 - w / 2.0f, top = c.y1 - h / 2.0f;
    const float maxU = (w - 0.5f) / w, maxV = (h - 0.5f) / h;
    auto vertexAt = [&](SDL_FPoint p) {
        float u = std::clamp((p.x - left) / w, 0.0f, maxU), v = std::clamp((p.y - top) / h, 0.0f, maxV);
        return SDL_Vertex{p, colour, {u, v}};
    };
    const SDL_FPoint centre{static_cast<float>(c.x1), static_cast<float>(c.y1)};
    std::vector<SDL_Vertex> vertices;
    for (size_t i = 0; i + 1 < turns.size(); i++) {
        SDL_FPoint p = RayToBox(turns[i], w, h), q = RayToBox(turns[i + 1], w, h);
        std::vector<SDL_FPoint> sector = ClipToRect({centre, {centre.x + p.x, centre.y + p.y},
                                                     {centre.x + q.x, centre.y + q.y}}, c.clip);
        if (sector.empty()) continue;
        float x1 = sector[0].x, y1 = sector[0].y, x2 = x1, y2 = y1;
        for (SDL_FPoint point : sector) {
            x1 = std::min(x1, point.x);
            y1 = std::min(y1, point.y);
            x2 = std::max(x2, point.x);
            y2 = std::max(y2, point.y);
        }
        for (int ty = static_cast<int>(y1); ty < y2; ty += kGeometryTile) {
            for (int tx = static_cast<int>(x1); tx < x2; tx += kGeometryTile) {
                std::vector<SDL_FPoint> piece = ClipToRect(sector, KitRect{tx, ty, kGeometryTile, kGeometryTile});
                for (size_t k = 1; k + 1 < piece.size(); k++)
                    vertices.insert(vertices.end(), {vertexAt(piece[0]), vertexAt(piece[k]), vertexAt(piece[k + 1])});
            }
        }
    }
    if (vertices.empty()) return;
    // Set only now that the texture is drawn; its own modulation is left neutral so that the
    // tint and the blend parameter are not applied twice.
    KitApplyTextureState(texture, c, 1);
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    SDL_RenderGeometry(kitGfx.renderer, texture, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
}

void RunRectangle(const KitDrawCommand& c)
{
    PrepareShapeTexture(c);
    SDL_Color colour = ShapeColour(c);
    // Triangles rather than a stretched copy of the white pixel: the software renderer loses a
    // 1 x 1 source stretched through a clip rectangle.
    std::vector<SDL_Vertex> v;
    auto box = [&](int bx1, int by1, int bx2, int by2) {
        AddQuad(v, static_cast<float>(bx1), static_cast<float>(by1), static_cast<float>(bx2),
                static_cast<float>(by2), colour);
    };
    const int x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
    if (c.fill || x2 - x1 <= 2 || y2 - y1 <= 2) {
        box(x1, y1, x2, y2);
    } else {
        // The outline is the outermost ring of pixels inside the half-open box; no pixel twice.
        box(x1, y1, x2, y1 + 1);
        box(x1, y2 - 1, x2, y2);
        box(x1, y1 + 1, x1 + 1, y2 - 1);
        box(x2 - 1, y1 + 1, x2, y2 - 1);
    }
    SDL_RenderGeometry(kitGfx.renderer, kitGfx.whitePixel, v.data(), static_cast<int>(v.size()), nullptr, 0);
}

void RunCircle(const KitDrawCommand& c)
{
    PrepareShapeTexture(c);
    SDL_Color colour = ShapeColour(c);
    const int x = c.x1, y = c.y1, radius = c.radius;
    int inner = c.fill ? -1 : radius - std::max(c.thickness, 1);
    // One horizontal span per row (two for a ring), all sent as one batch of triangles.
    std::vector<SDL_Vertex> v;
    for (int dy = -radius; dy <= radius; dy++) {
        int outerHalf = static_cast<int>(std::sqrt(static_cast<double>(radius) * radius - dy * dy));
        float top = static_cast<float>(y + dy), bottom = top + 1;
        if (inner < 0 || std::abs(dy) > inner) {
            AddQuad(v, static_cast<float>(x - outerHalf), top, static_cast<float>(x + outerHalf + 1), bottom, colour);
            continue;
        }
        int innerHalf = static_cast<int>(std::sqrt(static_cast<double>(inner) * inner - dy * dy));
        AddQuad(v, static_cast<float>(x - outerHalf), top, static_cast<float>(x - innerHalf), bottom, colour);
        AddQuad(v, static_cast<float>(x + innerHalf + 1), top, static_cast<float>(x + outerHalf + 1), bottom, colour);
    }
    SDL_RenderGeometry(kitGfx.renderer, kitGfx.whitePixel, v.data(), static_cast<int>(v.size()), nullptr, 0);
}

SDL_Texture* SubtractScratch(int width, int height)
{
    if (kitGfx.subtractScratch && kitGfx.scratchWidth == width && kitGfx.scratchHeight == height)
        return kitGfx.subtractScratch;
    if (kitGfx.subtractScratch) SDL_DestroyTexture(kitGfx.subtractScratch);
    kitGfx.subtractScratch = SDL_CreateTexture(kitGfx.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                               width, height);
    kitGfx.scratchWidth = width;
    kitGfx.scratchHeight = height;
    return kitGfx.subtractScratch;
}

// The pixels a rectangle can reach while turned about the point (px, py) from its corner, at
// any angle: the square around the circle its farthest corner draws, a pixel wider each side.
KitRect RotatedArea(const SDL_FRect& dst, float px, float py)
{
    const double cx = dst.x + px, cy = dst.y + py;
    const double reachX = std::max(std::fabs(px), std::fabs(dst.w - px)), reachY = std::max(std::fabs(py), std::fabs(dst.h - py));
    const double reach = std::hypot(reachX, reachY) + 1;
    const int left = static_cast<int>(std::floor(cx - reach)), top = static_cast<int>(std::floor(cy - reach));
    const int right = static_cast<int>(std::ceil(cx + reach)), bottom = static_cast<int>(std::ceil(cy + reach));
    return KitRect{left, top, right - left, bottom - top};
}

// Subtraction where the renderer has no custom blend modes: the draw is added onto black in a
// scratch target (which leaves the source's colour times its alpha, as subtraction weighs it),
// then taken from the target's pixels on the CPU; the target's alpha is kept.
void SubtractOnCpu(const KitDrawCommand& c, SDL_Texture* target)
{
    int w = 0, h = 0;
    if (SDL_QueryTexture(target, nullptr, nullptr, &w, &h) != 0) return;
    SDL_Texture* scratch = SubtractScratch(w, h);
    if (!scratch) return;
    SDL_Renderer* r = kitGfx.renderer;
    const SDL_Rect area = KitCommandReach(c).Sdl();
    if (area.w <= 0 || area.h <= 0) return;
    SDL_SetRenderTarget(r, scratch);
    SDL_RenderSetClipRect(r, &area);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderFillRect(r, &area);
    KitDrawCommand added = c;
    added.blendMode = 2;
    KitExecuteDraw(added, scratch);
    // Kept between draws: a full-screen subtraction every frame would otherwise map and clear
    // two fresh buffers each time.
    static std::vector<uint8_t> source, pixels;
    if (!KitReadTexturePixels(scratch, area, source) || !KitReadTexturePixels(target, area, pixels)) return;
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (size_t k = 0; k < 3; k++) pixels[i + k] = static_cast<uint8_t>(std::max(pixels[i + k] - source[i + k], 0));
    SDL_UpdateTexture(target, &area, pixels.data(), area.w * 4);
}

}  // namespace

void KitExecuteDraw(const KitDrawCommand& c, SDL_Texture* target)
{
    SDL_Renderer* r = kitGfx.renderer;
    if (c.blendMode == 3 && !kitGfx.subtractSupported && c.kind != KitDrawKind::Clear) {
        SubtractOnCpu(c, target);
        return;
    }
    if (SDL_GetRenderTarget(r) != target) {
        SDL_SetRenderTarget(r, target);
        kitGfx.frameTargetChanges++;
    }
    if (c.kind == KitDrawKind::Clear) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, c.target == kBackBuffer ? 255 : 0);
        if (c.clip == c.area) {
            SDL_RenderSetClipRect(r, nullptr);
            SDL_RenderClear(r);
            return;
        }
        // Part of the target only, when it is redrawn within a changed area.
        const SDL_Rect part = c.clip.Sdl();
        SDL_RenderSetClipRect(r, &part);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(r, &part);
        return;
    }
    const SDL_Rect clip = c.clip.Sdl();
    SDL_RenderSetClipRect(r, &clip);
    switch (c.kind) {
    case KitDrawKind::ImageAt:
    case KitDrawKind::ImageStretched:
    case KitDrawKind::ImageRotated: RunImage(c); break;
    case KitDrawKind::PieGauge: RunPieGauge(c); break;
    case KitDrawKind::Rectangle: RunRectangle(c); break;
    case KitDrawKind::Circle: RunCircle(c); break;
    case KitDrawKind::Text: KitExecuteText(c); break;
    case KitDrawKind::Clear: break;
    }
}

int DrawGraphStretched(int x1, int y1, int x2, int y2, KitHandle image, int trans)
{
    Source source;
    if (!FindSource(image, source)) return -1;
    LogDraw("DrawGraphStretched", image, x1, y1, x2, y2, source.path);
    KitDrawCommand c;
    if (x1 == x2 || y1 == y2 || !KitBeginCommand(KitDrawKind::ImageStretched, image, c)) return 0;
    // Reversed corners mirror the picture.
    if (x2 < x1) {
        std::swap(x1, x2);
        c.flip |= SDL_FLIP_HORIZONTAL;
    }
    if (y2 < y1) {
        std::swap(y1, y2);
        c.flip |= SDL_FLIP_VERTICAL;
    }
    c.version = source.version;
    c.sourceOpaque = source.opaque;
    c.trans = trans;
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    c.area = KitRect{x1, y1, x2 - x1, y2 - y1};
    KitSubmitDraw(std::move(c));
    return 0;
}

int DrawGraphAt(int x, int y, KitHandle image, int trans)
{
    Source source;
    if (!FindSource(image, source)) return -1;
    LogDraw("DrawGraphAt", image, x, y, x + source.width, y + source.height, source.path);
    KitDrawCommand c;
    if (!KitBeginCommand(KitDrawKind::ImageAt, image, c)) return 0;
    c.version = source.version;
    c.sourceOpaque = source.opaque;
    c.trans = trans;
    c.x1 = x;
    c.y1 = y;
    c.x2 = x + source.width;
    c.y2 = y + source.height;
    c.area = KitRect{x, y, source.width, source.height};
    KitSubmitDraw(std::move(c));
    return 0;
}

int DrawGraphRotated(int x, int y, int cx, int cy, double scale, double angle, KitHandle image, int trans,
                     int reverseX, int reverseY)
{
    Source source;
    if (!FindSource(image, source)) return -1;
    float px = static_cast<float>(cx * scale), py = static_cast<float>(cy * scale);
    SDL_FRect dst{x - px, y - py, static_cast<float>(source.width * scale), static_cast<float>(source.height * scale)};
    LogDraw("DrawGraphRotated", image, static_cast<int>(dst.x), static_cast<int>(dst.y),
            static_cast<int>(dst.x + dst.w), static_cast<int>(dst.y + dst.h), source.path);
    KitDrawCommand c;
    if (dst.w <= 0 || dst.h <= 0 || !KitBeginCommand(KitDrawKind::ImageRotated, image, c)) return 0;
    c.version = source.version;
    c.trans = trans;
    c.fx = dst.x;
    c.fy = dst.y;
    c.fw = dst.w;
    c.fh = dst.h;
    c.centreX = px;
    c.centreY = py;
    // The angle is in radians, clockwise on screen (y grows downwards), as SDL's degrees are.
    c.angle = angle * 180.0 / M_PI;
    c.flip = (reverseX ? SDL_FLIP_HORIZONTAL : 0) | (reverseY ? SDL_FLIP_VERTICAL : 0);
    c.area = RotatedArea(dst, px, py);
    KitSubmitDraw(std::move(c));
    return 0;
}

int DrawGraphAsPieGauge(int cx, int cy, double endPercent, KitHandle image, double startPercent)
{
    Source source;
    if (!FindSource(image, source)) return -1;
    const int w = source.width, h = source.height;
    LogDraw("DrawGraphAsPieGauge", image, cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h, source.path);
    KitDrawCommand c;
    c.from = std::clamp(startPercent, 0.0, 100.0) / 100.0;
    c.to = std::clamp(endPercent, 0.0, 100.0) / 100.0;
    if (c.to <= c.from || !KitBeginCommand(KitDrawKind::PieGauge, image, c)) return 0;
    c.version = source.version;
    c.x1 = cx;
    c.y1 = cy;
    c.area = KitRect{cx - w / 2 - 1, cy - h / 2 - 1, w + 2, h + 2};
    KitSubmitDraw(std::move(c));
    return 0;
}

int DrawRectangle(int x1, int y1, int x2, int y2, KitColor color, int fill)
{
    if (!kitGfx.started) return kitGfx.ended ? 0 : -1;
    LogDraw(fill ? "DrawRectangle" : "DrawRectangleOutline", -1, x1, y1, x2, y2);
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    KitDrawCommand c;
    if (x1 == x2 || y1 == y2 || !KitBeginCommand(KitDrawKind::Rectangle, -1, c)) return 0;
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    c.colour = color;
    c.fill = fill != 0;
    c.area = KitRect{x1, y1, x2 - x1, y2 - y1};
    KitSubmitDraw(std::move(c));
    return 0;
}

int DrawCircleShape(int x, int y, int radius, KitColor color, int fill, int thickness)
{
    if (!kitGfx.started) return kitGfx.ended ? 0 : -1;
    LogDraw(fill ? "DrawCircleShape" : "DrawCircleShapeOutline", -1, x - radius, y - radius, x + radius + 1,
            y + radius + 1);
    KitDrawCommand c;
    if (radius < 0 || !KitBeginCommand(KitDrawKind::Circle, -1, c)) return 0;
    c.x1 = x;
    c.y1 = y;
    c.radius = radius;
    c.colour = color;
    c.fill = fill != 0;
    c.thickness = thickness;
    const int reach = radius + std::max(thickness, 1) + 1;
    c.area = KitRect{x - reach, y - reach, 2 * reach + 1, 2 * reach + 1};
    KitSubmitDraw(std::move(c));
    return 0;
}
