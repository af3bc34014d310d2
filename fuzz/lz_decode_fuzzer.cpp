// Fuzzes the LZ decoder with raw blocks: it must refuse or decode within its buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/arc_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int64_t decoded = ArcDecode(data, size, nullptr, 0);
    if (decoded < 0 || decoded > (int64_t(1) << 24)) return 0;
    // An exactly sized buffer, as a member gets: any write past it is caught.
    std::vector<uint8_t> out(static_cast<size_t>(decoded));
    int64_t n = ArcDecode(data, size, out.data(), out.size());
    if (n != -1 && n != decoded) __builtin_trap();
    return 0;
}
