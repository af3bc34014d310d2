// Keys, the repeating XOR and the LZ decoder.
#include "tests/archive/arc_fixture.h"

#include <cstring>

namespace {

// Builds a key from text through ArcMakeKey and returns all kArcKeyBytes of it as a vector, so two
// keys can be compared with one EXPECT_EQ and a mismatch prints every byte.
std::vector<uint8_t> Key(const char* text)
{
    ArchiveKey k;
    ArcMakeKey(text, &k);
    return std::vector<uint8_t>(k.bytes, k.bytes + kArcKeyBytes);
}

// The expected bytes are compared as whole vectors, so a change in any one of the twelve places
// fails the test.
TEST(ArcKey, MadeKeysArePinned)
{
    // Archives written by the packer depend on these exact bytes.
    EXPECT_EQ(Key(nullptr), (std::vector<uint8_t>{0x99, 0xd9, 0x88, 0xad, 0xa0, 0xe2, 0x9c, 0x57, 0x46, 0x68, 0xae, 0xfd}));
    EXPECT_EQ(Key("abc"), (std::vector<uint8_t>{0xaf, 0x61, 0x01, 0xce, 0xb7, 0xd3, 0xf0, 0x79, 0xde, 0xe5, 0xdf, 0xee}));
    // The fallback key comes from its own routine: twelve equal bytes that must also differ from
    // the key made from no string, so the two cannot be mistaken for each other.
    ArchiveKey fallback;
    ArcFallbackKey(&fallback);
    EXPECT_EQ(std::vector<uint8_t>(fallback.bytes, fallback.bytes + 12), std::vector<uint8_t>(12, 0x3c));
    EXPECT_NE(std::vector<uint8_t>(fallback.bytes, fallback.bytes + 12), Key(nullptr));
}

TEST(ArcKey, StringLengthsFillTwelvePlaces)
{
    struct Case {
        const char* text;
        const char* sameAs;
    } cases[] = {
        {"x", "xxxxxxxxxxxx"},               // 1 byte fills every place
        {"abcde", "abcdeabcdeab"},           // 5 bytes: twice and the first two
        {"abcdefghijklm", "abcdefghijkl"},   // 13 bytes: cut to 12
        {"", nullptr},                       // empty: as no string
    };
    // Both sides go through Key, so each case checks that two inputs give one key, not any literal
    // bytes; for example "abcde" laid over places 0 to 11 reads abcdeabcdeab.
    for (const Case& c : cases) EXPECT_EQ(Key(c.text), Key(c.sameAs)) << c.text;
    // Only the twelfth byte differs here, so this fails if the last place were dropped or
    // overwritten.
    EXPECT_NE(Key("abcdefghijkl"), Key("abcdefghijkx"));   // 12 bytes are used whole
}

TEST(ArcKey, SetterCutsAtTwelveBytesAndNullSwitchesOff)
{
    // Thirteen chars: the at most twelve kept bytes plus the terminator.
    char buffer[13];
    ArcSetKeyString("abcdefghijklmnop");
    ASSERT_NE(ArcCopyKeyString(buffer), nullptr);
    EXPECT_STREQ(buffer, "abcdefghijkl");
    // A shorter string replaces the whole earlier one: the copy is "k", not "k" followed by the
    // rest of the old twelve bytes.
    ArcSetKeyString("k");
    EXPECT_STREQ(ArcCopyKeyString(buffer), "k");
    // The key string is process-wide state; setting it to null makes the copy return null instead
    // of an empty string.
    ArcSetKeyString(nullptr);
    EXPECT_EQ(ArcCopyKeyString(buffer), nullptr);
}

// The reference below XORs byte i with key place (phase + i) mod 12. Sizes 11 to 13 and 47 to 49
// straddle multiples of 12, and phases 0 to 23 cover every start place twice.
TEST(ArcKey, XorEqualsByteByByteAtEveryPhaseAndUndoesItself)
{
    ArchiveKey key;
    ArcMakeKey("phase", &key);
    std::vector<uint8_t> data = TestBytes(300, 3);
    for (size_t size : {0, 1, 11, 12, 13, 47, 48, 49, 100, 300}) {
        for (uint64_t phase = 0; phase < 24; phase++) {
            std::vector<uint8_t> fast(data.begin(), data.begin() + static_cast<long>(size));
            std::vector<uint8_t> slow = fast;
            // The phase is lifted above 2^32 so the whole 64-bit value must be reduced mod 12;
            // 2^40 mod 12 is 4, so phase 0 starts at key place 4.
            ArcXorKey(fast.data(), size, phase + (uint64_t(1) << 40), key);
            for (size_t i = 0; i < size; i++) slow[i] ^= key.bytes[(phase + (uint64_t(1) << 40) + i) % 12];
            ASSERT_EQ(fast, slow) << size << " " << phase;
            // XOR with the same key and phase a second time must give back the original bytes.
            ArcXorKey(fast.data(), size, phase + (uint64_t(1) << 40), key);
            ASSERT_TRUE(std::equal(fast.begin(), fast.end(), data.begin()));
        }
    }
}

// An LZ block from its decoded size, escape byte and token bytes.
std::vector<uint8_t> Block(uint32_t decodedSize, uint8_t escape, const std::vector<uint8_t>& tokens)
{
    // Layout: decoded size in bytes 0 to 3, coded size in bytes 4 to 7, escape byte at 8, tokens
    // from 9. memcpy stores host byte order, and the hand-written blocks below spell the sizes low
    // byte first.
    std::vector<uint8_t> b(9 + tokens.size());
    // The coded size counts the nine header bytes too: two tokens give 11.
    uint32_t coded = static_cast<uint32_t>(b.size());
    memcpy(b.data(), &decodedSize, 4);
    memcpy(b.data() + 4, &coded, 4);
    b[8] = escape;
    for (size_t i = 0; i < tokens.size(); i++) b[9 + i] = tokens[i];
    return b;
}

// Returns only the n bytes ArcDecode reports, or "<error>" for a negative result; outBytes sets
// the buffer size, which the refusal cases deliberately make differ from the header.
std::string Decode(const std::vector<uint8_t>& block, uint64_t outBytes)
{
    std::string out(outBytes, '\0');
    int64_t n = ArcDecode(block.data(), block.size(), out.data(), outBytes);
    return n < 0 ? "<error>" : out.substr(0, static_cast<size_t>(n));
}

// The stored byte of a match code: codes from E up are stored one higher.
constexpr uint8_t Code(unsigned code, uint8_t escape)
{
    // Example with escape 0x10: code 0x08 is stored as 0x08, code 0x30 as 0x31, and code 0x10 as
    // 0x11, because a stored 0x10 after the escape means a literal escape byte.
    return static_cast<uint8_t>(code >= escape ? code + 1 : code);
}

TEST(ArcLz, TokenTable)
{
    // As the cases show: after E, code bits 0-1 pick the distance (0 one byte, 1 two bytes, 2
    // three bytes, 3 the previous distance, which starts at 1), bit 2 adds an extension byte, and
    // bits 3-7 hold length minus 4. A distance field stores distance minus 1, low byte first.
    const uint8_t E = 0x10;
    struct Case {
        const char* what;
        std::vector<uint8_t> tokens;
        std::string expected;
    } cases[] = {
        {"E E is one literal E", {'a', E, E, 'b'}, std::string("a\x10" "b")},
        // E+1 stands for code E = 0x10: length (2 + 4), one distance byte.
        {"E then E+1 is the code E", {'a', 'b', E, E + 1, 0x01}, "abababab"},
        {"code 3 first: distance 1", {'x', E, (1 << 3) | 3}, "xxxxxx"},
        {"distance 1 length 10", {'q', E, Code(6 << 3, E), 0x00}, std::string(11, 'q')},
        {"distance 2 length 5", {'a', 'b', E, (1 << 3) | 0, 0x01}, "abababa"},
        {"code 3 repeats the previous distance", {'a', 'b', 'c', E, (0 << 3) | 0, 0x02, E, (0 << 3) | 3}, "abcabcabcab"},
        {"two-byte distance field", {'a', 'b', E, (0 << 3) | 1, 0x01, 0x00}, "ababab"},
    };
    // Each token is decoded at the end of the stream and again with literals after it, far
    // enough from the end that the decoder reads the token without per-byte checks.
    const std::string tail = "12345678";
    // Each case runs twice: alone, so the token ends the stream, and followed by eight literals.
    for (const Case& c : cases) {
        std::vector<uint8_t> block = Block(static_cast<uint32_t>(c.expected.size()), E, c.tokens);
        EXPECT_EQ(Decode(block, c.expected.size()), c.expected) << c.what;
        std::vector<uint8_t> tokens = c.tokens;
        tokens.insert(tokens.end(), tail.begin(), tail.end());
        std::string expected = c.expected + tail;
        EXPECT_EQ(Decode(Block(static_cast<uint32_t>(expected.size()), E, tokens), expected.size()), expected) << c.what;
    }
}

TEST(ArcLz, LongestMatchAndFarthestDistance)
{
    // With escape 0x01, every code from 1 up is stored one higher.
    const uint8_t E = 0x01;
    // Code bits 3-7 all set with extension byte 255: 8195 bytes; code 0xFC is stored as 0xFD.
    std::vector<uint8_t> longest = Block(1 + 8195, E, {'z', E, 0xFD, 0xFF, 0x00});
    // Length field 31 + (255 << 5) = 8191, so the match copies 8191 + 4 = 8195 bytes after the one
    // literal.
    EXPECT_EQ(Decode(longest, 1 + 8195), std::string(8196, 'z'));

    // "a", then "b" up to 16 MiB, then a match 16777216 back copies "abbb".
    std::vector<uint8_t> tokens = {'a', 'b'};
    // Fills the output up to 16 MiB with distance-1 matches repeating 'b', then one match reaches
    // back exactly to position 0.
    size_t produced = 2;
    const size_t far = 16777216;
    while (produced < far) {
        // One match covers at most 8195 bytes, and never more than what is left before 16 MiB.
        size_t length = std::min<size_t>(8195, far - produced);
        // Fewer than 4 bytes left cannot be a match, whose shortest length is 4, so they go in as
        // literals.
        if (length < 4) {
            tokens.insert(tokens.end(), length, 'b');
            produced += length;
            break;
        }
        size_t field = length - 4;
        // A field below 32 fits in bits 3-7 alone; otherwise bit 2 is set and the bits above the
        // low five go in an extension byte. Example: field 8191 gives code 0xFC and extension 255.
        unsigned code = static_cast<unsigned>(((field & 31) << 3) | (field >= 32 ? 4 : 0));   // one distance byte
        tokens.push_back(E);
        tokens.push_back(Code(code, E));
        if (field >= 32) tokens.push_back(static_cast<uint8_t>(field >> 5));
        tokens.push_back(0x00);   // distance 1
        produced += length;
    }
    // Code 2 with field 0: length 4 and a three-byte distance 0xFFFFFF + 1 = 16777216, copying
    // "abbb" from the start.
    tokens.insert(tokens.end(), {E, Code(2, E), 0xFF, 0xFF, 0xFF});   // length 4, three distance bytes
    std::vector<uint8_t> block = Block(static_cast<uint32_t>(far + 4), E, tokens);
    std::vector<uint8_t> out(far + 4);
    ASSERT_EQ(ArcDecode(block.data(), block.size(), out.data(), out.size()), static_cast<int64_t>(far + 4));
    EXPECT_EQ(std::string(out.end() - 4, out.end()), "abbb");
}

// Every case must give a negative result; the cases cover the header checks, a decoded size that
// differs from the output size asked for, truncated tokens, and matches or literals that fall
// outside the output.
TEST(ArcLz, DamagedBlocksAreRefused)
{
    const uint8_t E = 0x10;
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        uint64_t outBytes;
    } cases[] = {
        {"shorter than its header", {1, 0, 0, 0, 9, 0}, 1},
        {"coded size below 9", {1, 0, 0, 0, 8, 0, 0, 0, E}, 1},
        {"coded size beyond the block", {1, 0, 0, 0, 12, 0, 0, 0, E, 'a'}, 1},
        {"decoded size other than the member's", Block(2, E, {'a', 'b'}), 3},
        {"escape at the very end", Block(2, E, {'a', E}), 2},
        {"distance field cut short", Block(8, E, {'a', 'b', E, 1 << 3 | 1, 0x01}), 8},
        {"extension byte missing", Block(40, E, {'a', E, 4}), 40},
        {"distance before the output", Block(5, E, {'a', E, 0, 0x05}), 5},
        {"match past the output end", Block(3, E, {'a', E, 0, 0x00}), 3},
        // The same far from the end of the stream.
        {"distance before the output, more to come", Block(13, E, {'a', E, 0, 0x05, 'b', 'c', 'd', 'e', 'f', 'g', 'h'}), 13},
        {"match past the output end, more to come", Block(3, E, {'a', E, 0, 0x00, 'b', 'c', 'd', 'e', 'f', 'g', 'h'}), 3},
        {"three-byte distance before the output", Block(12, E, {'a', E, 2, 0x00, 0x01, 0x00, 'b', 'c', 'd', 'e', 'f', 'g', 'h'}), 12},
        {"literal E past the output end, more to come", Block(1, E, {'a', E, E, 'b', 'c', 'd', 'e', 'f', 'g', 'h'}), 1},
        {"literal past the output end", Block(1, E, {'a', 'b'}), 1},
        {"stream ends early", Block(5, E, {'a', 'b'}), 5},
        {"empty stream with a size", Block(5, E, {}), 5},
    };
    // Decode turns any negative result into "<error>", so each case checks that the block is
    // refused.
    for (const Case& c : cases) EXPECT_EQ(Decode(c.block, c.outBytes), "<error>") << c.what;
}

// With no output buffer and size 0, only the header's decoded size is returned; the broken tokens
// are never read.
TEST(ArcLz, WithoutOutputGivesTheDecodedSizeOnly)
{
    std::vector<uint8_t> block = Block(1234, 0x10, {0x10});   // tokens would be damaged
    EXPECT_EQ(ArcDecode(block.data(), block.size(), nullptr, 0), 1234);
    // Four bytes do not hold a whole header, so even the size-only call fails.
    EXPECT_EQ(ArcDecode(block.data(), 4, nullptr, 0), -1);
}

TEST(ArcLz, PackerBlocksDecodeToTheirInput)
{
    // Sizes 0, 1, 3 and 4 sit around the 4-byte shortest match; the three kinds are text, test
    // bytes and a single repeated byte that packs almost entirely into matches.
    for (size_t n : {0, 1, 3, 4, 100, 5000, 70000}) {
        for (int kind = 0; kind < 3; kind++) {
            std::vector<uint8_t> in = kind == 0 ? TextBytes(n, 1) : kind == 1 ? TestBytes(n, 2) : std::vector<uint8_t>(n, 0x41);
            std::vector<uint8_t> block = pack::LzEncode(in.data(), in.size());
            std::vector<uint8_t> out(n);
            ASSERT_EQ(ArcDecode(block.data(), block.size(), out.data(), n), static_cast<int64_t>(n)) << n << " " << kind;
            EXPECT_EQ(out, in);
        }
    }
}

} // namespace

namespace {

TEST(ArcKey, KeyedReadsFromAFile)
{
    ArcTempDir dir;
    ArchiveKey key;
    ArcMakeKey("file", &key);
    std::vector<uint8_t> plain = TestBytes(100, 8);
    std::vector<uint8_t> stored = plain;
    // Phase 0 at file offset 0 makes each byte's phase equal its file offset.
    ArcXorKey(stored.data(), stored.size(), 0, key);   // keyed by file offset
    ASSERT_TRUE(WriteBytes("k.bin", stored));
    StreamHandle f = PlainFileOpen(u"k.bin", 0, 1, 0);
    ASSERT_NE(f, 0u);
    ASSERT_EQ(PlainFileSeek(f, 30, 0), 0);
    std::vector<uint8_t> out(50);
    // kArcNone64 takes the phase from the file position, so bytes read from offset 30 unkey to
    // plain[30..80).
    ASSERT_EQ(ArcReadKeyed(out.data(), out.size(), f, key, kArcNone64), 0);   // phase: the position
    EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin() + 30));
    // The file position is now 80 with 100 bytes in the file; a short read fails as a whole rather
    // than returning a count.
    EXPECT_EQ(ArcReadKeyed(out.data(), 50, f, key, 80), -1);   // only 20 bytes left: an error
    PlainFileClose(f);
}

} // namespace

namespace {

TEST(ArcKey, DescramblingInPlaceWalksAVeryDeepTree)
{
    // 300,000 nested folders pass the open checks; descrambling them must not need a call
    // per level.
    std::vector<uint8_t> payload = TestBytes(40, 3);
    uint64_t dataStart = 0;
    std::vector<uint8_t> image = DeepTreeImage(300000, payload, &dataStart);
    ArchiveState archive{};
    // Flags 0 and 0 open the caller's image in place, so the check below reads the payload
    // straight from that image before it is closed.
    ASSERT_EQ(ArcOpenArchiveFromMemory(&archive, image.data(), image.size(), 0, 0, nullptr, nullptr), 0);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), image.begin() + static_cast<long>(dataStart)));
    ArcCloseArchive(&archive);
}

} // namespace
