// Kit graphics: the frame's recorded draw commands. Draws into the back buffer are recorded and
// run at present; when a frame records exactly the commands whose picture is already on screen
// (same images with the same content, same state, clip and text) and nothing else touched the
// back buffer, the frame is neither cleared, drawn nor presented: an idle screen costs nothing.
#include <algorithm>

#include "kit/kit.h"
#include "kit/kit_gfx_local.h"

namespace {

// A frame with more draws than this without a present (a loop that never presents) is run as
// it goes instead of being kept for comparison.
constexpr size_t kMaxRecorded = 8192;

// True when the command's result does not depend on what the back buffer held before: a clear,
// or an opaque image drawn without blending over the whole buffer.
bool CoversBackBuffer(const KitDrawCommand& c)
{
    if (c.target != kBackBuffer) return false;
    if (c.kind == KitDrawKind::Clear) return true;
    if (c.kind != KitDrawKind::ImageAt && c.kind != KitDrawKind::ImageStretched) return false;
    const int w = kitGfx.screenWidth, h = kitGfx.screenHeight;
    if (c.clip.x != 0 || c.clip.y != 0 || c.clip.w != w || c.clip.h != h) return false;
    if (c.x1 > 0 || c.y1 > 0 || c.x2 < w || c.y2 < h) return false;
    const bool copies = c.blendMode == 0 && c.trans == 0;   // SDL's "none": the source as it is
    const bool opaqueOver = (c.blendMode == 0 || (c.blendMode == 1 && c.blendParam == 255)) && c.sourceOpaque;
    return copies || opaqueOver;
}

bool SelfContained(const std::vector<KitDrawCommand>& commands)
{
    return std::any_of(commands.begin(), commands.end(), CoversBackBuffer);
}

}  // namespace

uint64_t KitNewVersion() { return kitGfx.nextVersion++; }

bool KitBeginCommand(KitDrawKind kind, KitHandle handle, KitDrawCommand& c)
{
    if (!kitGfx.started) return false;
    const KitDrawState& s = kitGfx.state;
    int w = 0, h = 0;
    if (!KitTargetTexture(s.target, &w, &h)) return false;
    int x1 = std::max(s.clipX1, 0), y1 = std::max(s.clipY1, 0);
    int x2 = std::min(s.clipX2, w), y2 = std::min(s.clipY2, h);
    if (kind == KitDrawKind::Clear) {
        // A clear ignores the clip.
        x1 = y1 = 0;
        x2 = w;
        y2 = h;
    }
    // An empty clip draws nothing (SDL would read a zero-sized clip as "no clip").
    if (x2 <= x1 || y2 <= y1) return false;
    c.kind = kind;
    c.target = s.target;
    c.handle = handle;
    c.clip = KitRect{x1, y1, x2 - x1, y2 - y1};
    if (kind == KitDrawKind::Clear) return true;   // nothing else bears on a clear
    c.blendMode = s.blendMode;
    c.blendParam = s.blendParam;
    c.tintR = s.tintR;
    c.tintG = s.tintG;
    c.tintB = s.tintB;
    c.bilinear = kitGfx.bilinear;
    return true;
}

void KitSubmitDraw(KitDrawCommand&& c)
{
    KitFrame& f = kitGfx.frame;
    if (c.target == kBackBuffer) {
        if (f.pending.size() >= kMaxRecorded) {
            KitFrameFlush();
            f.pending.clear();
            f.executed = 0;
            f.comparable = false;
        }
        f.pending.push_back(std::move(c));
        return;
    }
    KitImage* image = KitGetImage(c.target);
    if (!image) return;
    KitImageChanged(c.target, *image);
    KitExecuteDraw(c, image->texture);
}

void KitFrameFlush()
{
    KitFrame& f = kitGfx.frame;
    if (!kitGfx.started || f.executed >= f.pending.size()) return;
    // What comes before the last command that covers the whole buffer is hidden by it.
    for (size_t i = f.pending.size(); i-- > f.executed;) {
        if (CoversBackBuffer(f.pending[i])) {
            f.executed = i;
            break;
        }
    }
    for (; f.executed < f.pending.size(); f.executed++) KitExecuteDraw(f.pending[f.executed], kitGfx.backBuffer);
    f.backBufferShown = false;
}

void KitFrameBeforeHandleChange(KitHandle handle)
{
    KitFrame& f = kitGfx.frame;
    if (handle <= 0) return;
    for (size_t i = f.executed; i < f.pending.size(); i++) {
        if (f.pending[i].handle == handle) {
            KitFrameFlush();
            return;
        }
    }
}

void KitImageChanged(KitHandle handle, KitImage& image)
{
    KitFrameBeforeHandleChange(handle);
    image.version = KitNewVersion();
}

bool KitFrameCompose()
{
    KitFrame& f = kitGfx.frame;
    int outputW = 0, outputH = 0;
    SDL_GetRendererOutputSize(kitGfx.renderer, &outputW, &outputH);
    const bool outputChanged = outputW != f.outputWidth || outputH != f.outputHeight ||
                               kitGfx.bilinear != f.outputBilinear;
    const bool samePicture =
        f.executed == 0 && f.backBufferShown && f.comparable &&
        (f.pending.empty() || (f.pending == f.shown && SelfContained(f.pending)));
    if (samePicture) {
        f.pending.clear();
        return f.presentNeeded || outputChanged;
    }
    KitFrameFlush();
    if (f.comparable) f.shown.swap(f.pending);
    else f.shown.clear();
    f.pending.clear();
    f.executed = 0;
    f.comparable = true;
    f.drawnFrames++;
    return true;
}

void KitFramePresented()
{
    KitFrame& f = kitGfx.frame;
    f.backBufferShown = true;
    f.presentNeeded = false;
    SDL_GetRendererOutputSize(kitGfx.renderer, &f.outputWidth, &f.outputHeight);
    f.outputBilinear = kitGfx.bilinear;
    f.shownFrames++;
}

void KitFrameReset()
{
    kitGfx.frame = KitFrame{};
}

void KitFrameNeedsPresent() { kitGfx.frame.presentNeeded = true; }

void KitFrameBackBufferReplaced()
{
    KitFrame& f = kitGfx.frame;
    f.pending.clear();
    f.executed = 0;
    f.shown.clear();
    f.backBufferShown = false;
}

int KitAutomationDrawnFrames() { return kitGfx.frame.drawnFrames; }
int KitAutomationShownFrames() { return kitGfx.frame.shownFrames; }
