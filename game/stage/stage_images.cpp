// The image table and the stage slots: registering, placing, unregistering and clearing.
#include <cstring>
#include <iterator>

#include "game/stage/stage.h"
#include "game/stage/stage_local.h"
#include "kit/kit.h"
#include "platform/platform.h"

// Image id n is kept at index n-1, and an id of 0 marks an empty entry. RegisterLoadedImage always
// writes at that index, while FindRegisteredGraphic tries that index first and then scans the
// whole table.
RegisteredImage registeredImages[kRegisteredImageCount];
// Slot n is kept at index n-1, and a slotNumber of 0 marks an empty slot. ReleaseGraphicIfUnused
// treats every slot with a nonzero slotNumber as still holding its graphic.
StageSlot stageSlots[kStageSlotCount];
// The position that PlaceImageInSlot was given, kept apart from the slot's own x and y.
int32_t slotBaseX[kStageSlotCount];
int32_t slotBaseY[kStageSlotCount];
uint8_t allExitPending;
int32_t characterCount;

// A value of 0 means not loaded yet, -1 means the load failed, and a value above 0 is the loaded
// graphic (see EffectImage).
KitHandle pastImage;
KitHandle runFrameImages[2];
KitHandle bloodImage;
KitHandle blueImage;

bool IsStageIndexValid(int n)
{
    return n >= 1 && n <= kStageSlotCount;
}

// A graphic is kept while a registered entry or an occupied slot still refers to it; once
// neither does it is released, so replacing and dropping images never leaks.
void ReleaseGraphicIfUnused(KitHandle graphic)
{
    // Zero and negative handles are invalid under the kit's conventions, and that includes the -1
    // of a failed load, so there is nothing to release.
    if (graphic <= 0) return;
    for (const RegisteredImage& entry : registeredImages)
        if (entry.id != 0 && entry.graphic == graphic) return;
    for (const StageSlot& slot : stageSlots)
        if (slot.slotNumber != 0 && slot.graphic == graphic) return;
    // The same graphic may sit in one registered entry and in several slots at once, so only the
    // last reference to go releases it.
    ReleaseHandle(graphic);
}

void EmptyRegisteredEntry(RegisteredImage& entry)
{
    entry.id = 0;
    entry.graphic = 0;
    std::memset(entry.path, 0, sizeof entry.path);
}

void EmptyStageSlot(StageSlot& slot)
{
    // The handle is saved and the slot is reset first; otherwise ReleaseGraphicIfUnused would
    // still find this slot using the graphic and keep it.
    KitHandle graphic = slot.graphic;
    slot = StageSlot{};
    ReleaseGraphicIfUnused(graphic);
}

void ClearImageTable()
{
    // All entries are emptied before any release check, so each check sees the whole table empty.
    // Slots are not touched, so a graphic still shown in a slot survives the clearing.
    KitHandle graphics[kRegisteredImageCount];
    for (int i = 0; i < kRegisteredImageCount; i++) {
        graphics[i] = registeredImages[i].graphic;
        EmptyRegisteredEntry(registeredImages[i]);
    }
    for (KitHandle graphic : graphics) ReleaseGraphicIfUnused(graphic);
}

void ClearStageSlots()
{
    // Handles already released in this pass are recorded here, because several slots may show the
    // same graphic and it must be released only once. The array holds one handle per slot, so it
    // cannot overflow.
    KitHandle released[kStageSlotCount];
    int releasedCount = 0;
    for (StageSlot& slot : stageSlots) {
        if (slot.graphic > 0) {
            bool already = false;
            for (int i = 0; i < releasedCount; i++)
                if (released[i] == slot.graphic) already = true;
            if (!already) {
                ReleaseHandle(slot.graphic);
                released[releasedCount++] = slot.graphic;
            }
        }
        slot = StageSlot{};
    }
}

int RegisterImage(int id, const char* path)
{
    // An id out of range is refused before anything is loaded.
    return RegisterLoadedImage(id, path, IsStageIndexValid(id) ? LoadImageToGraph(path, 0) : -1);
}

int RegisterLoadedImage(int id, const char* path, KitHandle graphic)
{
    if (!IsStageIndexValid(id)) {
        TRACE("ID %d は範囲外だから画像を登録できないよ\n", id);
        // The function owns the graphic it is given, so a refused graphic is released here.
        if (graphic > 0) ReleaseHandle(graphic);
        return -1;
    }
    RegisteredImage& entry = registeredImages[id - 1];
    // The old graphic is saved so that it can be released after the entry points at the new one.
    // For example, re-registering id 3 with another file drops the old graphic unless a slot still
    // shows it.
    KitHandle previous = entry.graphic;
    entry.graphic = graphic;
    CopyTextBounded(entry.path, sizeof entry.path, path);
    TRACE("id は%d、ファイル名は%sでいいかな？\n", id, entry.path);
    KitHandle loaded = entry.graphic;
    // Only -1 counts as a failed load. The entry is then emptied but keeps the path it was just
    // given.
    if (loaded == -1) {
        entry.id = 0;
        entry.graphic = 0;
    } else {
        entry.id = id;
    }
    // When the same handle is registered again the release check is skipped; after a failed load
    // the old graphic is still released if nothing else uses it.
    if (previous != loaded) ReleaseGraphicIfUnused(previous);
    if (loaded == -1) {
        TRACE("ごめんね、画像読み込みに失敗したみたいだ(id %d)\n", id);
        return -1;
    }
    TRACE("セットしたIDは %d だよ\n", id);
    return 0;
}

void UnregisterImage(int id)
{
    if (!IsStageIndexValid(id)) {
        TRACE("もしかすると控室からの完全退場に失敗したかもしれない\n");
        return;
    }
    // The search matches on entry.id across the whole table instead of indexing at id-1.
    for (RegisteredImage& entry : registeredImages) {
        if (entry.id != id) continue;
        TRACE("ID %d のキャラ %s は控え室からも退場したよ\n", id, entry.path);
        KitHandle graphic = entry.graphic;
        EmptyRegisteredEntry(entry);
        // A slot still fading out with this image keeps it until the slot is emptied.
        ReleaseGraphicIfUnused(graphic);
        return;
    }
    TRACE("もしかすると控室からの完全退場に失敗したかもしれない\n");
}

static KitHandle FindRegisteredGraphic(int imageId)
{
    if (!IsStageIndexValid(imageId)) return -1;
    // This is the fast path: id n normally sits at index n-1. The scan below is the fallback, and
    // -1 is returned when nothing matches.
    if (registeredImages[imageId - 1].id == imageId) return registeredImages[imageId - 1].graphic;
    for (const RegisteredImage& entry : registeredImages)
        if (entry.id == imageId) return entry.graphic;
    return -1;
}

int PlaceImageInSlot(int imageId, int slot, int x, int y, int mode)
{
    if (!IsStageIndexValid(slot)) {
        TRACE("スロット %d は範囲外だから画像を置けないよ\n", slot);
        return -1;
    }
    KitHandle graphic = FindRegisteredGraphic(imageId);
    // This also catches the -1 for an id that is not registered.
    if (graphic <= 0) {
        TRACE("ID: %d の画像は登録されていないみたいだ\n", imageId);
        return -1;
    }
    StageSlot& target = stageSlots[slot - 1];
    KitHandle previous = target.graphic;
    target.x = x;
    target.y = y;
    target.graphic = graphic;
    target.slotNumber = slot;
    // The size is zeroed first so that a failed size query leaves 0x0 instead of the previous
    // image's size.
    target.width = 0;
    target.height = 0;
    QueryGraphSize(graphic, &target.width, &target.height);
    // Each placement restarts at alpha 0. Modes 1 to 3 pick a fade, and any other mode leaves the
    // slot's earlier state as it was.
    target.alpha = 0;
    switch (mode) {
    case 1: target.state = SlotState::FadeIn; break;
    case 2: target.state = SlotState::FastFadeIn; break;
    case 3: target.state = SlotState::BlurIn; break;
    default: break;
    }
    target.imageId = imageId;
    slotBaseX[slot - 1] = x;
    slotBaseY[slot - 1] = y;
    // The slot's earlier graphic is released only if it differs from the new one and no entry or
    // other slot uses it.
    if (previous != graphic) ReleaseGraphicIfUnused(previous);
    TRACE("%d に登録した画像のVIDは%d, サイズは%d %dだよ\n", slot - 1, slot, target.width, target.height);
    return 0;
}

namespace {

// This array is parallel to kEffectImages: the path at index i loads into the handle at index i,
// so both must keep the same order.
const char* const kEffectPaths[] = {"./back/past.jpg", "./back/lines_center.png", "./back/lines_center2.png",
                                    "./back/blood.png", "./back/blue.png"};
KitHandle* const kEffectImages[] = {&pastImage, &runFrameImages[0], &runFrameImages[1], &bloodImage, &blueImage};

}  // namespace

void LoadEffectImages()
{
    // Setting each handle to 0 marks it not loaded, so EffectImage loads it on first use.
    ClearImageTable();
    // Each holds a full screen of pixels and many stories never show some of them, so each is
    // loaded when it is first drawn.
    for (KitHandle* image : kEffectImages) *image = 0;
}

void ReleaseEffectImage(KitHandle& image)
{
    if (image > 0) ReleaseHandle(image);
    // After a reset to 0, the next EffectImage call loads the file again.
    image = 0;
}

void ReleaseEffectImages()
{
    for (KitHandle* image : kEffectImages) ReleaseEffectImage(*image);
}

KitHandle EffectImage(KitHandle& image)
{
    // Any nonzero value is returned as it is, including -1, so a file that failed to load is not
    // tried again.
    if (image != 0) return image;
    for (size_t i = 0; i < std::size(kEffectImages); i++)
        if (kEffectImages[i] == &image) image = LoadImageToGraph(kEffectPaths[i], 0);
    // A failed load, or a handle that is not in the table, becomes -1 so that later calls do not
    // retry.
    if (image <= 0) image = -1;
    return image;
}
