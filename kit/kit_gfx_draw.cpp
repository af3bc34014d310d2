// Kit graphics: drawing images and shapes with the current drawing state.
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

SDL_Color ShapeColour(KitColor color)
{
    const KitDrawState& s = kitGfx.state;
    SDL_Color c;
    c.r = static_cast<Uint8>(((color >> 16) & 0xFF) * s.tintR / 255);
    c.g = static_cast<Uint8>(((color >> 8) & 0xFF) * s.tintG / 255);
    c.b = static_cast<Uint8>((color & 0xFF) * s.tintB / 255);
    c.a = static_cast<Uint8>(s.blendMode == 0 ? 255 : s.blendParam);
    return c;
}

// Shapes go through a 1 x 1 white texture so that they blend exactly like images. Opaque mode
// writes the colour as it is (alpha 255), also into images with alpha.
void PrepareShapeTexture(KitColor color)
{
    SDL_Texture* t = kitGfx.whitePixel;
    KitApplyTextureState(t, 0);
    SDL_Color c = ShapeColour(color);
    SDL_SetTextureColorMod(t, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t, c.a);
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

}  // namespace

int DrawGraphStretched(int x1, int y1, int x2, int y2, KitHandle image, int trans)
{
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    std::string path;
    if (!KitGetDrawable(image, &texture, &w, &h, KitAutomationActive() ? &path : nullptr)) return -1;
    LogDraw("DrawGraphStretched", image, x1, y1, x2, y2, path);
    if (x1 == x2 || y1 == y2 || !KitPrepareDraw() || !KitBlendDrawable()) return 0;
    int flip = SDL_FLIP_NONE;
    // Reversed corners mirror the picture.
    if (x2 < x1) {
        std::swap(x1, x2);
        flip |= SDL_FLIP_HORIZONTAL;
    }
    if (y2 < y1) {
        std::swap(y1, y2);
        flip |= SDL_FLIP_VERTICAL;
    }
    KitApplyTextureState(texture, trans);
    SDL_Rect dst{x1, y1, x2 - x1, y2 - y1};
    SDL_RenderCopyEx(kitGfx.renderer, texture, nullptr, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
    return 0;
}

int DrawGraphAt(int x, int y, KitHandle image, int trans)
{
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    std::string path;
    if (!KitGetDrawable(image, &texture, &w, &h, KitAutomationActive() ? &path : nullptr)) return -1;
    LogDraw("DrawGraphAt", image, x, y, x + w, y + h, path);
    if (!KitPrepareDraw() || !KitBlendDrawable()) return 0;
    KitApplyTextureState(texture, trans);
    SDL_Rect dst{x, y, w, h};
    SDL_RenderCopy(kitGfx.renderer, texture, nullptr, &dst);
    return 0;
}

int DrawGraphRotated(int x, int y, int cx, int cy, double scale, double angle, KitHandle image, int trans,
                     int reverseX, int reverseY)
{
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    std::string path;
    if (!KitGetDrawable(image, &texture, &w, &h, KitAutomationActive() ? &path : nullptr)) return -1;
    float px = static_cast<float>(cx * scale), py = static_cast<float>(cy * scale);
    SDL_FRect dst{x - px, y - py, static_cast<float>(w * scale), static_cast<float>(h * scale)};
    LogDraw("DrawGraphRotated", image, static_cast<int>(dst.x), static_cast<int>(dst.y),
            static_cast<int>(dst.x + dst.w), static_cast<int>(dst.y + dst.h), path);
    if (dst.w <= 0 || dst.h <= 0 || !KitPrepareDraw() || !KitBlendDrawable()) return 0;
    KitApplyTextureState(texture, trans);
    int flip = (reverseX ? SDL_FLIP_HORIZONTAL : 0) | (reverseY ? SDL_FLIP_VERTICAL : 0);
    SDL_FPoint centre{px, py};
    // The angle is in radians, clockwise on screen (y grows downwards), as SDL's degrees are.
    SDL_RenderCopyExF(kitGfx.renderer, texture, nullptr, &dst, angle * 180.0 / M_PI, &centre,
                      static_cast<SDL_RendererFlip>(flip));
    return 0;
}

int DrawGraphAsPieGauge(int cx, int cy, double endPercent, KitHandle image, double startPercent)
{
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    std::string path;
    if (!KitGetDrawable(image, &texture, &w, &h, KitAutomationActive() ? &path : nullptr)) return -1;
    LogDraw("DrawGraphAsPieGauge", image, cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h, path);
    double from = std::clamp(startPercent, 0.0, 100.0) / 100.0;
    double to = std::clamp(endPercent, 0.0, 100.0) / 100.0;
    if (to <= from || !KitPrepareDraw() || !KitBlendDrawable()) return 0;

    // A fan from the image's centre along its border: the two ends of the sector plus every
    // corner between them, so each triangle's outer edge lies on one side of the image.
    double corners[4];
    double a = std::atan2(w / 2.0, h / 2.0) / (2.0 * M_PI);   // top-right corner as a turn fraction
    corners[0] = a;
    corners[1] = 0.5 - a;
    corners[2] = 0.5 + a;
    corners[3] = 1.0 - a;
    std::vector<double> turns{from};
    for (double c : corners)
        if (c > from && c < to) turns.push_back(c);
    turns.push_back(to);

    const KitDrawState& s = kitGfx.state;
    // Vertex colours carry the tint and the blend parameter; the texture's own modulation is
    // left neutral so it is not applied twice.
    KitApplyTextureState(texture, 1);
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    SDL_Color colour{static_cast<Uint8>(s.tintR), static_cast<Uint8>(s.tintG), static_cast<Uint8>(s.tintB),
                     static_cast<Uint8>(s.blendMode == 0 ? 255 : s.blendParam)};
    float left = cx - w / 2.0f, top = cy - h / 2.0f;
    auto vertexAt = [&](float dx, float dy) {
        float px = w / 2.0f + dx, py = h / 2.0f + dy;
        return SDL_Vertex{{left + px, top + py}, colour, {px / w, py / h}};
    };
    std::vector<SDL_Vertex> vertices;
    SDL_Vertex centre = vertexAt(0, 0);
    for (size_t i = 0; i + 1 < turns.size(); i++) {
        SDL_FPoint p = RayToBox(turns[i], w, h), q = RayToBox(turns[i + 1], w, h);
        vertices.push_back(centre);
        vertices.push_back(vertexAt(p.x, p.y));
        vertices.push_back(vertexAt(q.x, q.y));
    }
    SDL_RenderGeometry(kitGfx.renderer, texture, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
    return 0;
}

int DrawRectangle(int x1, int y1, int x2, int y2, KitColor color, int fill)
{
    if (!kitGfx.started) return kitGfx.ended ? 0 : -1;
    LogDraw(fill ? "DrawRectangle" : "DrawRectangleOutline", -1, x1, y1, x2, y2);
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    if (x1 == x2 || y1 == y2 || !KitPrepareDraw() || !KitBlendDrawable()) return 0;
    PrepareShapeTexture(color);
    SDL_SetTextureColorMod(kitGfx.whitePixel, 255, 255, 255);
    SDL_SetTextureAlphaMod(kitGfx.whitePixel, 255);
    SDL_Color c = ShapeColour(color);
    // Triangles rather than a stretched copy of the white pixel: the software renderer loses a
    // 1 x 1 source stretched through a clip rectangle.
    std::vector<SDL_Vertex> v;
    auto box = [&](int bx1, int by1, int bx2, int by2) {
        AddQuad(v, static_cast<float>(bx1), static_cast<float>(by1), static_cast<float>(bx2), static_cast<float>(by2), c);
    };
    if (fill || x2 - x1 <= 2 || y2 - y1 <= 2) {
        box(x1, y1, x2, y2);
    } else {
        // The outline is the outermost ring of pixels inside the half-open box; no pixel twice.
        box(x1, y1, x2, y1 + 1);
        box(x1, y2 - 1, x2, y2);
        box(x1, y1 + 1, x1 + 1, y2 - 1);
        box(x2 - 1, y1 + 1, x2, y2 - 1);
    }
    SDL_RenderGeometry(kitGfx.renderer, kitGfx.whitePixel, v.data(), static_cast<int>(v.size()), nullptr, 0);
    return 0;
}

int DrawCircleShape(int x, int y, int radius, KitColor color, int fill, int thickness)
{
    if (!kitGfx.started) return kitGfx.ended ? 0 : -1;
    LogDraw(fill ? "DrawCircleShape" : "DrawCircleShapeOutline", -1, x - radius, y - radius, x + radius + 1,
            y + radius + 1);
    if (radius < 0 || !KitPrepareDraw() || !KitBlendDrawable()) return 0;
    PrepareShapeTexture(color);
    SDL_SetTextureColorMod(kitGfx.whitePixel, 255, 255, 255);
    SDL_SetTextureAlphaMod(kitGfx.whitePixel, 255);
    SDL_Color c = ShapeColour(color);
    int inner = fill ? -1 : radius - std::max(thickness, 1);
    // One horizontal span per row (two for a ring), all sent as one batch of triangles.
    std::vector<SDL_Vertex> v;
    for (int dy = -radius; dy <= radius; dy++) {
        int outerHalf = static_cast<int>(std::sqrt(static_cast<double>(radius) * radius - dy * dy));
        float top = static_cast<float>(y + dy), bottom = top + 1;
        if (inner < 0 || std::abs(dy) > inner) {
            AddQuad(v, static_cast<float>(x - outerHalf), top, static_cast<float>(x + outerHalf + 1), bottom, c);
            continue;
        }
        int innerHalf = static_cast<int>(std::sqrt(static_cast<double>(inner) * inner - dy * dy));
        AddQuad(v, static_cast<float>(x - outerHalf), top, static_cast<float>(x - innerHalf), bottom, c);
        AddQuad(v, static_cast<float>(x + innerHalf + 1), top, static_cast<float>(x + outerHalf + 1), bottom, c);
    }
    SDL_RenderGeometry(kitGfx.renderer, kitGfx.whitePixel, v.data(), static_cast<int>(v.size()), nullptr, 0);
    return 0;
}
