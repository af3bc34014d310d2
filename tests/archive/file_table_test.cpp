// The stream-function table: default sets, installers, adapters, setters, the memory-stream
// table, and the kit's route to the table.
#include "tests/archive/arc_fixture.h"

#include <cstring>

#include "archive/archive.h"
#include "kit/kit_file.h"

namespace {

// Checks the process-wide stream-function table and the routes into it. The table starts on the
// archive set, and SetUseArchive rewrites the same table between the archive and plain sets. A
// table a caller installs stays in effect across those switches until nullptr restores the
// default. Thunks forward into whatever table is current, and a narrow table is reached through
// adapters that convert between UTF-16 and code page 932. The kit reads plain files until its file
// layer starts with archives switched on, at which point its route becomes the thunks. All tests
// share this global state, so each one restores the default table or route before it ends.
bool IsArchiveSet(const StreamFunctionTable* t)
{
    return t->open == ArcStreamOpen && t->read == ArcStreamRead && t->findClose == ArcStreamFindClose;
}

bool IsPlainSet(const StreamFunctionTable* t)
{
    // Like IsArchiveSet, only three slots are compared, as a fingerprint of the set.
    return t->open == PlainFileOpen && t->read == PlainFileRead && t->findClose == PlainFindClose;
}

TEST(FileTable, ArchiveSetFromStartAndSwitching)
{
    // t is read once and reused after each switch, showing that SetUseArchive rewrites this same
    // table rather than returning a new one.
    StreamFunctionTable* t = GetStreamFunctionTable();
    EXPECT_TRUE(IsArchiveSet(t));
    EXPECT_EQ(IsDefaultStreamTable(), 1);
    EXPECT_EQ(SetUseArchive(1), 0);
    EXPECT_TRUE(IsArchiveSet(t));
    EXPECT_EQ(SetUseArchive(0), 0);
    // Switching to the plain set still counts as the default table.
    EXPECT_TRUE(IsPlainSet(t));
    EXPECT_EQ(IsDefaultStreamTable(), 1);
    SetUseArchive(1);
    EXPECT_TRUE(IsArchiveSet(t));
    // The thunk table's read slot points at the thunk, which forwards into the current stream
    // table.
    EXPECT_EQ(GetFileStreamThunkTable()->read, StreamReadThunk);
}

TEST(FileTable, OwnTableSurvivesSwitching)
{
    StreamFunctionTable own = PlainStreamFunctions();
    // A lambda without captures converts to a plain function pointer; 77 serves as a recognisable
    // handle.
    own.open = [](const char16_t*, int, int, int) -> StreamHandle { return 77; };
    SetStreamFunctionTable(&own);
    EXPECT_EQ(IsDefaultStreamTable(), 0);
    SetUseArchive(0);
    // Switching modes leaves the caller's table in place, so the thunk still reaches its open in
    // both modes.
    EXPECT_EQ(StreamOpenThunk(u"x", 0, 1, 0), 77u);
    SetUseArchive(1);
    EXPECT_EQ(StreamOpenThunk(u"x", 0, 1, 0), 77u);
    // nullptr brings back the default archive set.
    SetStreamFunctionTable(nullptr);
    EXPECT_TRUE(IsArchiveSet(GetStreamFunctionTable()));

    StreamFunctionTable idleOnly = ArcStreamFunctions();
    idleOnly.idleCheck = [](StreamHandle) { return 0; };
    SetStreamFunctionTable(&idleOnly);
    // A table that differs from the archive set only in idleCheck still counts as the default.
    EXPECT_EQ(IsDefaultStreamTable(), 1) << "the idle-check slot is not compared";
}

// These are globals because the lambdas installed as function pointers cannot capture.
char16_t* lastBuffer;
int getDirectoryCalls;

TEST(FileTable, GetDirThunkFallsBackToTheUnsizedSlot)
{
    StreamFunctionTable own = PlainStreamFunctions();
    own.getDirectoryN = nullptr;
    own.getDirectory = [](char16_t* buffer) {
        lastBuffer = buffer;
        getDirectoryCalls++;
        buffer[0] = u'/';
        buffer[1] = 0;
        return 0;
    };
    SetStreamFunctionTable(&own);
    char16_t buffer[8];
    // With no sized slot, the thunk calls the unsized one with the caller's own buffer; the size 3
    // is not passed on.
    EXPECT_EQ(StreamGetDirThunk(buffer, 3), 0);
    EXPECT_EQ(getDirectoryCalls, 1);
    EXPECT_EQ(lastBuffer, buffer);
    SetStreamFunctionTable(nullptr);
}

std::string narrowOpened;

TEST(FileTable, NarrowTableThroughAdapters)
{
    NarrowStreamFunctionTable user{};
    user.open = [](const char* path, int, int, int) -> StreamHandle {
        narrowOpened = path;
        return 5;
    };
    user.close = [](StreamHandle) { return 0; };
    user.getDirectory = [](char* buffer) {
        strcpy(buffer, "/\x95\x5c");   // 表 in code page 932
        return 0;
    };
    user.findFirst = [](const char*, NarrowFileFindRecord* out) -> FindHandle {
        strcpy(out->name, "\x83\x5c.png");   // ソ.png
        out->size = 3;
        return 9;
    };
    // The narrow table is wrapped by adapters: paths go out as code page 932 and names come back
    // as UTF-16.
    SetFileAccessFunctions(&user);
    EXPECT_EQ(StreamOpenThunk(u"./表.png", 0, 1, 0), 5u);
    // The UTF-16 path arrives at the narrow open converted byte for byte into code page 932.
    EXPECT_EQ(narrowOpened, "./\x95\x5c.png");
    char16_t dir[16];
    EXPECT_EQ(StreamGetDirThunk(dir, 16), 0);
    // The narrow directory string is converted back to UTF-16 for the caller.
    EXPECT_EQ(std::u16string(dir), u"/表");
    FileFindRecord r;
    EXPECT_EQ(GetStreamFunctionTable()->findFirst(u"*.png", &r), 9);
    EXPECT_EQ(std::u16string(r.name), u"ソ.png");
    // The adapter copies the handle and size unchanged and converts the name.
    EXPECT_EQ(r.size, 3);
    SetFileAccessFunctions(nullptr);
    EXPECT_TRUE(IsArchiveSet(GetStreamFunctionTable()));
}

TEST(FileTable, InitializeOnce)
{
    EXPECT_EQ(InitializeFileAccess(), 0);
    // Initialization is a one-time switch: the second call reports -1.
    EXPECT_EQ(InitializeFileAccess(), -1);
}

TEST(FileTable, GameSettersReachTheArchives)
{
    ArcTempDir dir;
    mkdir("back", 0755);
    ASSERT_TRUE(WriteBytes("back/bg.png", {'d', 'i', 's', 'k'}));
    // The archive back.qdz7 holds bg.png as "member", and the folder holds bg.png as "disk", so
    // the bytes read show which one was used.
    ASSERT_TRUE(WriteBytes("back.qdz7", pack::Build({PackText("bg.png", "member")}, PackOptions(6, true, "\x88\xc3"))));
    KitFileLayerStart();
    SetUseArchive(1);
    SetArchiveExtension("qdz7");
    SetArchiveKeyString("\x88\xc3");   // a code page 932 key string
    std::vector<unsigned char> bytes;
    // With archives on, the member in back.qdz7 is read instead of the file in the folder back.
    ASSERT_TRUE(KitReadWholeFile("./back/bg.png", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "member");
    KitFileLayerEnd();

    ArcSetKeyString(nullptr);   // another key: the archive is not opened with it
    KitFileLayerStart();
    // The restart opens the archive afresh under the new key. That open fails, so the read falls
    // back to the disk file.
    ASSERT_TRUE(KitReadWholeFile("./back/bg.png", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "disk");
    KitFileLayerEnd();
}

TEST(FileTable, KitReadsPlainFilesUntilTheTableBecomesItsRoute)
{
    ArcTempDir dir;
    mkdir("back", 0755);
    ASSERT_TRUE(WriteBytes("back/bg.png", {'d', 'i', 's', 'k'}));
    ASSERT_TRUE(WriteBytes("back.qdz7", pack::Build({PackText("bg.png", "member")}, PackOptions(6, true))));
    std::vector<unsigned char> bytes;
    // The route is reset to plain file access.
    RegisterFileRoute(nullptr);   // as at program start, whatever ran before in this process
    EXPECT_EQ(CurrentFileRoute().open, PlainFileOpen);
    ASSERT_TRUE(KitReadWholeFile("./back/bg.png", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "disk");

    // Switching archives on (the game's start-up) connects the kit to the table.
    KitFileLayerStart();
    SetUseArchive(1);
    SetArchiveExtension("qdz7");
    // Starting the kit layer with archives switched on makes the route's open the stream thunk.
    EXPECT_EQ(CurrentFileRoute().open, StreamOpenThunk);
    const int cachedBefore = ArcCachedArchiveCount();   // a test before in this process may have left some
    ASSERT_TRUE(KitReadWholeFile("./back/bg.png", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "member");
    // Reading one member caches exactly one more archive.
    EXPECT_EQ(ArcCachedArchiveCount(), cachedBefore + 1);
    // The kit's end ends the archive layer through the route: no stream holds the archive.
    KitFileLayerEnd();
    // With no stream still holding an archive, ending the kit layer empties the cache.
    EXPECT_EQ(ArcCachedArchiveCount(), 0);
    RegisterArchiveFileRoute();   // again: nothing changes
    EXPECT_EQ(CurrentFileRoute().open, StreamOpenThunk);

    // The kit's start runs the archive layer's: a table installed before it gives way to the default.
    StreamFunctionTable own = PlainStreamFunctions();
    SetStreamFunctionTable(&own);
    KitFileLayerStart();
    // The kit's start restored the archive set in place of the caller's plain table.
    EXPECT_TRUE(IsArchiveSet(GetStreamFunctionTable()));
    EXPECT_EQ(InitializeFileAccess(), -1) << "file access was started with the kit";
    KitFileLayerEnd();

    RegisterFileRoute(nullptr);
    // With the plain route, the disk file is read even though back.qdz7 exists.
    ASSERT_TRUE(KitReadWholeFile("./back/bg.png", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "disk");
}

TEST(FileTable, MemoryStreams)
{
    const char data[] = "0123456789";
    FileStreamTable* t = GetMemoryStreamThunkTable();
    StreamHandle s = MemoryStreamOpen(data, 10);
    ASSERT_NE(s, 0u);
    char buffer[8] = {};
    // With origin 2 the offset counts from the end: 10 - 4 = 6, so the position is '6'.
    EXPECT_EQ(t->seek(s, -4, 2), 0);
    // Two items of 3 bytes are asked for but only 4 bytes remain, so one whole item ("678") is
    // read and the position becomes 9.
    EXPECT_EQ(t->read(buffer, 3, 2, s), 1u);
    EXPECT_EQ(std::string(buffer, 3), "678");
    EXPECT_EQ(t->eof(s), -1);
    EXPECT_EQ(t->idleCheck(s), 1);
    EXPECT_EQ(t->tell(s), 9);
    EXPECT_EQ(t->close(s), 0);
    // A second close of the same handle returns -1.
    EXPECT_EQ(t->close(s), -1);
}

} // namespace
