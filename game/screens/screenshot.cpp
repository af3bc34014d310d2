// Screenshots: the presented frame saved as "./saved_screen/SS_0<n>.png", n the lowest free
// number from 1 to 100.
#include <cstdio>

#include "game/screens/screens.h"
#include "game/settings/settings.h"
#include "kit/kit.h"
#include "platform/platform.h"

namespace {

constexpr int kMaxScreenshots = 100;

// The "0" belongs to the prefix whatever the number: SS_07.png, SS_010.png, SS_0100.png.
void ScreenshotPath(int number, char* path, size_t size)
{
    snprintf(path, size, "./saved_screen/SS_0%d.png", number);
}

// The lowest number whose name is free, 0 when all are taken. Any entry of the name counts,
// a folder or a dangling link too: writing there fails or follows the link, so a stuck name
// would be tried again and again. Names are compared as they are written (letter case
// included), as the folder tells them apart.
int LowestFreeNumber()
{
    char path[64];
    for (int n = 1; n <= kMaxScreenshots; ++n) {
        ScreenshotPath(n, path, sizeof path);
        if (!PathEntryExists(path)) return n;
    }
    return 0;
}

}  // namespace

void TakeScreenshot()
{
    CreateDirectoryPlain("./saved_screen");
    if (!fullScreen) TRACE("SSを撮る準備するよ\n");
    int number = LowestFreeNumber();
    if (number == 0) {
        TRACE("少しスクショを整理する必要があるのかもしれない\n");
        return;
    }
    char path[64];
    ScreenshotPath(number, path, sizeof path);
    int width = fullScreen ? 1920 : windowWidth;
    int height = fullScreen ? 1080 : windowHeight;
    if (SaveScreenAreaToPng(0, 0, width, height, path, -1) != 0) {
        TRACE("スクリーンショット %sを保存できなかったよ\n", path);
        return;
    }
    if (!fullScreen) TRACE("%d にスクリーンショット %sを保存したよ\n", number, path);
}
