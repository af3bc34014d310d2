// Kit graphics: the frame's recorded draw commands. Draws into the back buffer are recorded and
// run at present; when a frame records exactly the commands whose picture is already on screen
// (same images with the same content, same state, clip and text) and nothing else touched the
// back buffer, the frame is neither cleared, drawn nor presented: an idle screen costs nothing.
// A frame that changes a few commands of the picture on screen is redrawn only where those
// commands reach, into the back buffer that holds that picture. A frame that hides what was
// below it and changes much is run straight into a window of the drawing size, which saves a
// full-screen copy; the back buffer then catches up only when something reads it, when a frame
// draws onto it, or before an image of the picture on screen changes. Until then it holds the
// layers that such frames keep drawing the same below what changes (a pulse over a still
// stage): drawn there once, they are copied into the window by the frames that follow.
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

// The index of the last command from `from` on that covers the whole back buffer, or the
// list's size when none does.
size_t LastCover(const std::vector<KitDrawCommand>& commands, size_t from)
{
    for (size_t i = commands.size(); i-- > from;)
        if (CoversBackBuffer(commands[i])) return i;
    return commands.size();
}

// True when the image target is opaque after the command: a clear leaves a drawable image
// transparent; an opaque picture copied or drawn at full strength over the whole image makes it
// opaque; and an opaque image stays opaque under every draw that keeps the target's alpha
// (alpha blending, adding and subtracting do; only an unblended copy of an image's own alpha
// may lower it). A canvas that the game fills with an opaque picture then hides the frame below
// it when drawn over the whole screen, as a loaded picture does.
bool OpaqueAfter(const KitDrawCommand& c, bool opaqueBefore, int width, int height)
{
    if (c.kind == KitDrawKind::Clear) return false;
    const bool image = c.kind == KitDrawKind::ImageAt || c.kind == KitDrawKind::ImageStretched ||
                       c.kind == KitDrawKind::ImageRotated;
    const bool whole = c.kind != KitDrawKind::ImageRotated && c.clip == KitRect{0, 0, width, height} &&
                       c.x1 <= 0 && c.y1 <= 0 && c.x2 >= width && c.y2 >= height;
    const bool fullStrength = c.blendMode == 0 || (c.blendMode == 1 && c.blendParam == 255);
    if (image && whole && fullStrength && c.sourceOpaque) return true;
    const bool copiesAlpha = image && c.blendMode == 0 && c.trans == 0 && !c.sourceOpaque;
    return opaqueBefore && !copiesAlpha;
}

bool SelfContained(const std::vector<KitDrawCommand>& commands)
{
    return LastCover(commands, 0) < commands.size();
}

bool Uses(const std::vector<KitDrawCommand>& commands, size_t from, KitHandle handle)
{
    return std::any_of(commands.begin() + static_cast<std::ptrdiff_t>(std::min(from, commands.size())),
                       commands.end(), [&](const KitDrawCommand& c) { return c.handle == handle; });
}

// The window shows the drawing size pixel for pixel, and every command from `from` on can be
// drawn into it (the software renderer subtracts by reading its target's pixels back).
bool DrawableInWindow(const std::vector<KitDrawCommand>& commands, size_t from, int outputW, int outputH)
{
    if (outputW != kitGfx.screenWidth || outputH != kitGfx.screenHeight) return false;
    if (kitGfx.subtractSupported) return true;
    return std::none_of(commands.begin() + static_cast<std::ptrdiff_t>(from), commands.end(),
                        [](const KitDrawCommand& c) { return c.blendMode == 3 && c.kind != KitDrawKind::Clear; });
}

// ---- Kept layers ----------------------------------------------------------------------------

int64_t ScreenPixels() { return int64_t{kitGfx.screenWidth} * kitGfx.screenHeight; }

int64_t ReachPixels(const KitDrawCommand& c)
{
    const KitRect reach = KitCommandReach(c);
    return int64_t{reach.w} * reach.h;
}

// True when the back buffer holds the kept layers and commands[from...] draw them first.
bool LayersHold(const std::vector<KitDrawCommand>& commands, size_t from)
{
    const std::vector<KitDrawCommand>& kept = kitGfx.frame.layerCommands;
    return !kept.empty() && from <= commands.size() && commands.size() - from >= kept.size() &&
           std::equal(kept.begin(), kept.end(), commands.begin() + static_cast<std::ptrdiff_t>(from));
}

// Keeping the first count commands from `from` (the first covers the whole buffer) pays when
// what they draw over the first reaches half a screen or more: one copy of their picture then
// stands for more drawing than it costs.
bool WorthKeeping(const std::vector<KitDrawCommand>& commands, size_t from, size_t count)
{
    int64_t pixels = 0;
    for (size_t i = from + 1; i < from + count; i++) pixels += ReachPixels(commands[i]);
    return pixels * 2 >= ScreenPixels();
}

// Runs commands from `from` on into target (null: the window). Into the back buffer, the kept
// layers that they draw first are there already, and what is drawn over them replaces them;
// into the window, the back buffer's copy stands for them. Draw by draw before an image they
// show changes: run as one batch just before an image's update in place (a blur reads the
// image back, then writes it), the image's draw went missing from the batch on both renderers.
void RunCommands(const std::vector<KitDrawCommand>& commands, size_t from, SDL_Texture* target, bool drawByDraw)
{
    KitFrame& f = kitGfx.frame;
    if (LayersHold(commands, from)) {
        if (!target) {
            if (SDL_GetRenderTarget(kitGfx.renderer)) kitGfx.frameTargetChanges++;
            KitCopyBackBufferToWindow();
            f.pixelsSinceCompose += ScreenPixels();
        }
        from += f.layerCommands.size();
    }
    if (target == kitGfx.backBuffer && from < commands.size()) f.layerCommands.clear();
    for (size_t i = from; i < commands.size(); i++) {
        KitExecuteDraw(commands[i], target);
        f.pixelsSinceCompose += ReachPixels(commands[i]);
        if (drawByDraw) SDL_RenderFlush(kitGfx.renderer);
    }
}

// Decides, for a frame about to be drawn whole into the window from its command `cover` on,
// which of its first commands the back buffer keeps: the `steady` ones, which it shared with
// the frame before and that one with its own predecessor, so a picture is kept only once three
// frames in a row have drawn it. The back buffer lacks the frame on screen then, and holds
// nothing that a frame drawn whole needs.
void PrepareLayers(const std::vector<KitDrawCommand>& commands, size_t cover, size_t steady)
{
    KitFrame& f = kitGfx.frame;
    if (!KitAutomationKeepsLayers()) {
        f.layerCommands.clear();
        return;
    }
    const bool held = LayersHold(commands, cover);
    if (held && f.layerCommands.size() >= steady) return;
    if (steady < 2 || !WorthKeeping(commands, cover, steady)) {
        if (!held) f.layerCommands.clear();
        return;
    }
    // Layers kept already are not drawn again; more of them are drawn over them.
    const auto first = commands.begin() + static_cast<std::ptrdiff_t>(cover);
    const std::vector<KitDrawCommand> layers(first, first + static_cast<std::ptrdiff_t>(steady));
    RunCommands(layers, 0, kitGfx.backBuffer, false);
    f.layerCommands = layers;
}

void RunIntoWindow(const std::vector<KitDrawCommand>& commands, size_t from)
{
    RunCommands(commands, from, nullptr, false);
}

void RunIntoBackBuffer(const std::vector<KitDrawCommand>& commands, size_t from, bool drawByDraw)
{
    RunCommands(commands, from, kitGfx.backBuffer, drawByDraw);
}

// True when drawing the command under a narrower clip changes exactly its pixels inside that
// clip. A pie gauge cuts its triangles to the clip and a turned image is cut by the renderer
// into other triangles; the software renderer rounds a clipped stretch afresh.
bool ClipOnlyMasks(const KitDrawCommand& c)
{
    switch (c.kind) {
    case KitDrawKind::PieGauge:
    case KitDrawKind::ImageRotated: return false;
    case KitDrawKind::ImageStretched: return !kitGfx.softwareRenderer;
    default: return true;
    }
}

// The changed areas of a frame: a few rectangles apart from each other, so that changes far
// apart (a button lit, the pointer moved) are not drawn again with all that lies between them.
class ChangedAreas {
public:
    static constexpr size_t kMost = 4;

    void Add(KitRect area)
    {
        if (area.Empty()) return;
        // Merged with every rectangle it meets, which may then meet others.
        for (size_t i = 0; i < areas_.size();) {
            if (KitIntersect(Grown(areas_[i]), area).Empty()) {
                i++;
                continue;
            }
            area = KitUnion(area, areas_[i]);
            areas_.erase(areas_.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
        }
        areas_.push_back(area);
        if (areas_.size() > kMost) {
            KitRect all;
            for (const KitRect& a : areas_) all = KitUnion(all, a);
            areas_.assign(1, all);
        }
    }

    const std::vector<KitRect>& Areas() const { return areas_; }

private:
    // Rectangles closer than this are drawn again as one.
    static KitRect Grown(const KitRect& a) { return KitRect{a.x - 16, a.y - 16, a.w + 32, a.h + 32}; }

    std::vector<KitRect> areas_;
};

// The parts of rectangle a outside rectangle b: up to four strips around their overlap.
std::vector<KitRect> Outside(const KitRect& a, const KitRect& b)
{
    const KitRect in = KitIntersect(a, b);
    if (in.Empty()) return {a};
    const KitRect parts[] = {
        {a.x, a.y, a.w, in.y - a.y},                                  // above
        {a.x, in.y + in.h, a.w, a.y + a.h - (in.y + in.h)},           // below
        {a.x, in.y, in.x - a.x, in.h},                                // left
        {in.x + in.w, in.y, a.x + a.w - (in.x + in.w), in.h},         // right
    };
    std::vector<KitRect> outside;
    for (const KitRect& part : parts)
        if (!part.Empty()) outside.push_back(part);
    return outside;
}

// True when the two commands differ in their clip alone, and the clip only masks the draw:
// their pictures then differ only where one clip lets through what the other does not (a
// wipe that widens its clip changes the new strip, not the whole picture again).
bool OnlyClipDiffers(const KitDrawCommand& a, const KitDrawCommand& b)
{
    if (!ClipOnlyMasks(a)) return false;
    KitDrawCommand sameClip = b;
    sameClip.clip = a.clip;
    return sameClip == a;
}

// How many commands two lists have in common at their beginnings, each from `from` on.
size_t CommonHead(const std::vector<KitDrawCommand>& now, size_t nowFrom, const std::vector<KitDrawCommand>& before,
                  size_t beforeFrom)
{
    const size_t nowCount = now.size() - nowFrom, beforeCount = before.size() - beforeFrom;
    size_t head = 0;
    while (head < nowCount && head < beforeCount && now[nowFrom + head] == before[beforeFrom + head]) head++;
    return head;
}

// Where the pictures of two lists of commands can differ, each list from a command that covers
// the whole back buffer, given the number of commands they begin with in common. Between their
// common beginning and their common end, lists of one length differ where their commands at the
// same place differ: there both commands' reach (any other pixel sees the same commands); lists
// of two lengths differ wherever any of those commands reaches.
ChangedAreas ChangedBetween(const std::vector<KitDrawCommand>& now, size_t nowFrom,
                            const std::vector<KitDrawCommand>& before, size_t beforeFrom, size_t head)
{
    const size_t nowCount = now.size() - nowFrom, beforeCount = before.size() - beforeFrom;
    size_t tail = 0;
    while (tail < nowCount - head && tail < beforeCount - head &&
           now[now.size() - 1 - tail] == before[before.size() - 1 - tail])
        tail++;
    ChangedAreas changed;
    if (nowCount == beforeCount) {
        for (size_t i = head; i < nowCount - tail; i++) {
            const KitDrawCommand &a = now[nowFrom + i], &b = before[beforeFrom + i];
            if (a == b) continue;
            if (OnlyClipDiffers(a, b)) {
                const KitRect reachA = KitCommandReach(a), reachB = KitCommandReach(b);
                for (const KitRect& part : Outside(reachA, reachB)) changed.Add(part);
                for (const KitRect& part : Outside(reachB, reachA)) changed.Add(part);
                continue;
            }
            changed.Add(KitCommandReach(a));
            changed.Add(KitCommandReach(b));
        }
        return changed;
    }
    for (size_t i = nowFrom + head; i < now.size() - tail; i++) changed.Add(KitCommandReach(now[i]));
    for (size_t i = beforeFrom + head; i < before.size() - tail; i++) changed.Add(KitCommandReach(before[i]));
    return changed;
}

// The area grown until it holds the whole reach of every command whose pixels depend on its
// clip and that reaches into it: such a command is drawn again whole or not at all.
KitRect GrownForClipBoundDraws(const std::vector<KitDrawCommand>& commands, size_t from, KitRect area)
{
    for (bool grown = true; grown;) {
        grown = false;
        for (size_t i = from; i < commands.size(); i++) {
            const KitRect reach = KitCommandReach(commands[i]);
            if (ClipOnlyMasks(commands[i]) || KitIntersect(reach, area).Empty()) continue;
            const KitRect both = KitUnion(area, reach);
            grown = grown || !(both == area);
            area = both;
        }
    }
    return area;
}

// Redraws the back buffer within the area: every command that reaches into it, clipped to it.
// The first command covers the whole buffer, so an area drawn twice over comes out the same.
void RunIntoBackBufferWithin(const std::vector<KitDrawCommand>& commands, size_t from, const KitRect& area)
{
    kitGfx.frame.layerCommands.clear();
    for (size_t i = from; i < commands.size(); i++) {
        if (KitIntersect(KitCommandReach(commands[i]), area).Empty()) continue;
        KitDrawCommand within = commands[i];
        within.clip = KitIntersect(commands[i].clip, area);
        KitExecuteDraw(within, kitGfx.backBuffer);
        kitGfx.frame.pixelsSinceCompose += ReachPixels(within);
    }
}

// Runs the picture on screen into the back buffer when only the window has it. Its images are
// still as it shows them: the back buffer catches up before any of them changes.
void CatchUpBackBuffer(bool drawByDraw)
{
    KitFrame& f = kitGfx.frame;
    if (!f.backBufferBehind) return;
    f.backBufferBehind = false;
    RunIntoBackBuffer(f.shown, f.shownCover, drawByDraw);
}

// Runs what is left of the frame being recorded into the back buffer.
void FlushFrame(bool drawByDraw)
{
    KitFrame& f = kitGfx.frame;
    if (!kitGfx.started) return;
    // What comes before the last command that covers the whole buffer is hidden by it; without
    // one, the frame draws onto the picture on screen, which the back buffer must hold first.
    const size_t cover = LastCover(f.pending, f.executed);
    if (cover < f.pending.size()) {
        f.executed = cover;
        f.backBufferBehind = false;
    } else {
        CatchUpBackBuffer(drawByDraw);
    }
    if (f.executed >= f.pending.size()) return;
    RunIntoBackBuffer(f.pending, f.executed, drawByDraw);
    f.executed = f.pending.size();
    f.backBufferShown = false;
}

}  // namespace

KitRect KitIntersect(const KitRect& a, const KitRect& b)
{
    const int x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    const int x2 = std::min(a.x + a.w, b.x + b.w), y2 = std::min(a.y + a.h, b.y + b.h);
    if (x2 <= x1 || y2 <= y1) return KitRect{};
    return KitRect{x1, y1, x2 - x1, y2 - y1};
}

KitRect KitUnion(const KitRect& a, const KitRect& b)
{
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    const int x1 = std::min(a.x, b.x), y1 = std::min(a.y, b.y);
    const int x2 = std::max(a.x + a.w, b.x + b.w), y2 = std::max(a.y + a.h, b.y + b.h);
    return KitRect{x1, y1, x2 - x1, y2 - y1};
}

KitRect KitCommandReach(const KitDrawCommand& c) { return KitIntersect(c.area, c.clip); }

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
    c.area = KitRect{0, 0, w, h};                  // the draw narrows it to what it can reach
    if (kind == KitDrawKind::Clear) return true;   // nothing else bears on a clear
    // Blended, added or subtracted at strength 0 (a pulse at its low point, a fade at its end),
    // a draw changes no pixel.
    if (s.blendMode != 0 && s.blendParam == 0) return false;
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
    image->opaque = OpaqueAfter(c, image->opaque, image->width, image->height);
}

void KitFrameFlush() { FlushFrame(false); }

void KitFrameBeforeHandleChange(KitHandle handle)
{
    KitFrame& f = kitGfx.frame;
    if (handle <= 0) return;
    if (Uses(f.pending, f.executed, handle)) {
        FlushFrame(true);
        return;
    }
    if (!f.backBufferBehind || !Uses(f.shown, f.shownCover, handle)) return;
    if (LastCover(f.pending, f.executed) < f.pending.size()) {
        // The frame being recorded hides the picture on screen: the back buffer never needs it.
        f.backBufferBehind = false;
        f.backBufferShown = false;
        return;
    }
    CatchUpBackBuffer(true);
}

void KitImageChanged(KitHandle handle, KitImage& image)
{
    KitFrameBeforeHandleChange(handle);
    image.version = KitNewVersion();
}

KitFrameShow KitFrameCompose()
{
    KitFrame& f = kitGfx.frame;
    int outputW = 0, outputH = 0;
    KitWindowOutputSize(&outputW, &outputH);
    const bool outputChanged = outputW != f.outputWidth || outputH != f.outputHeight ||
                               kitGfx.bilinear != f.outputBilinear;
    const bool samePicture =
        f.executed == 0 && f.backBufferShown && f.comparable &&
        (f.pending.empty() || (f.pending == f.shown && SelfContained(f.pending)));
    if (samePicture) {
        f.pending.clear();
        if (!f.presentNeeded && !outputChanged) return KitFrameShow::Nothing;
        // Shown again: the window's own pixels are undefined after a present.
        if (f.backBufferBehind && DrawableInWindow(f.shown, f.shownCover, outputW, outputH)) {
            RunIntoWindow(f.shown, f.shownCover);
            return KitFrameShow::Window;
        }
        CatchUpBackBuffer(false);
        return KitFrameShow::BackBuffer;
    }
    const size_t cover = LastCover(f.pending, f.executed);
    const size_t shownCover = LastCover(f.shown, 0);
    KitFrameShow show = KitFrameShow::BackBuffer;
    const bool wholeFrame = f.executed == 0 && f.comparable && cover < f.pending.size();
    const int64_t screen = ScreenPixels();
    const size_t head = wholeFrame && shownCover < f.shown.size() ? CommonHead(f.pending, cover, f.shown, shownCover) : 0;
    // The areas to draw again: what the changed commands reach, grown for draws that cannot be
    // drawn in part; the whole screen when the picture on screen cannot be compared.
    std::vector<KitRect> areas{KitRect{0, 0, kitGfx.screenWidth, kitGfx.screenHeight}};
    int64_t pixels = screen;
    if (wholeFrame && f.backBufferShown && shownCover < f.shown.size()) {
        areas = ChangedBetween(f.pending, cover, f.shown, shownCover, head).Areas();
        pixels = 0;
        for (KitRect& area : areas) {
            area = GrownForClipBoundDraws(f.pending, cover, area);
            pixels += int64_t{area.w} * area.h;
        }
    }
    if (pixels * 2 <= screen) {
        // A small change: the back buffer holds the picture on screen (once it has caught up)
        // and only the changed areas are drawn again.
        CatchUpBackBuffer(false);
        for (const KitRect& area : areas) RunIntoBackBufferWithin(f.pending, cover, area);
        f.redrawnPixels = pixels;
        f.backBufferShown = false;
    } else if (wholeFrame && DrawableInWindow(f.pending, cover, outputW, outputH)) {
        PrepareLayers(f.pending, cover, std::min(head, f.lastHead));
        RunIntoWindow(f.pending, cover);
        f.backBufferBehind = true;
        f.shownCover = cover;
        f.redrawnPixels = screen;
        show = KitFrameShow::Window;
    } else {
        KitFrameFlush();
        f.redrawnPixels = screen;
    }
    f.lastHead = head;
    f.drawnPixels = f.pixelsSinceCompose;
    f.pixelsSinceCompose = 0;
    if (f.comparable) f.shown.swap(f.pending);
    else f.shown.clear();
    f.pending.clear();
    f.executed = 0;
    f.comparable = true;
    f.drawnFrames++;
    return show;
}

void KitFramePresented()
{
    KitFrame& f = kitGfx.frame;
    f.backBufferShown = true;
    f.presentNeeded = false;
    KitWindowOutputSize(&f.outputWidth, &f.outputHeight);
    f.outputBilinear = kitGfx.bilinear;
    f.shownFrames++;
}

void KitFrameReset()
{
    kitGfx.frame = KitFrame{};
    // The first frame's pace counts from here: the set-up since is part of its wait.
    kitGfx.frame.presentStartedAt = SDL_GetTicks64();
}

void KitFrameNeedsPresent() { kitGfx.frame.presentNeeded = true; }

void KitFrameDropUnseen()
{
    KitFrame& f = kitGfx.frame;
    const size_t cover = LastCover(f.pending, f.executed);
    if (f.executed == 0 && f.comparable && cover < f.pending.size()) {
        // The frame hides everything before it: kept as the picture that the back buffer lacks,
        // as if drawn straight into the window, so that a frame drawing onto it, or a change
        // of an image it shows, runs it into the back buffer first.
        f.shown.swap(f.pending);
        f.shownCover = cover;
        f.backBufferBehind = true;
    } else {
        // Drawn onto what came before, or partly run already: finished in the back buffer.
        KitFrameFlush();
        f.shown.clear();
        f.backBufferBehind = false;
    }
    f.pending.clear();
    f.executed = 0;
    f.comparable = true;
    // Nothing of this is on screen: the next frame presented is drawn whole.
    f.backBufferShown = false;
    f.presentNeeded = true;
    f.lastHead = 0;
}

void KitFrameBackBufferReplaced()
{
    KitFrame& f = kitGfx.frame;
    f.pending.clear();
    f.executed = 0;
    f.shown.clear();
    f.backBufferShown = false;
    f.backBufferBehind = false;
    f.layerCommands.clear();
    f.lastHead = 0;
}

int KitAutomationDrawnFrames() { return kitGfx.frame.drawnFrames; }
int KitAutomationShownFrames() { return kitGfx.frame.shownFrames; }
int64_t KitAutomationRedrawnPixels() { return kitGfx.frame.redrawnPixels; }
int64_t KitAutomationDrawnPixels() { return kitGfx.frame.drawnPixels; }
