// Archive access: what the game and the kit call.
#pragma once

// Archives on (non-zero) or off (0). Returns 0.
int SetUseArchive(int use);
// The file extension of archives (code page 932), e.g. "qdz7".
void SetArchiveExtension(const char* extension);
// The key string of archives (code page 932), or nullptr for none.
void SetArchiveKeyString(const char* key);

// Start and end steps of the file layer, run by the kit's start and end.
void ArcFileLayerStart();
void ArcFileLayerEnd();
