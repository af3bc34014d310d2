// Save data: the save slots, the quick snapshot and its resume.
#pragma once

// The quick resume is replaying a script: sound commands stay silent.
extern unsigned char replaying;
