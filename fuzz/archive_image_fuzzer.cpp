// Fuzzes the archive reader with whole archive images: every memory open mode, then listing,
// lookups and reading every member found. Damaged images must fail or read in bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/arc_local.h"

namespace {

// Opens the member at path, reads it to its end in 4096-byte chunks, then seeks with a negative
// offset and reads 3 more bytes before closing; a member that does not open is skipped.
void ReadMember(ArchiveState* archive, const std::string& path)
{
    MemberStream m;
    if (ArcMemberOpen(&m, archive, path.c_str(), 0) != 0) return;
    uint8_t buffer[4096];
    while (ArcMemberRead(&m, buffer, sizeof buffer) > 0) {}
    ArcMemberSeek(&m, -5, 2);
    ArcMemberRead(&m, buffer, 3);
    ArcMemberClose(&m);
}

void Walk(ArchiveState* archive, const std::string& prefix, int depth)
{
    // Depths 0 through 6 are walked, so at most seven nested directory levels are visited.
    if (depth > 6) return;
    std::string pattern = prefix + "*";
    FileFindRecord record;
    ArchiveSearch* search = ArcFindFirstInArchive(archive, pattern.c_str(), &record);
    if (!search) return;
    int count = 0;
    do {
        char name[1100] = {};
        // At most 260 characters are copied (the 1000 bound never binds), each masked to 7 bits;
        // the zeroed buffer keeps the name terminated.
        for (int i = 0; i < 260 && record.name[i] && i < 1000; i++) name[i] = static_cast<char>(record.name[i] & 0x7F);
        std::string full = prefix + name;
        // Skipping these keeps the walk from re-entering the same or the parent directory.
        if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) {
            if (record.directory) Walk(archive, full + "/", depth + 1);
            else ReadMember(archive, full);
        }
        // Ends after 201 records or once the next lookup returns nonzero.
        if (++count > 200 || ArcFindNextInArchive(search, &record) != 0) break;
        search->next++;
    } while (true);
    ArcFreeSearch(search);
    // Changes to the walked prefix (or "." at the top), then its parent, then the root.
    ArcChangeDirectory(archive, prefix.empty() ? "." : prefix.c_str(), nullptr);
    ArcChangeDirectory(archive, "..", nullptr);
    ArcChangeDirectory(archive, "/", nullptr);
}

void Exercise(ArchiveState* archive)
{
    Walk(archive, "", 0);
    ReadMember(archive, "a.txt");
    ReadMember(archive, "SUB/b.bin");
    uint64_t offset, size;
    // The offset and size found are not used.
    ArcGetMemberLocation(archive, archive->codePage, "a.txt", &offset, &size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // Copied, kept scrambled, and descrambled in place (which must give the bytes back).
    for (int mode = 0; mode < 3; mode++) {
        // Each mode gets a fresh copy of the input, because mode 2 changes the buffer in place.
        std::vector<uint8_t> image(data, data + size);
        ArchiveState archive{};
        int copy = mode == 0, keep = mode == 1;
        if (ArcOpenArchiveFromMemory(&archive, image.data(), image.size(), copy, keep, nullptr, nullptr) != 0) {
            // Even a failed open must leave the caller's buffer equal to the input.
            if (memcmp(image.data(), data, size) != 0) __builtin_trap();
            return 0;
        }
        Exercise(&archive);
        ArcCloseArchive(&archive);
        if (memcmp(image.data(), data, size) != 0) __builtin_trap();
    }
    return 0;
}
