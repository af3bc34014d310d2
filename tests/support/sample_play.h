// Short plays of the sample game headless, for tests that need to see it play: the game in the
// working folder, under the test automation.
#pragma once

#include <string>

// Whether the stage has settled: no slot fading in, leaving, moving, blurring in or fading a
// face out, and no CG layer in a cross-fade.
bool StageSettled();

struct RooftopPlay {
    bool backgroundShown = false;    // the rooftop's warm colours in the read-back frame
    std::string backgroundPixel;     // "r, g, b" of the pixel looked at
    bool saved = false;              // slot 1 was clicked on the save screen
};

// In a 960 x 540 window with messages shown whole (the settings row is changed so): Start on
// the title, on to the story's second message (over the rooftop, ./back/rooftop.jpg),
// a look at the frame once the stage has settled, then with `save` the message window's Save
// button and slot 1; then the window is closed.
RooftopPlay PlaySampleToTheRooftop(bool save);
