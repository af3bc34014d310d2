// Archive access: what the game and the kit call.
#pragma once

// Archives on (non-zero) or off (0). Returns 0. Archives are on from program start.
int SetUseArchive(int use);
// The file extension of archives (code page 932), e.g. "qdz7". An empty one, or one of 64
// characters or more, brings back the default extension.
void SetArchiveExtension(const char* extension);
// The key string of archives (code page 932, at most 12 bytes are used), or nullptr for none.
void SetArchiveKeyString(const char* key);

// Start and end steps of the archive layer, run by the kit's file-layer start and end.
void ArcFileLayerStart();
void ArcFileLayerEnd();

// Whether the archive file (a code page 932 path) opens with the key set now: false when it
// cannot be read or its header does not read as an archive under that key.
bool ArchiveOpensWithCurrentKey(const char* path);
