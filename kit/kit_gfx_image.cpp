// Kit graphics: images (load, release, size, drawable images, sub-images, blur, PNG save).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "kit/kit.h"
#include "kit/kit_gfx_local.h"


namespace {

void DestroyImage(void* object)
{
    KitImage* image = static_cast<KitImage*>(object);
    if (image->texture && kitGfx.renderer) SDL_DestroyTexture(image->texture);
    delete image;
}

bool EndsWithMp4(const char* path)
{
    size_t n = std::strlen(path);
    if (n < 4) return false;
    const char* ext = path + n - 4;
    return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == 'm' &&
           ext[2] == 'p' && ext[3] == '4';
}

std::string PathForLog(const char* path)
{
    size_t size = std::strlen(path) * 3 + 1;
    std::string out(size, '\0');
    int n = ConvertStringCodePage(CP_SJIS, path, CP_UTF8, out.data(), size);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

bool FitsTextureLimit(int width, int height)
{
    // A limit of 0 means the renderer has none (the software renderer).
    if (kitGfx.maxTextureWidth > 0 && width > kitGfx.maxTextureWidth) return false;
    if (kitGfx.maxTextureHeight > 0 && height > kitGfx.maxTextureHeight) return false;
    return true;
}

// The RGBA pixels of an image: the kept copy, or read back from a drawable's texture.
bool ImagePixels(KitImage* image, std::vector<uint8_t>& rgba)
{
    if (!image->drawable) {
        rgba = image->pixels;
        return !rgba.empty();
    }
    return KitReadTexturePixels(image->texture, SDL_Rect{0, 0, image->width, image->height}, rgba);
}

// Separable Gaussian blur on premultiplied colour, so transparent pixels do not darken edges.
// radius is half the kernel; sigma is strength / 100 pixels.
void GaussianBlur(std::vector<uint8_t>& rgba, int width, int height, int radius, double sigma)
{
    std::vector<double> weights(radius * 2 + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; i++) {
        weights[i + radius] = std::exp(-(i * i) / (2.0 * sigma * sigma));
        sum += weights[i + radius];
    }
    for (double& w : weights) w /= sum;

    size_t count = static_cast<size_t>(width) * height;
    std::vector<float> a(count * 4), b(count * 4);
    for (size_t i = 0; i < count; i++) {
        float alpha = rgba[i * 4 + 3] / 255.0f;
        a[i * 4 + 0] = rgba[i * 4 + 0] * alpha;
        a[i * 4 + 1] = rgba[i * 4 + 1] * alpha;
        a[i * 4 + 2] = rgba[i * 4 + 2] * alpha;
        a[i * 4 + 3] = rgba[i * 4 + 3];
    }
    auto pass = [&](const std::vector<float>& src, std::vector<float>& dst, bool horizontal) {
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                float acc[4] = {0, 0, 0, 0};
                for (int k = -radius; k <= radius; k++) {
                    // Edges repeat the border pixel.
                    int sx = horizontal ? std::clamp(x + k, 0, width - 1) : x;
                    int sy = horizontal ? y : std::clamp(y + k, 0, height - 1);
                    const float* p = &src[(static_cast<size_t>(sy) * width + sx) * 4];
                    float w = static_cast<float>(weights[k + radius]);
                    acc[0] += p[0] * w;
                    acc[1] += p[1] * w;
                    acc[2] += p[2] * w;
                    acc[3] += p[3] * w;
                }
                float* d = &dst[(static_cast<size_t>(y) * width + x) * 4];
                std::memcpy(d, acc, sizeof acc);
            }
        }
    };
    pass(a, b, true);
    pass(b, a, false);
    for (size_t i = 0; i < count; i++) {
        float alpha = a[i * 4 + 3];
        for (int c = 0; c < 3; c++) {
            float v = alpha > 0 ? a[i * 4 + c] / (alpha / 255.0f) : 0.0f;
            rgba[i * 4 + c] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
        rgba[i * 4 + 3] = static_cast<uint8_t>(std::clamp(std::lround(alpha), 0L, 255L));
    }
}

}  // namespace

// ---- Internal helpers -----------------------------------------------------------------------

KitImage* KitGetImage(KitHandle handle)
{
    if (!kitGfx.started) return nullptr;
    return static_cast<KitImage*>(KitHandleGet(handle, KitHandleKind::Image));
}

bool KitGetDrawable(KitHandle handle, SDL_Texture** texture, int* width, int* height, std::string* path)
{
    if (!kitGfx.started) return false;
    if (KitImage* image = KitGetImage(handle)) {
        *texture = image->texture;
        *width = image->width;
        *height = image->height;
        if (path) *path = image->path;
        return image->texture != nullptr;
    }
    if (void* movie = KitHandleGet(handle, KitHandleKind::Movie)) {
        *texture = KitMovieCurrentTexture(movie);
        if (!*texture || !KitMovieSize(movie, width, height)) return false;
        if (path) path->clear();
        return true;
    }
    return false;
}

bool KitReadTexturePixels(SDL_Texture* texture, const SDL_Rect& rect, std::vector<uint8_t>& rgba)
{
    if (!texture || rect.w <= 0 || rect.h <= 0) return false;
    SDL_Renderer* r = kitGfx.renderer;
    SDL_Texture* previous = SDL_GetRenderTarget(r);
    if (SDL_SetRenderTarget(r, texture) != 0) return false;
    rgba.resize(static_cast<size_t>(rect.w) * rect.h * 4);
    bool ok = SDL_RenderReadPixels(r, &rect, SDL_PIXELFORMAT_RGBA32, rgba.data(), rect.w * 4) == 0;
    SDL_SetRenderTarget(r, previous);
    if (!ok) rgba.clear();
    return ok;
}

SDL_Texture* KitCreateTextureFromPixels(const uint8_t* rgba, int width, int height)
{
    SDL_Texture* t = SDL_CreateTexture(kitGfx.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                       width, height);
    if (!t) return nullptr;
    if (SDL_UpdateTexture(t, nullptr, rgba, width * 4) != 0) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

KitHandle KitRegisterImage(KitImage* image)
{
    KitHandle handle = KitHandleCreate(KitHandleKind::Image, image, DestroyImage);
    if (handle < 0) DestroyImage(image);
    return handle;
}

static KitHandle MakeStaticImage(std::vector<uint8_t>&& rgba, int width, int height, std::string path)
{
    if (!FitsTextureLimit(width, height)) return -1;
    SDL_Texture* texture = KitCreateTextureFromPixels(rgba.data(), width, height);
    if (!texture) return -1;
    KitImage* image = new KitImage;
    image->texture = texture;
    image->width = width;
    image->height = height;
    image->pixels = std::move(rgba);
    image->path = std::move(path);
    return KitRegisterImage(image);
}

// ---- Images ------------------------------------------------------------------------------------

KitHandle LoadImageToGraph(const char* path, int /*notUse3D*/)
{
    if (!kitGfx.started || !path || !*path) return -1;
    if (EndsWithMp4(path)) return KitLoadMovieGraph(path);
    if (KitAutomationActive()) KitAutomationLogImageLoad(PathForLog(path));
    std::vector<unsigned char> data;
    if (!KitReadWholeFile(path, data)) return -1;
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!KitDecodeImage(data, rgba, width, height)) return -1;
    return MakeStaticImage(std::move(rgba), width, height, PathForLog(path));
}

KitHandle LoadBlendImageGraph(const char* path)
{
    return LoadImageToGraph(path, 0);
}

int ReleaseHandle(KitHandle handle)
{
    if (!kitGfx.started) return kitGfx.ended ? 0 : -1;
    if (!KitHandleKindOf(handle, nullptr)) return -1;
    KitForgetDrawTarget(handle);
    return KitHandleRelease(handle) ? 0 : -1;
}

int QueryGraphSize(KitHandle handle, int* width, int* height)
{
    int w = 0, h = 0;
    if (KitImage* image = KitGetImage(handle)) {
        w = image->width;
        h = image->height;
    } else if (void* movie = kitGfx.started ? KitHandleGet(handle, KitHandleKind::Movie) : nullptr) {
        if (!KitMovieSize(movie, &w, &h)) return -1;
    } else {
        return -1;
    }
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

KitHandle MakeDrawableGraph(int width, int height, int useAlpha)
{
    if (!kitGfx.started || width <= 0 || height <= 0 || !FitsTextureLimit(width, height)) return -1;
    SDL_Texture* texture = SDL_CreateTexture(kitGfx.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                                             width, height);
    if (!texture) return -1;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_Texture* previous = SDL_GetRenderTarget(kitGfx.renderer);
    SDL_SetRenderTarget(kitGfx.renderer, texture);
    SDL_RenderSetClipRect(kitGfx.renderer, nullptr);
    // Without alpha the image is an opaque black canvas; with alpha it starts transparent.
    SDL_SetRenderDrawColor(kitGfx.renderer, 0, 0, 0, useAlpha ? 0 : 255);
    SDL_RenderClear(kitGfx.renderer);
    SDL_SetRenderTarget(kitGfx.renderer, previous);
    KitImage* image = new KitImage;
    image->texture = texture;
    image->width = width;
    image->height = height;
    image->drawable = true;
    return KitRegisterImage(image);
}

KitHandle CreateSubGraph(int x, int y, int width, int height, KitHandle src)
{
    KitImage* parent = KitGetImage(src);
    if (!parent || width <= 0 || height <= 0) return -1;
    if (x < 0 || y < 0 || x + width > parent->width || y + height > parent->height) return -1;
    std::vector<uint8_t> part;
    if (parent->drawable) {
        if (!KitReadTexturePixels(parent->texture, SDL_Rect{x, y, width, height}, part)) return -1;
    } else {
        part.resize(static_cast<size_t>(width) * height * 4);
        for (int row = 0; row < height; row++)
            std::memcpy(&part[static_cast<size_t>(row) * width * 4],
                        &parent->pixels[(static_cast<size_t>(y + row) * parent->width + x) * 4],
                        static_cast<size_t>(width) * 4);
    }
    // Its own copy of the pixels: it outlives the parent.
    return MakeStaticImage(std::move(part), width, height, parent->path);
}

int ApplyImageFilterToGraph(KitHandle src, KitHandle dst, int filterType, int kernel, int strength)
{
    KitImage* from = KitGetImage(src);
    KitImage* to = KitGetImage(dst);
    if (!from || !to || filterType != 1) return -1;
    if (from->width != to->width || from->height != to->height) return -1;
    std::vector<uint8_t> rgba;
    if (!ImagePixels(from, rgba)) return -1;
    int radius = std::max(kernel / 2, 1);
    double sigma = std::max(strength / 100.0, 0.1);
    GaussianBlur(rgba, from->width, from->height, radius, sigma);
    if (SDL_UpdateTexture(to->texture, nullptr, rgba.data(), to->width * 4) != 0) return -1;
    if (!to->drawable) to->pixels = std::move(rgba);
    return 0;
}

int SaveScreenAreaToPng(int x1, int y1, int x2, int y2, const char* path, int /*compression*/)
{
    if (!kitGfx.started || !path || !*path) return -1;
    int w = 0, h = 0;
    SDL_Texture* target = KitTargetTexture(kitGfx.state.target, &w, &h);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, w);
    y2 = std::min(y2, h);
    if (!target || x2 <= x1 || y2 <= y1) return -1;
    std::vector<uint8_t> rgba;
    if (!KitReadTexturePixels(target, SDL_Rect{x1, y1, x2 - x1, y2 - y1}, rgba)) return -1;
    if (kitGfx.state.target == kBackBuffer)
        for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;   // the screen is opaque
    // A plain file, written directly: saved pictures never go through the archive layer.
    return KitEncodePng(PathForLog(path).c_str(), rgba.data(), x2 - x1, y2 - y1) ? 0 : -1;
}
