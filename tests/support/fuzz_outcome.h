// What a fuzz target's input left behind, for the tests that check that an input plays the same
// whatever ran before it: the game's state as text, its trace lines, the last frame's draws and
// its pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FuzzOutcome {
    std::string state;
    std::vector<std::string> traces;
    std::vector<std::string> draws;
    std::vector<uint8_t> pixels;
};

// The game's state (without handle numbers, which are new for every load) as text.
std::string FuzzGameStateText();
// What the input that ran last left.
FuzzOutcome CaptureFuzzOutcome();
