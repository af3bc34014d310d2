// Kit graphics: images (load, release, size, drawable images, sub-images, blur, PNG save).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>

#include "kit/kit.h"
#include "kit/kit_gfx_local.h"


namespace {

// An image of at least this many pixels (1 MiB of RGBA) is worth flushing out of the driver.
constexpr int64_t kLargeImagePixels = 256 * 1024;
// One-pixel drawings, each flushed on its own, with which KitDropReleasedTextureStorage takes
// the GL driver's scenes one after another: at least this many, and enough for two of the
// busiest frames' target changes (a frame may still be rasterised while the next is drawn)
// and a few more, up to the most scenes the driver keeps.
constexpr int kStorageFlushes = 12;
constexpr int kMostDriverScenes = 64;

// Lets go of an image's texture: it is destroyed unless another image still shows it. True
// when it was destroyed.
bool DropTexture(SDL_Texture* texture, bool drawable)
{
    auto shared = kitGfx.textureSharers.find(texture);
    if (shared != kitGfx.textureSharers.end()) {
        if (--shared->second == 0) kitGfx.textureSharers.erase(shared);
        return false;
    }
    if (drawable) KitDestroyTargetTexture(texture);
    else SDL_DestroyTexture(texture);
    return true;
}

void DestroyImage(void* object)
{
    KitImage* image = static_cast<KitImage*>(object);
    auto loaded = kitGfx.loadedImages.find(image->contentKey);
    if (loaded != kitGfx.loadedImages.end() && loaded->second == image) kitGfx.loadedImages.erase(loaded);
    if (image->texture && kitGfx.renderer && DropTexture(image->texture, image->drawable) && !image->uniform &&
        static_cast<int64_t>(image->width) * image->height >= kLargeImagePixels)
        kitGfx.storageDropPending = true;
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

// An image of at least this many pixels whose pixels are all alike is kept as one pixel.
constexpr int64_t kUniformImagePixels = 64 * 64;

bool AllOneColour(const std::vector<uint8_t>& rgba)
{
    if (rgba.size() < 4) return false;
    for (size_t i = 4; i < rgba.size(); i += 4)
        if (std::memcmp(rgba.data() + i, rgba.data(), 4) != 0) return false;
    return true;
}

// Before an image's pixels are written one by one: a uniform image made whole again, and one
// that shares its texture with other loads of its file given a copy of its own. False when the
// texture could not be made (the image then stays as it was).
bool MakeOwnWhole(KitImage& image)
{
    if (!image.uniform && !kitGfx.textureSharers.count(image.texture)) return true;
    std::vector<uint8_t> rgba;
    if (!KitReadImagePixels(image, SDL_Rect{0, 0, image.width, image.height}, rgba)) return false;
    SDL_Texture* texture = KitCreateTextureFromPixels(rgba.data(), image.width, image.height);
    if (!texture) return false;
    DropTexture(image.texture, image.drawable);
    image.texture = texture;
    image.uniform = false;
    return true;
}

// True when every pixel is opaque: such an image drawn over the whole screen hides the frame
// below it.
bool AllOpaque(const std::vector<uint8_t>& rgba)
{
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) return false;
    return true;
}

}  // namespace

// ---- Internal helpers -----------------------------------------------------------------------

KitImage* KitGetImage(KitHandle handle)
{
    if (!kitGfx.started) return nullptr;
    return static_cast<KitImage*>(KitHandleGet(handle, KitHandleKind::Image));
}

namespace {

// Rows read back in one go: the GL renderer copies what it reads into a temporary of that size
// first, and below the allocator's threshold for a mapping of its own (256 KiB) that temporary
// reuses heap memory instead of fresh pages.
constexpr int kReadPieceBytes = 192 * 1024;
// Rows of a static texture copied into the scratch target in one go: each copy is a round of
// drawing that the read after it waits for, so a band of the blur is one copy, not a few.
constexpr int kCopyPieceBytes = 2 * 1024 * 1024;

int RowsOf(int bytes, int width, int rows) { return std::clamp(bytes / (width * 4), 1, rows); }

// The kept target that static textures are copied into to be read, grown to at least the size.
SDL_Texture* ReadScratch(int width, int height)
{
    if (kitGfx.readScratch && kitGfx.readScratchWidth >= width && kitGfx.readScratchHeight >= height)
        return kitGfx.readScratch;
    width = std::max(width, kitGfx.readScratchWidth);
    height = std::max(height, kitGfx.readScratchHeight);
    KitDestroyTargetTexture(kitGfx.readScratch);
    kitGfx.readScratch = SDL_CreateTexture(kitGfx.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
    kitGfx.readScratchWidth = kitGfx.readScratch ? width : 0;
    kitGfx.readScratchHeight = kitGfx.readScratch ? height : 0;
    return kitGfx.readScratch;
}

// Reads rect of the current render target a piece of rows at a time.
bool ReadTargetRows(const SDL_Rect& rect, uint8_t* rgba, int pitch)
{
    const int pieceRows = RowsOf(kReadPieceBytes, rect.w, rect.h);
    for (int y = 0; y < rect.h; y += pieceRows) {
        const SDL_Rect piece{rect.x, rect.y + y, rect.w, std::min(pieceRows, rect.h - y)};
        if (SDL_RenderReadPixels(kitGfx.renderer, &piece, SDL_PIXELFORMAT_RGBA32, rgba + static_cast<size_t>(y) * pitch,
                                 pitch) != 0)
            return false;
    }
    return true;
}

// Reads rect of a texture. A render target is read directly; a static texture is copied as it
// is into the scratch target first, a piece of rows at a time.
bool ReadRows(SDL_Texture* texture, bool target, const SDL_Rect& rect, uint8_t* rgba, int pitch)
{
    if (!texture || rect.w <= 0 || rect.h <= 0) return false;
    SDL_Renderer* r = kitGfx.renderer;
    const int copyRows = RowsOf(kCopyPieceBytes, rect.w, rect.h);
    SDL_Texture* from = target ? texture : ReadScratch(rect.w, copyRows);
    if (!from) return false;
    SDL_Texture* previous = SDL_GetRenderTarget(r);
    if (SDL_SetRenderTarget(r, from) != 0) return false;
    bool ok = true;
    if (target) {
        ok = ReadTargetRows(rect, rgba, pitch);
    } else {
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_SetTextureAlphaMod(texture, 255);
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        KitSetTextureScaleMode(texture, SDL_ScaleModeNearest);
        for (int y = 0; ok && y < rect.h; y += copyRows) {
            const int rows = std::min(copyRows, rect.h - y);
            const SDL_Rect piece{rect.x, rect.y + y, rect.w, rows}, at{0, 0, rect.w, rows};
            ok = SDL_RenderCopy(r, texture, &piece, &at) == 0 &&
                 ReadTargetRows(at, rgba + static_cast<size_t>(y) * pitch, pitch);
        }
    }
    SDL_SetRenderTarget(r, previous);
    return ok;
}

}  // namespace

bool KitReadImageRows(const KitImage& image, const SDL_Rect& rect, uint8_t* rgba, int pitch)
{
    if (!image.uniform) return ReadRows(image.texture, image.drawable, rect, rgba, pitch);
    if (rect.w <= 0 || rect.h <= 0) return false;
    for (int y = 0; y < rect.h; y++)
        for (int x = 0; x < rect.w; x++) std::memcpy(rgba + static_cast<size_t>(y) * pitch + x * 4, image.colour, 4);
    return true;
}

bool KitReadImagePixels(const KitImage& image, const SDL_Rect& rect, std::vector<uint8_t>& rgba)
{
    if (rect.w <= 0 || rect.h <= 0) return false;
    rgba.resize(static_cast<size_t>(rect.w) * rect.h * 4);
    const bool ok = KitReadImageRows(image, rect, rgba.data(), rect.w * 4);
    if (!ok) rgba.clear();
    return ok;
}

bool KitReadTexturePixels(SDL_Texture* texture, const SDL_Rect& rect, std::vector<uint8_t>& rgba)
{
    if (!texture || rect.w <= 0 || rect.h <= 0) return false;
    rgba.resize(static_cast<size_t>(rect.w) * rect.h * 4);
    const bool ok = ReadRows(texture, true, rect, rgba.data(), rect.w * 4);
    if (!ok) rgba.clear();
    return ok;
}

// Mesa's software rasteriser (llvmpipe) queues drawing in scenes, and a scene keeps a reference
// to every texture it drew with until the scene itself is used again. It takes the first idle
// scene for new drawing and makes another when all are busy, so the scenes that only frames
// with much drawing reach keep those frames' textures until such a frame comes again: the
// pixels of released images could outlive them by plays (8 MiB a full screen). Once the
// queue is done, a drawing that keeps the rasteriser busy for a while (the whole back buffer,
// left as it is) and then one-pixel drawings flushed one by one behind it take the scenes in
// turn, which lets go of what each held. Each executed draw command sets its own target, clip
// and colour, so only the target is put back here.
void KitDropReleasedTextureStorage()
{
    SDL_Renderer* r = kitGfx.renderer;
    kitGfx.storageDropPending = false;
    if (kitGfx.softwareRenderer || !r || !kitGfx.backBuffer || !kitGfx.whitePixel) return;
    if (!kitGfx.flushScratch) {
        kitGfx.flushScratch = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, 1, 1);
        if (!kitGfx.flushScratch) return;
    }
    // Looked up each time, so that it belongs to the renderer of this start of the kit.
    auto glFlush = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFlush"));
    auto glFinish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    if (!glFlush || !glFinish) return;
    SDL_Texture* previous = SDL_GetRenderTarget(r);
    const int flushes = std::clamp(2 * kitGfx.mostFrameTargetChanges + 4, kStorageFlushes, kMostDriverScenes);
    auto flushPixels = [&] {
        if (SDL_SetRenderTarget(r, kitGfx.flushScratch) != 0) return;
        const SDL_Rect pixel{0, 0, 1, 1};
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
        for (int i = 0; i < flushes; i++) {
            SDL_RenderFillRect(r, &pixel);
            SDL_RenderFlush(r);
            glFlush();
        }
    };
    // First the scenes that even light drawing reaches, which the one-pixel drawings alone
    // bring round when the rasteriser wakes slower than they are queued...
    SDL_RenderFlush(r);
    glFinish();
    flushPixels();
    // ...then the others, behind the long drawing.
    glFinish();
    if (SDL_SetRenderTarget(r, kitGfx.backBuffer) == 0) {
        SDL_RenderSetClipRect(r, nullptr);
        // Fully transparent: every pixel is blended and stays as it was.
        SDL_SetTextureBlendMode(kitGfx.whitePixel, SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(kitGfx.whitePixel, 0);
        SDL_RenderCopy(r, kitGfx.whitePixel, nullptr, nullptr);
        SDL_SetTextureAlphaMod(kitGfx.whitePixel, 255);
        SDL_RenderFlush(r);
        glFlush();
        flushPixels();
    }
    // Waited for: drawing queued behind these scenes would get scenes beyond them, which the
    // next flush could not reach.
    glFinish();
    SDL_SetRenderTarget(r, previous);
}

void KitReadBackEnd()
{
    KitDestroyTargetTexture(kitGfx.readScratch);
    kitGfx.readScratch = nullptr;
    kitGfx.readScratchWidth = kitGfx.readScratchHeight = 0;
    KitDestroyTargetTexture(kitGfx.flushScratch);
    kitGfx.flushScratch = nullptr;
    kitGfx.blur = KitBlurBuffers{};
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

// contentKey: the key of the file's bytes for a loaded image (0 for none).
static KitHandle MakeStaticImage(const std::vector<uint8_t>& rgba, int width, int height, std::string path,
                                 uint64_t contentKey = 0)
{
    if (!FitsTextureLimit(width, height)) return -1;
    // (Not on the software renderer: its stretching blits blend by other formulas than its
    // plain ones, so a stretched pixel could differ from the image drawn at its size.)
    const bool uniform = !kitGfx.softwareRenderer && static_cast<int64_t>(width) * height >= kUniformImagePixels &&
                         AllOneColour(rgba);
    SDL_Texture* texture = uniform ? KitCreateTextureFromPixels(rgba.data(), 1, 1)
                                   : KitCreateTextureFromPixels(rgba.data(), width, height);
    if (!texture) return -1;
    KitImage* image = new KitImage;
    image->texture = texture;
    image->uniform = uniform;
    if (uniform) std::memcpy(image->colour, rgba.data(), 4);
    image->width = width;
    image->height = height;
    image->opaque = AllOpaque(rgba);
    image->version = KitNewVersion();
    image->path = std::move(path);
    image->contentKey = contentKey;
    image->loadedVersion = image->version;
    // The renderer holds the pixels now: the decoded copy goes when the caller's vector does.
    const KitHandle handle = KitRegisterImage(image);
    if (handle > 0 && contentKey) kitGfx.loadedImages[contentKey] = image;
    return handle;
}

// A new image showing the texture of a live load of the same file bytes whose pixels are as
// loaded; -1 when there is none. Such images are drawn from one texture, and the first write to
// one of them gives it a copy of its own (MakeOwnWhole).
static KitHandle ShareLoadedImage(uint64_t contentKey, const char* path)
{
    auto loaded = kitGfx.loadedImages.find(contentKey);
    if (loaded == kitGfx.loadedImages.end() || loaded->second->version != loaded->second->loadedVersion) return -1;
    const KitImage& source = *loaded->second;
    KitImage* image = new KitImage(source);
    image->version = image->loadedVersion = KitNewVersion();
    image->path = PathForLog(path);
    image->contentKey = 0;   // the first load stays the one that others share
    const KitHandle handle = KitRegisterImage(image);
    if (handle > 0) kitGfx.textureSharers[image->texture]++;
    return handle;
}

uint64_t KitContentKey(const std::vector<unsigned char>& data)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    const uint64_t key = std::hash<std::string_view>{}(bytes) ^ (data.size() * 0x9E3779B97F4A7C15ull);
    return key ? key : 1;
}

// ---- Images ------------------------------------------------------------------------------------

KitHandle LoadImageToGraph(const char* path, int /*notUse3D*/)
{
    if (!kitGfx.started || !path || !*path) return -1;
    if (EndsWithMp4(path)) return KitLoadMovieGraph(path);
    if (KitAutomationActive()) KitAutomationLogImageLoad(PathForLog(path));
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    bool decoded = false;
    uint64_t contentKey = 0;
    if (KitTakePredecoded(path, rgba, width, height, decoded, contentKey)) {
        if (KitHandle shared = ShareLoadedImage(contentKey, path); shared > 0) return shared;
    } else {
        // Another live load of the same bytes, unchanged, is shown again rather than decoded.
        std::vector<unsigned char> data;
        if (!KitReadWholeFile(path, data)) return -1;
        contentKey = KitContentKey(data);
        if (KitHandle shared = ShareLoadedImage(contentKey, path); shared > 0) return shared;
        decoded = KitDecodeImage(data, rgba, width, height);
    }
    if (!decoded) return -1;
    return MakeStaticImage(rgba, width, height, PathForLog(path), contentKey);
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
    image->version = KitNewVersion();
    return KitRegisterImage(image);
}

KitHandle CreateSubGraph(int x, int y, int width, int height, KitHandle src)
{
    KitImage* parent = KitGetImage(src);
    if (!parent || width <= 0 || height <= 0) return -1;
    if (x < 0 || y < 0 || x + width > parent->width || y + height > parent->height) return -1;
    std::vector<uint8_t> part;
    if (!KitReadImagePixels(*parent, SDL_Rect{x, y, width, height}, part)) return -1;
    // Its own texture: it outlives the parent.
    return MakeStaticImage(part, width, height, parent->path);
}

int ApplyImageFilterToGraph(KitHandle src, KitHandle dst, int filterType, int kernel, int strength)
{
    KitImage* from = KitGetImage(src);
    KitImage* to = KitGetImage(dst);
    if (!from || !to || filterType != 1) return -1;
    if (from->width != to->width || from->height != to->height) return -1;
    // Its pixels are written band by band below. (When the source is the same image, it is read
    // from the whole texture too.)
    if (!MakeOwnWhole(*to)) return -1;
    const int width = from->width;
    const int radius = std::max(kernel / 2, 1);
    const double sigma = std::max(strength / 100.0, 0.1);
    const bool opaque = from->opaque;
    bool changed = false;
    auto read = [&](int y, int rows, uint8_t* rgba) {
        return KitReadImageRows(*from, SDL_Rect{0, y, width, rows}, rgba, width * 4);
    };
    auto write = [&](int y, int rows, const uint8_t* rgba) {
        // Before the first new row: what the frame drew of the target so far shows its old pixels.
        if (!changed) KitImageChanged(dst, *to);
        changed = true;
        const SDL_Rect area{0, y, width, rows};
        return SDL_UpdateTexture(to->texture, &area, rgba, width * 4) == 0;
    };
    if (!KitBlurBands(width, from->height, radius, sigma, read, write)) return -1;
    to->opaque = !to->drawable && opaque;   // blurring opaque pixels leaves them opaque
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
    if (target == kitGfx.backBuffer) KitFrameFlush();   // the frame drawn so far
    std::vector<uint8_t> rgba;
    if (!KitReadTexturePixels(target, SDL_Rect{x1, y1, x2 - x1, y2 - y1}, rgba)) return -1;
    if (kitGfx.state.target == kBackBuffer)
        for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;   // the screen is opaque
    // A plain file, written directly: saved pictures never go through the archive layer.
    return KitEncodePng(PathForLog(path).c_str(), rgba.data(), x2 - x1, y2 - y1) ? 0 : -1;
}
