// The CG gallery (scene 7): a page of twelve thumbnails in four columns and three rows.
#include "game/core/core.h"
#include "game/screens/screens.h"
#include "game/screens/screens_local.h"
#include "game/settings/db.h"
#include "kit/kit.h"

namespace {

constexpr int kThumbnailCount = 12;
constexpr int kColumns = 4;
constexpr int kCellLeft = 98, kCellTop = 134;
constexpr int kCellWidth = 390, kCellHeight = 219;
constexpr int kCellPitchX = 428, kCellPitchY = 247;   // 38 apart across, 28 down

// Every thumbnail shows the locked picture, loaded once and shared by the twelve cells.
struct CgGalleryState {
    KitHandle locked = -1;
    KitHandle thumbnails[kThumbnailCount] = {};
};

// The unlock flags of the page's CGs are queried when the page opens; the page shows the
// locked picture whatever they hold.
void QueryCgPage()
{
    Database db(kDescriptionDb, true);
    if (!db.ok()) return;
    Statement st(db, "SELECT cg_id, flg1, flg2, flg3, flg4, flg5, flg6, flg7, flg8, flg9, flg10, name "
                     "FROM T_CG WHERE cg_id BETWEEN ? AND ? ORDER BY cg_id");
    if (!st.ok()) return;
    st.reset();
    st.bind(1, 1).bind(2, kThumbnailCount);
    st.step();
}

void DrawCgGallery(const CgGalleryState& state)
{
    for (int i = 0; i < kThumbnailCount; ++i) {
        int left = kCellLeft + kCellPitchX * (i % kColumns);
        int top = kCellTop + kCellPitchY * (i / kColumns);
        DrawGraphStretched(ScaleX(left), ScaleY(top), ScaleX(left + kCellWidth), ScaleY(top + kCellHeight),
                           state.thumbnails[i], 1);
    }
}

}  // namespace

int RunCgGallery()
{
    const int comeBackTo = returnScene;
    ExtraRoom room;
    OpenExtraRoom(room, "./05/CGBack.jpg");
    CgGalleryState state;
    QueryCgPage();
    state.locked = LoadImageToGraph("./05/CG_Gray.png", 0);
    for (KitHandle& thumbnail : state.thumbnails) thumbnail = state.locked;
    while (scene == SCENE_CG_GALLERY && BeginExtraRoomFrame(room)) {
        ExtraRoomInputLive(room);   // the gallery has no input; only the lock is released
        DrawCgGallery(state);
        EndExtraRoomFrame(room);
    }
    ReleaseHandle(state.locked);
    CloseExtraRoom(room);
    return comeBackTo;
}
