// Archive reading speed: XOR descrambling and LZ decoding next to memcpy of the same size, and
// stored-member reads next to raw pread + XOR of the same bytes. Prints the ratios at the end.
//   aims: XOR >= 0.8 x memcpy beyond the cache; LZ decoding >= 1.5 GB/s on text-like data;
//         member reads >= 0.9 x pread + XOR at 64 KiB.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "archive/arc_local.h"
#include "tools/archive_pack.h"

namespace {

// Each buffer of this size is larger than the caches, so the copy and XOR loops measure memory
// bandwidth rather than cache speed.
constexpr size_t kBig = size_t(64) << 20;     // well beyond the caches
constexpr size_t kMember = size_t(32) << 20;

// Builds exactly n bytes of word text from a linear congruential generator with a fixed seed, so
// every run gets the same data; (x >> 16) % 15 picks one of the fifteen words. The last word is
// cut short wherever the size reaches n.
std::vector<uint8_t> TextLike(size_t n)
{
    static const char* words[] = {"the ", "archive ", "member ", "stream ", "key ", "phase ", "block ",
                                  "decoder ", "window ", "message ", "\n", "zone ", "Marnevo ", "of ", "a "};
    std::vector<uint8_t> v;
    v.reserve(n);
    uint32_t x = 12345;
    while (v.size() < n) {
        x = x * 1103515245u + 12345u;
        for (const char* p = words[(x >> 16) % 15]; *p && v.size() < n; p++) v.push_back(static_cast<uint8_t>(*p));
    }
    return v;
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> a(kBig, 1), b(kBig, 2);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), kBig);
        benchmark::ClobberMemory();
    }
    // Counting the full buffer on each iteration keeps the XOR and memcpy rates in the same
    // bytes-per-second unit that the ratios at the end divide.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_XorKey(benchmark::State& state)
{
    std::vector<uint8_t> a(kBig, 1);
    ArchiveKey key;
    ArcMakeKey("bench", &key);
    for (auto _ : state) {
        ArcXorKey(a.data(), kBig, 5, key);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_XorKey)->Unit(benchmark::kMillisecond);

// text is declared before block, so it is filled before block is encoded from it; swapping the two
// fields would encode an empty vector.
struct LzData {
    std::vector<uint8_t> text = TextLike(size_t(16) << 20);
    std::vector<uint8_t> block = pack::LzEncode(text.data(), text.size());
};

// The function-local static builds the 16 MiB text and its encoding once, on first use, outside
// any timing loop. The LZ decode benchmark and its memcpy baseline then share the same bytes.
LzData& Lz()
{
    static LzData data;
    return data;
}

void BM_LzDecode(benchmark::State& state)
{
    LzData& d = Lz();
    std::vector<uint8_t> out(d.text.size());
    for (auto _ : state) {
        // A negative result from ArcDecode counts as a failure and marks the run as skipped, so a
        // broken decoder does not report a speed.
        if (ArcDecode(d.block.data(), d.block.size(), out.data(), out.size()) < 0) state.SkipWithError("decode failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.text.size()));
    // The ratio is decoded size over encoded size; for example, 16 MiB of text encoded into 4 MiB
    // gives 4.00.
    state.counters["ratio"] = static_cast<double>(d.text.size()) / static_cast<double>(d.block.size());
}
BENCHMARK(BM_LzDecode)->Unit(benchmark::kMillisecond);

void BM_MemcpyLzSize(benchmark::State& state)
{
    LzData& d = Lz();
    std::vector<uint8_t> out(d.text.size());
    for (auto _ : state) {
        memcpy(out.data(), d.text.data(), out.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.text.size()));
}
BENCHMARK(BM_MemcpyLzSize)->Unit(benchmark::kMillisecond);

// An archive on disk with one stored member of kMember bytes.
struct ArchiveFile {
    std::string folder, path;
    ArchiveState archive{};
    uint64_t memberOffset = 0;
    // Packs one member, big.bin, with the string key "bench" and records its data offset from the
    // layout so BM_PreadXor can read the same bytes. It then writes the image to a temporary
    // folder and opens it through the archive layer, aborting if that open fails.
    ArchiveFile()
    {
        char pattern[] = "/tmp/arc-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/bench.qdz7";
        pack::Options o;
        o.version = 6;
        o.keyMode = pack::KeyMode::String;
        o.key = "bench";
        pack::File f;
        f.path = "big.bin";
        f.data = TextLike(kMember);
        pack::Layout layout;
        std::vector<uint8_t> image = pack::Build({f}, o, &layout);
        memberOffset = layout.members[0].dataOffset;
        FILE* out = fopen(path.c_str(), "wb");
        fwrite(image.data(), 1, image.size(), out);
        fclose(out);
        // Copies each byte into a char16_t, which keeps the ASCII temporary path unchanged.
        std::u16string wide(path.begin(), path.end());
        if (ArcOpenArchiveFile(&archive, wide.c_str(), "bench") != 0) abort();
    }
    // The folder can only be removed after the file inside it is unlinked.
    ~ArchiveFile()
    {
        ArcCloseArchive(&archive);
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
};

// Built on first use and shared by both read benchmarks; the archive stays open until the program
// exits.
ArchiveFile& File()
{
    static ArchiveFile file;
    return file;
}

// An argument of 0 means one read of the whole member; Arg(65536), for example, splits each pass
// over 32 MiB into 512 reads.
size_t ChunkOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? kMember : static_cast<size_t>(state.range(0));
}

void BM_MemberRead(benchmark::State& state)
{
    ArchiveFile& f = File();
    size_t chunk = ChunkOf(state);
    std::vector<uint8_t> buffer(chunk);
    MemberStream m;
    if (ArcMemberOpen(&m, &f.archive, "big.bin", 0) != 0) abort();
    for (auto _ : state) {
        // Seeking back to the start on each iteration makes every pass read the whole member,
        // until a read returns 0 or less.
        ArcMemberSeek(&m, 0, 0);
        while (ArcMemberRead(&m, buffer.data(), chunk) > 0) {}
        benchmark::ClobberMemory();
    }
    ArcMemberClose(&m);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMember));
}
BENCHMARK(BM_MemberRead)->Arg(4096)->Arg(65536)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PreadXor(benchmark::State& state)
{
    ArchiveFile& f = File();
    size_t chunk = ChunkOf(state);
    std::vector<uint8_t> buffer(chunk);
    int fd = open(f.path.c_str(), O_RDONLY);
    ArchiveKey key = f.archive.key;
    for (auto _ : state) {
        // The min() shortens only the final chunk; with 4096-byte chunks, one pass makes 8192
        // reads.
        for (size_t at = 0; at < kMember; at += chunk) {
            size_t n = std::min(chunk, kMember - at);
            if (pread(fd, buffer.data(), n, static_cast<off_t>(f.memberOffset + at)) != static_cast<ssize_t>(n)) abort();
            ArcXorKey(buffer.data(), n, kMember + at, key);
        }
        benchmark::ClobberMemory();
    }
    close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMember));
}
BENCHMARK(BM_PreadXor)->Arg(4096)->Arg(65536)->Arg(0)->Unit(benchmark::kMillisecond);

// Keeps each run's bytes per second to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;
    // Keeps the bytes_per_second counter under each run's full name, such as "BM_MemberRead/4096",
    // then passes the runs on to the console output. A later run with the same name replaces the
    // earlier one.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) rate[r.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints nothing when either run is absent, for example when filtered out on the command line,
    // or when the baseline rate is zero, which would otherwise divide by zero.
    auto ratio = [&](const char* what, const std::string& a, const std::string& b, const char* aim) {
        if (!reporter.rate.count(a) || !reporter.rate.count(b) || reporter.rate[b] == 0) return;
        printf("%-40s %6.2f   (%s)\n", what, reporter.rate[a] / reporter.rate[b], aim);
    };
    printf("\nratios\n");
    ratio("XOR / memcpy (64 MiB)", "BM_XorKey", "BM_Memcpy", "aim >= 0.8");
    ratio("LZ decode / memcpy (16 MiB text)", "BM_LzDecode", "BM_MemcpyLzSize", "");
    // The decode rate in bytes per second divided by 1e9 gives GB/s.
    if (reporter.rate.count("BM_LzDecode"))
        printf("%-40s %6.2f   (%s)\n", "LZ decode GB/s", reporter.rate["BM_LzDecode"] / 1e9, "aim >= 1.5");
    ratio("member read / pread + XOR, 4 KiB", "BM_MemberRead/4096", "BM_PreadXor/4096", "");
    ratio("member read / pread + XOR, 64 KiB", "BM_MemberRead/65536", "BM_PreadXor/65536", "aim >= 0.9");
    ratio("member read / pread + XOR, whole", "BM_MemberRead/0", "BM_PreadXor/0", "");
    benchmark::Shutdown();
    return 0;
}
