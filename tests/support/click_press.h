// Clicks for the input scripts of the test automation, as a player makes them: the button goes
// down in one poll and up in the next, since the game takes a press only after it has seen the
// buttons up. Header only, so that the benchmarks' game runner shares it too.
#pragma once

#include "kit/kit_automation.h"
#include "kit/kit_input.h"

class ClickPress {
public:
    // Starts the input of a poll with the buttons up. When the poll before pressed, this poll
    // releases and, with moveClock, the kit clock moves on past the 100 ms after which the play
    // screen takes the next click. Returns whether this poll releases.
    bool Begin(KitInjectedInput& in, bool moveClock = true)
    {
        in.mouseButtons = 0;
        releasing_ = pressed_;
        pressed_ = false;
        if (releasing_ && moveClock) KitAutomationAdvanceClock(120);
        return releasing_;
    }

    // Points at (x, y), window pixels, and presses the button there unless this poll releases.
    void Click(KitInjectedInput& in, int x, int y, int button = MOUSE_LEFT)
    {
        in.mouseX = x;
        in.mouseY = y;
        if (releasing_) return;
        in.mouseButtons = button;
        pressed_ = true;
    }

    // This poll pressed.
    bool Pressed() const { return pressed_; }

private:
    bool pressed_ = false;
    bool releasing_ = false;
};
