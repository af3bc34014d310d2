// The message area's own state and helpers; only game/message/ includes this.
#pragma once

#include "game/message/message.h"

// The backlog view's images, loaded with the message window.
extern KitHandle logBackImage, sliderOffImage, sliderOnImage, bottomOffImage, bottomOnImage,
    upperOffImage, upperOnImage;

// Releases the handle and sets it to -1.
void ReleaseImage(KitHandle& image);
// Loads path into image unless image already holds a live image. The window, backlog and
// choice images are the same files for the whole run: the title and a return to it reset the
// window's state without decoding them again.
void LoadImageOnce(KitHandle& image, const char* path);
// The same for several images, the ones still to load decoded side by side.
void LoadImagesOnce(KitHandle* images, const char* const* paths, int count);
// Text the window shows as read: skip-read-only is on and the current line is at or before
// the read line.
bool IsCurrentLineRead();
