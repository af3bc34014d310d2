// Placeholders until the archive reader lands: the table keeps the plain set.
#include "archive/archive.h"

int SetUseArchive(int) { return 0; }            // pending: spine
void SetArchiveExtension(const char*) {}        // pending: spine
void SetArchiveKeyString(const char*) {}        // pending: spine
void ArcFileLayerStart() {}                     // pending: kit
void ArcFileLayerEnd() {}                       // pending: kit
