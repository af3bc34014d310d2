// Screen effects and the attack cut-in: what the rest of the game uses of them.
#pragma once

#include <cstdint>

extern int32_t effectId;     // 0 none, 1 past, 2 HUD start-up, 4 time passed, 5 blood, 6 run,
                             // 7 shooting, 8 blue
extern uint8_t pastOn;       // the past tint stays on next to another effect
extern uint8_t blueOn;       // the blue tint likewise
extern int32_t attackState;  // 1 off; 2-5 the cut-in's cover slides off

// Starts or ends (state 1) the attack cut-in.
void StartAttackCutIn(const char* image, int state, int speed);
