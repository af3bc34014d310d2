// The two CG layers: a new CG fades in on one layer while the previous one fades out on the
// other, both over opaque black.
#include <cstring>

#include "game/settings/settings.h"
#include "game/stage/stage.h"
#include "kit/kit.h"

CgLayer cgLayers[2];
int32_t cgCurrent;
uint8_t cgShown;

void ClearCgLayer(int layer)
{
    if (layer < 0 || layer > 1) return;
    CgLayer& cg = cgLayers[layer];
    cg.alpha = 0;
    cg.state = 0;
    if (cg.image > 0) ReleaseHandle(cg.image);
    cg.image = 0;
    std::memset(cg.name, 0, sizeof cg.name);
}

void ShowCgImage(const char* name)
{
    cgCurrent = (cgCurrent + 1) % 2;
    CgLayer& current = cgLayers[cgCurrent];
    CgLayer& other = cgLayers[1 - cgCurrent];
    // The layer may still hold a CG that was fading out; it gives way to the new one.
    if (current.image > 0) ReleaseHandle(current.image);
    current.image = 0;
    current.alpha = 0;
    current.state = 1;
    // The other layer fades out whatever it was doing; one that has not become visible yet is
    // emptied at once, so that two CGs shown back to back end on the newer one.
    if (other.state != 0) {
        if (other.alpha == 0)
            ClearCgLayer(1 - cgCurrent);
        else
            other.state = 2;
    }
    current.image = LoadImageToGraph(name, 0);
    CopyTextBounded(current.name, sizeof current.name, name);
    if (current.image < 0) ClearCgLayer(cgCurrent);
}

static void StepLayer(CgLayer& cg, int layer)
{
    if (cg.state == 1) {
        if (cg.alpha < 255) cg.alpha += 5;
    } else if (cg.state == 2) {
        if (cg.alpha > 0) cg.alpha -= 5;
        if (cg.alpha <= 0) ClearCgLayer(layer);
    }
}

static void DrawLayer(const CgLayer& cg)
{
    if (cg.alpha == 0) return;
    SetBlendModeAndParam(1, cg.alpha);
    SetDrawTintRGB(cg.alpha, cg.alpha, cg.alpha);
    DrawGraphStretched(0, 0, windowWidth, windowHeight, cg.image, 1);
}

// One frame of both layers' fades; false (and nothing is shown any more) when neither holds a
// CG.
static bool StepCgLayers()
{
    if (cgLayers[0].state == 0 && cgLayers[1].state == 0) {
        cgShown = 0;
        return false;
    }
    StepLayer(cgLayers[cgCurrent], cgCurrent);
    StepLayer(cgLayers[1 - cgCurrent], 1 - cgCurrent);
    return true;
}

void DrawCgLayers()
{
    if (!StepCgLayers()) return;
    SetBlendModeAndParam(0, 0);
    DrawRectangle(0, 0, windowWidth, windowHeight, MakeColorValue(0, 0, 0), 1);
    // The tint and blend mode stay as the last layer set them: what is drawn after the CG in
    // the same frame fades with it.
    DrawLayer(cgLayers[cgCurrent]);
    DrawLayer(cgLayers[1 - cgCurrent]);
}

bool CgLayersAtRest()
{
    for (const CgLayer& cg : cgLayers)
        if ((cg.state == 1 && cg.alpha < 255) || cg.state == 2) return false;
    return true;
}

void SettleCgLayers()
{
    // A fade takes 51 frames.
    for (int frame = 0; frame < 1000 && cgShown; frame++) {
        if (CgLayersAtRest() && (cgLayers[0].state != 0 || cgLayers[1].state != 0)) return;
        StepCgLayers();
    }
}
