// make-sample-game: the folder it makes holds every asset the game loads, under the exact
// names, in sensible sizes, and a sample story whose every line the game can run.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/script/script.h"
#include "kit/kit_codepage.h"
#include "support/image_fixture.h"
#include "support/sample_game.h"
#include "support/sample_play.h"
#include "support/temp_folders.h"

namespace {

// Every asset path that the game's own code loads (images, sounds, the music list, the movie,
// the first script, the databases), as the game spells them.
std::vector<std::string> GameAssetPaths()
{
    std::vector<std::string> p = {
        "./01/01_bg.jpg", "./01/01_logo.png", "./01/01_gift_off.png", "./01/01_gift_on.png",
        "./01/Mouse_cursor.png", "./01/Click_Wait.png", "./01/Window_Message.png", "./01/Window_Message2.png",
        "06/messageWindow3.png", "./01/Log_Back.png", "./01/Slider_Off.png", "./01/Slider_On.png",
        "./01/Bottom_Off.png", "./01/Bottom_On.png", "./01/Upper_Off.png", "./01/Upper_On.png",
        "./01/Close_Off.png", "./01/Close_On.png",
        "./02/bg_g.jpg", "./02/bg_t.jpg", "./03/bg.jpg", "./04/bg.jpg", "./04/sampleFunctions.png",
        "./04/windowChecker.jpg", "./05/CGBack.jpg", "./05/CG_Gray.png", "./05/MusicBack.jpg",
        "./06/cutIn_boot.png", "./06/cutIn_boot_alt.png", "./06/battleUI_normalMode.png",
        "./06/armorBattery_100per.png", "./06/CartridgeBattery_100per.png", "./06/comWin.png",
        "./06/zoomWindow.png", "./06/alert_danger.png", "./06/rader1enemy.png", "./06/circleGraph.png",
        "./06/centerMess.png", "./06/stndbyMode_off.png", "./06/stndbyMode_on.png",
        "./06/suppressionMode_off.png", "./06/suppressionMode_on.png", "./06/highFmode_off.png",
        "./06/highFmode_on.png", "./06/raderEoff.png", "./06/raderEon.png", "./06/ECM_off.png", "./06/ECM_on.png",
        "./back/NoData.jpg", "./back/NoDate.jpg", "./back/black.jpg", "./back/white.jpg", "./back/past.jpg",
        "./back/blue.png", "./back/blood.png", "./back/lines_center.png", "./back/lines_center2.png",
        "./back/whiteCircle2.png", "./back/blasckFilter.png",
        "./bgm/Menu.mp3", "./bgm/BgmList_1.txt", "./se/Rabit.mp3", "./se/decided01.ogg", "./se/ねちょ.mp3",
        "./se/サプレッション.mp3", "tester.mp4", "./script/kvo.qdz7", "Description", "vector",
    };
    auto sets = [&](const std::string& stem, std::initializer_list<const char*> states) {
        for (const char* s : states)
            p.push_back(stem + s + ".png");
    };
    for (const char* b : {"start", "load", "opt", "exit"})
        sets(std::string("./01/01_") + b, {"_off", "_on", "_over"});
    for (const char* b : {"Skip", "Load", "Save", "Auto"}) {
        sets(std::string("./01/") + b, {"_Off", "_On", "_Over", "_Out"});
        sets(std::string("./01/") + b, {"_Off2", "_On2", "_Over2", "_Out2"});
    }
    for (const char* b : {"Config", "Log", "Return"})
        sets(std::string("./01/") + b, {"_Off", "_On", "_Over", "_Out"});
    sets("./01/Choice", {"_Off", "_On", "_Over", "_Off2", "_On2", "_Over2"});
    for (const char* b : {"exit", "Size1", "Size2", "Size3", "gS_ON", "gS_OFF", "voL", "pG", "pT", "init", "vol_off",
                          "T_Speed0", "T_Speed1", "T_Speed2", "T_Speed3"})
        sets(std::string("./02/") + b, {"_off", "_on", "_over"});
    for (const char* b : {"ReturnToTitile", "GameEnd", "fontField"})
        sets(std::string("./02/") + b, {"Off", "On", "Over"});
    for (int n = 1; n <= 10; ++n) {
        sets("./03/p" + std::to_string(n), {"_off", "_on", "_over"});
        sets("./04/p" + std::to_string(n), {"_off", "_on", "_over"});
    }
    sets("./04/bar", {"_off", "_on", "_over"});
    for (const char* b : {"MusicPlay", "MusicStop", "MusicReplay", "GiftExit", "Gift1", "Gift2", "MusicBar"})
        sets(std::string("./05/") + b, {"_off", "_on", "_over"});
    return p;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWith(const std::string& s, const char* tail)
{
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The size of a PNG or JPEG file, and for a PNG whether its top-left pixel is transparent.
struct ImageInfo {
    int width = 0, height = 0;
    bool cornerTransparent = false;
};

bool ReadImage(const std::string& path, ImageInfo& info)
{
    if (EndsWith(path, ".png")) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str()))
            return false;
        image.format = PNG_FORMAT_RGBA;
        std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
            return false;
        info = {static_cast<int>(image.width), static_cast<int>(image.height), pixels[3] == 0};
        return true;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char magic[3] = {};
    bool jpeg = std::fread(magic, 1, 3, f) == 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
    if (jpeg) {
        std::rewind(f);
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, f);
        jpeg_read_header(&cinfo, TRUE);
        info = {static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height), false};
        jpeg_destroy_decompress(&cinfo);
    }
    std::fclose(f);
    return jpeg;
}

// The RGBA pixels of a PNG or JPEG file (a JPEG is opaque); empty when it does not decode.
std::vector<unsigned char> ReadPixels(const std::string& path, int& width, int& height)
{
    if (EndsWith(path, ".png")) return ReadPngFile(path, width, height);
    std::vector<unsigned char> pixels;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return pixels;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    width = static_cast<int>(cinfo.output_width);
    height = static_cast<int>(cinfo.output_height);
    pixels.resize(static_cast<size_t>(width) * height * 4);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        size_t y = cinfo.output_scanline;
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        for (int x = 0; x < width; ++x) {
            std::memcpy(&pixels[(y * width + x) * 4], &row[x * 3], 3);
            pixels[(y * width + x) * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return pixels;
}

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string ToUtf8(const char* sjis)
{
    char buffer[4096];
    return ConvertStringCodePage(CP_SJIS, sjis, CP_UTF8, buffer, sizeof buffer) < 0 ? std::string() : std::string(buffer);
}

int Rows(const char* sql)
{
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2("Description", &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            rows = 0;
            while (sqlite3_step(st) == SQLITE_ROW)
                ++rows;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

// The commands the game carries out; the story uses each of them.
const char* const kCommands[] = {
    "@@message", "@@name",   "@@chara",  "@@back",    "@@ruby",     "@@quake",   "@@fall",     "@@charaload",
    "@@cg",      "@@move",   "@@pintout", "@@changeface", "@@delchara", "@@hide", "@@alldel",   "@@seload",
    "@@sestop",  "@@seplay", "@@bgm",    "@@mescat",  "@@chView",   "@@blink",   "@@zoom",     "@@nescript",
    "@@select",  "@@goto",   "@@chaim",  "@@end",     "@@label",  "@@attack",  "@@blood",    "@@shoot",
    "@@filter",  "@@armerOn", "@@armerOff", "@@ecm",  "@@usaMode",  "@@comWindow", "@@zoomWin", "@@usaAlart",
    "@@timePassed", "@@run",
};

// The name under which "@@cg" lets a shown CG fade out: a number 0 that names no picture.
const char kCgFadeOut[] = "fadeout";

// Checks every line of the loaded script; adds the commands it uses to `used` and the scripts
// it moves on to to `next`. Returns the problems found, one per line.
std::vector<std::string> CheckScript(const std::string& name, std::set<std::string>& used, std::vector<std::string>& next)
{
    std::vector<std::string> problems;
    int lengths[3] = {0, 0, 0};
    int lastLine = 0;
    for (int i = 0; i < scriptStore.lineCount; ++i) {
        char copy[kScriptLineBytes];
        std::strcpy(copy, scriptStore.lines[i]);
        const char* f[kMaxScriptFields] = {};
        int n = SplitInPlace(copy, ',', f, kMaxScriptFields);
        auto problem = [&](const std::string& what) {
            problems.push_back(name + " line " + std::to_string(i) + ": " + what + ": " + ToUtf8(scriptStore.lines[i]));
        };
        if (n == 0)
            continue;
        std::string cmd = f[0];
        if (cmd.rfind("@@label ", 0) == 0) {
            used.insert("@@label");
            continue;
        }
        bool known = false;
        for (const char* c : kCommands)
            known = known || cmd == c;
        if (!known) {
            problem("unknown command");
            continue;
        }
        used.insert(cmd);
        auto arg = [&](int k) -> std::string { return k < n ? f[k] : ""; };
        auto needFile = [&](const std::string& path) {
            if (!Exists(ToUtf8(path.c_str())))
                problem("missing file " + ToUtf8(path.c_str()));
        };
        auto parts = [&](const std::string& field) {
            std::vector<std::string> out;
            char buf[kScriptLineBytes];
            std::strcpy(buf, field.c_str());
            const char* p[kMaxListParts] = {};
            int k = SplitInPlace(buf, '$', p, kMaxListParts);
            for (int j = 0; j < k; ++j)
                out.emplace_back(p[j]);
            return out;
        };
        if (cmd == "@@message") {
            std::vector<std::string> lines = parts(arg(1));
            if (lines.empty() || lines.size() > 3)
                problem("a message has one to three lines");
            lastLine = 0;
            for (int k = 0; k < 3; ++k) {
                std::string text = k < static_cast<int>(lines.size()) && lines[k] != "emp" ? lines[k] : "";
                lengths[k] = static_cast<int>(text.size());
                if (!text.empty())
                    lastLine = k;
                if (text.size() > 52)
                    problem("message line over 52 bytes");
            }
            if (n > 3 && arg(3) != "black")
                needFile(arg(3));
        } else if (cmd == "@@mescat") {
            // The pieces continue the current message from its last line on.
            std::vector<std::string> pieces = parts(arg(1));
            for (size_t k = 0; k < pieces.size() && k < 3 && pieces[k] != "emp"; ++k) {
                int t = lastLine + static_cast<int>(k);
                if (t > 2) {
                    problem("appended text beyond the third line");
                    break;
                }
                lengths[t] += static_cast<int>(pieces[k].size());
                if (lengths[t] > 52)
                    problem("appended line over 52 bytes");
                lastLine = t;
            }
            if (arg(3) == "SE" || arg(3) == "BGM")
                needFile(arg(4));
            else if (n > 3)
                needFile(arg(3));
        } else if (cmd == "@@name") {
            if (arg(1).empty() || arg(1).size() > 20)
                problem("a name has 1 to 20 bytes");
        } else if (cmd == "@@ruby") {
            for (const std::string& r : parts(arg(1)))
                if (r.size() > 208)
                    problem("ruby over 208 bytes");
        } else if (cmd == "@@select") {
            if (n < 2 || n > 5)
                problem("a choice has one to four options");
            for (int k = 1; k < n; ++k) {
                char buf[kScriptLineBytes];
                std::strcpy(buf, f[k]);
                const char* p[4] = {};
                if (SplitInPlace(buf, '@', p, 4) != 2 || std::strlen(p[0]) > 52 || std::strlen(p[1]) > 52)
                    problem("an option is text, \"@@\" and a label, with no other 0x40 byte");
                else if (FindLabelLine(p[1], scriptStore) < 0)
                    problem(std::string("no label ") + p[1]);
            }
        } else if (cmd == "@@goto") {
            if (FindLabelLine(arg(1).c_str(), scriptStore) < 0)
                problem("no label " + arg(1));
        } else if (cmd == "@@chara") {
            needFile(arg(5));
        } else if (cmd == "@@changeface") {
            needFile(arg(3));
        } else if (cmd == "@@back") {
            if (n > 1 && arg(1) != "null" && arg(1) != "NULL" && arg(1) != "\x8d\x95")
                needFile(arg(1));
        } else if (cmd == "@@attack") {
            if (n > 1)
                needFile(arg(1));
            if (n > 4)
                needFile(arg(4));
        } else if (cmd == "@@shoot") {
            if (n > 3 && arg(3) != "null")
                needFile(arg(3));
        } else if (cmd == "@@comWindow" || (cmd == "@@zoomWin" && n == 2)) {
            if (arg(1) != "off")
                needFile(arg(1));
        } else if (cmd == "@@timePassed") {
            if (n > 1 && arg(1) != "null")
                needFile(arg(1));
        } else if (cmd == "@@seload") {
            needFile(arg(1));
        } else if (cmd == "@@bgm") {
            if (arg(1) != "NULL")
                needFile(arg(1));
        } else if (cmd == "@@nescript") {
            needFile(arg(1));
            next.push_back(arg(1));
        } else if (cmd == "@@cg") {
            if (arg(1) != kCgFadeOut) {
                needFile("./08/" + arg(1) + arg(2) + ".png");
                if (Rows(("SELECT * FROM T_CG WHERE name = '" + ToUtf8(arg(1).c_str()) + "'").c_str()) != 1)
                    problem("no T_CG row");
            }
        }
    }
    return problems;
}

}  // namespace

TEST(SampleGame, HoldsEveryAssetTheGameLoadsInSensibleSizes)
{
    const std::string folder = SampleGameFolder(SampleLayout::Plain);
    ASSERT_FALSE(folder.empty());
    for (const std::string& path : GameAssetPaths()) {
        const std::string file = folder + "/" + path;
        ASSERT_TRUE(Exists(file)) << path;
        if (!EndsWith(path, ".png") && !EndsWith(path, ".jpg"))
            continue;
        ImageInfo info;
        ASSERT_TRUE(ReadImage(file, info)) << path << " does not decode";
        EXPECT_GT(info.width, 0) << path;
        // Backgrounds and screens fill the 1920 x 1080 design space.
        if (EndsWith(path, ".jpg") && path != "./04/windowChecker.jpg") {
            EXPECT_EQ(info.width, 1920) << path;
            EXPECT_EQ(info.height, 1080) << path;
        }
    }
    // The message windows cover the design strip (0, 770)-(1920, 1090); title buttons their bars.
    struct Size {
        const char* path;
        int width, height;
    };
    for (Size s : {Size{"./01/Window_Message.png", 1920, 320}, Size{"06/messageWindow3.png", 1920, 320},
                   Size{"./01/01_start_off.png", 640, 60}, Size{"./01/Mouse_cursor.png", 57, 57},
                   Size{"./05/CG_Gray.png", 390, 219}, Size{"./04/p10_over.png", 75, 75}}) {
        ImageInfo info;
        ASSERT_TRUE(ReadImage(folder + "/" + s.path, info)) << s.path;
        EXPECT_EQ(info.width, s.width) << s.path;
        EXPECT_EQ(info.height, s.height) << s.path;
    }
    // Characters stand on a transparent ground.
    for (const char* path : {"./07/mina_normal.png", "./07/mina_smile.png", "./07/usa_normal.png"}) {
        ImageInfo info;
        ASSERT_TRUE(ReadImage(folder + "/" + path, info)) << path;
        EXPECT_TRUE(info.cornerTransparent) << path;
    }
    // The music list names files of ./bgm/; the looping music carries its loop comments.
    std::istringstream titles(ReadText(folder + "/bgm/BgmList_1.txt"));
    std::string title;
    int count = 0;
    while (std::getline(titles, title)) {
        ++count;
        EXPECT_LE(title.size(), 34u) << title;
        EXPECT_TRUE(Exists(folder + "/bgm/" + ToUtf8(title.c_str()) + ".mp3")) << title;
    }
    EXPECT_GE(count, 2);
    EXPECT_NE(ReadText(folder + "/bgm/Yoake.ogg").find("LOOPSTART="), std::string::npos);
}

TEST(SampleGame, HudCircleTurnsAboutItsMiddle)
{
    // The display turns the circle about its point (250, 250) at the screen's centre: the
    // picture is 500 x 500 with its drawing centred, so that it spins in place.
    int w = 0, h = 0;
    const std::vector<unsigned char> circle = ReadPixels(SampleGameFolder(SampleLayout::Plain) + "/06/circleGraph.png", w, h);
    ASSERT_FALSE(circle.empty());
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 500);
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (circle[(static_cast<size_t>(y) * w + x) * 4 + 3] > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_NEAR((left + right) / 2.0, 249.5, 2.0);
    EXPECT_NEAR((top + bottom) / 2.0, 249.5, 2.0);
    // A clear ground around the ring: only the circle turns, not a square.
    EXPECT_EQ(circle[3], 0);
}

TEST(SampleGame, HudCircleLooksTheSameAfterAHalfTurnAndShowsItsTurning)
{
    // The display starts the circle's angle again at 0 after each half turn: the picture turned
    // by half a turn must be the same, or the circle jumps back. Turned by a quarter it must
    // differ, or no turning shows at all.
    int w = 0, h = 0;
    const std::vector<unsigned char> circle = ReadPixels(SampleGameFolder(SampleLayout::Plain) + "/06/circleGraph.png", w, h);
    ASSERT_EQ(w, 500);
    ASSERT_EQ(h, 500);
    auto at = [&](int x, int y) { return &circle[(static_cast<size_t>(y) * w + x) * 4]; };
    // The largest difference of two pixels as they show: colour weighted by alpha, and alpha.
    auto differs = [](const unsigned char* a, const unsigned char* b) {
        int most = std::abs(a[3] - b[3]);
        for (int k = 0; k < 3; ++k)
            most = std::max(most, std::abs(a[k] * a[3] / 255 - b[k] * b[3] / 255));
        return most;
    };
    int drawn = 0, halfTurnDiffers = 0, quarterTurnDiffers = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            drawn += at(x, y)[3] > 0;
            // Pixel (x, y) against where a half turn and a quarter turn about (250, 250) take it.
            halfTurnDiffers += differs(at(x, y), at(w - 1 - x, h - 1 - y)) > 8;
            quarterTurnDiffers += differs(at(x, y), at(w - 1 - y, x)) > 64;
        }
    ASSERT_GT(drawn, w * h / 20);
    EXPECT_LT(halfTurnDiffers, drawn / 1000) << "of " << drawn << " drawn pixels";
    EXPECT_GT(quarterTurnDiffers, drawn / 10) << "of " << drawn << " drawn pixels";
}

TEST(SampleGame, StartUpHoleGrowsOverItsHundredFramesAndCoversTheScreenNearTheirEnd)
{
    // The display's start-up subtracts this picture from its cut-in, stretched over the screen
    // grown by a tenth of the screen on each side per frame, for 100 frames: where the picture
    // is white the screen turns black. The hole must grow through those frames and cover the
    // whole screen only near their end, or the screen stands black for most of the start-up.
    int w = 0, h = 0;
    const std::vector<unsigned char> disc = ReadPixels(SampleGameFolder(SampleLayout::Plain) + "/back/whiteCircle2.png", w, h);
    ASSERT_EQ(w, 1920);
    ASSERT_EQ(h, 1080);
    const int screenW = 1920, screenH = 1080, step = 8;
    // The share of the screen (sampled every `step` pixels) that the picture whitens in frame k.
    auto covered = [&](int k) {
        const int growX = k * (screenW / 10), growY = k * (screenH / 10);
        int white = 0, all = 0;
        for (int y = step / 2; y < screenH; y += step)
            for (int x = step / 2; x < screenW; x += step) {
                const int u = static_cast<int>((x + growX) * static_cast<double>(w) / (screenW + 2 * growX));
                const int v = static_cast<int>((y + growY) * static_cast<double>(h) / (screenH + 2 * growY));
                white += disc[(static_cast<size_t>(v) * w + u) * 4] >= 128;
                ++all;
            }
        return static_cast<double>(white) / all;
    };
    std::vector<double> share(101);
    for (int k = 1; k <= 100; ++k) share[k] = covered(k);
    EXPECT_GT(share[1], 0.0) << "the hole opens in the first frame";
    EXPECT_LT(share[10], 0.1) << "a tenth of the way in, most of the cut-in still shows";
    EXPECT_GT(share[50], 0.3);
    EXPECT_LT(share[50], 0.8);
    int whole = 0;   // the first frame in which the whole screen is covered
    for (int k = 1; k <= 100; ++k) {
        EXPECT_GE(share[k], share[k - 1]) << "frame " << k;
        if (k >= 10 && share[k - 10] < 1.0) {
            EXPECT_GT(share[k], share[k - 10]) << "the hole grows visibly by frame " << k;
        }
        if (!whole && share[k] == 1.0) whole = k;
    }
    EXPECT_GT(whole, 0) << "the hole never covers the whole screen";
    EXPECT_GE(whole, 85) << "the screen is black from this frame of 100 on";
}

TEST(SampleGame, LocationCaptionsLieClearOfTheHudPanels)
{
    // The story's backgrounds carry a location caption; the heads-up display draws its panels
    // over them (design units, the size of the backgrounds). The caption is found as what
    // differs from the same background drawn again without it.
    struct Rect {
        const char* what;
        int x1, y1, x2, y2;
    };
    const Rect panels[] = {
        {"armour battery", 60, 80, 390, 136}, {"cartridge battery", 60, 136, 390, 192},
        {"mode indicators", 757, 59, 1163, 87}, {"ECM", 190, 212, 358, 369},
        {"radar", 28, 282, 430, 564},         {"comm window", 1524, 183, 1862, 497},
        {"zoom window", 1356, 245, 1906, 722}, {"message panel", 0, 770, 1920, 1090},
    };
    const std::string sample = SampleGameFolder(SampleLayout::Plain);
    ASSERT_FALSE(sample.empty());
    int fw = 0, fh = 0;
    const std::vector<unsigned char> frame = ReadPixels(sample + "/06/battleUI_normalMode.png", fw, fh);
    ASSERT_EQ(fw, 1920);
    ASSERT_EQ(fh, 1080);

    std::istringstream list(ReadText(SourceRoot() + "/tools/sample/images.txt"));
    std::string bare, line;
    std::vector<std::string> backgrounds;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string path, width, height, style, hue, label;
        fields >> path >> width >> height >> style >> hue >> label;
        if (path.rfind("./back/", 0) != 0 || style != "scene" || label == "-")
            continue;
        backgrounds.push_back(path);
        bare += path + " " + width + " " + height + " " + style + " " + hue + " -\n";
    }
    ASSERT_GE(backgrounds.size(), 5u);
    const std::string folder = MakeTestTempFolder("marnevo-captions");
    ASSERT_FALSE(folder.empty());
    {
        std::ofstream out(folder + "/list.txt");
        out << bare;
    }
    ASSERT_EQ(RunCommand(ShellQuote(std::string(MARNEVO_TOOLS_DIR) + "/make-images") + " " +
                         ShellQuote(folder + "/list.txt") + " " + ShellQuote(folder + "/bare") + " > /dev/null"),
              0);
    for (const std::string& path : backgrounds) {
        SCOPED_TRACE(path);
        int w = 0, h = 0, bw = 0, bh = 0;
        const std::vector<unsigned char> shown = ReadPixels(sample + "/" + path, w, h);
        const std::vector<unsigned char> without = ReadPixels(folder + "/bare/" + path, bw, bh);
        ASSERT_EQ(w, 1920);
        ASSERT_EQ(h, 1080);
        ASSERT_EQ(bw, w);
        ASSERT_EQ(bh, h);
        int caption = 0;
        std::vector<int> covered(std::size(panels) + 1, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = (static_cast<size_t>(y) * w + x) * 4;
                int most = 0;
                for (int k = 0; k < 3; ++k)
                    most = std::max(most, std::abs(shown[i + k] - without[i + k]));
                if (most <= 40)
                    continue;
                ++caption;
                for (size_t p = 0; p < std::size(panels); ++p)
                    covered[p] += x >= panels[p].x1 && x < panels[p].x2 && y >= panels[p].y1 && y < panels[p].y2;
                covered.back() += frame[i + 3] > 0;
            }
        EXPECT_GT(caption, 2000) << "the caption is drawn";
        for (size_t p = 0; p < std::size(panels); ++p)
            EXPECT_EQ(covered[p], 0) << "caption pixels under the " << panels[p].what;
        EXPECT_EQ(covered.back(), 0) << "caption pixels under the battle frame";
    }
}

TEST(SampleGame, ConfigBackgroundsNameEachRowAtItsPlace)
{
    // The first control of each row (design units, as the config screen places them): its name
    // stands above it as light text on a dark band, where a bare background has neither.
    struct Row {
        const char* background;
        int x1, y1;
    } rows[] = {
        {"./02/bg_g.jpg", 113, 182}, {"./02/bg_g.jpg", 113, 347}, {"./02/bg_g.jpg", 113, 509},
        {"./02/bg_g.jpg", 986, 298}, {"./02/bg_g.jpg", 986, 460}, {"./02/bg_g.jpg", 986, 622},
        {"./02/bg_t.jpg", 113, 232}, {"./02/bg_t.jpg", 113, 425}, {"./02/bg_t.jpg", 117, 623},
        {"./02/bg_t.jpg", 1008, 292}, {"./02/bg_t.jpg", 113, 807},
    };
    const std::string folder = SampleGameFolder(SampleLayout::Plain);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.background) + " " + std::to_string(r.x1) + "," + std::to_string(r.y1));
        int w = 0, h = 0;
        const std::vector<unsigned char> px = ReadPixels(folder + "/" + r.background, w, h);
        ASSERT_EQ(w, 1920);
        int light = 0, dark = 0, all = 0;
        for (int y = r.y1 - 50; y < r.y1 - 16; ++y)
            for (int x = r.x1 + 18; x < r.x1 + 100; ++x, ++all) {
                const unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
                double luminance = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
                light += luminance > 200;
                dark += luminance < 100;
            }
        EXPECT_GT(light, all / 20) << light << " light of " << all;
        EXPECT_GT(dark, all / 4) << dark << " dark of " << all;
    }
}

TEST(SampleGame, PreviewFunctionsLeaveTheSampleTextAndTheOpacityInView)
{
    // "./04/sampleFunctions.png" lies over the previewed window at (1008, 653)-(1824, 785); the
    // sample text starts at (1052, 664) and runs to about x 1600. Over the text the picture is
    // clear, and as a whole it is a light outline, so that the window's opacity shows.
    int w = 0, h = 0;
    const std::vector<unsigned char> px = ReadPixels(SampleGameFolder(SampleLayout::Plain) + "/04/sampleFunctions.png", w, h);
    ASSERT_EQ(w, 816);
    ASSERT_EQ(h, 132);
    int covered = 0;
    for (int y = 664 - 653; y < 770 - 653; ++y)
        for (int x = 1052 - 1008; x < 1600 - 1008; ++x)
            covered += px[(static_cast<size_t>(y) * w + x) * 4 + 3] > 0;
    EXPECT_EQ(covered, 0);
    double alpha = 0;
    for (size_t i = 3; i < px.size(); i += 4)
        alpha += px[i];
    EXPECT_LT(alpha / (255.0 * w * h), 0.15);
}

TEST(SampleGame, StoryRunsOnlyCommandsItCanRunAndUsesThemAll)
{
    ASSERT_FALSE(EnterSampleGameCopy(SampleLayout::Plain).empty());
    std::set<std::string> used;
    std::vector<std::string> scripts = {"./script/kvo.qdz7"};
    std::set<std::string> seen;
    while (!scripts.empty()) {
        std::string name = scripts.back();
        scripts.pop_back();
        if (!seen.insert(name).second)
            continue;
        ASSERT_EQ(LoadScenarioScript(name.c_str(), scriptStore), 0) << name;
        EXPECT_GT(scriptStore.lineCount, 30) << name;
        EXPECT_EQ(Rows(("SELECT * FROM t_scenario WHERE scriptName = '" + name + "'").c_str()), 1) << name;
        for (const std::string& p : CheckScript(name, used, scripts))
            ADD_FAILURE() << p;
    }
    EXPECT_EQ(seen.size(), 2u);
    for (const char* c : kCommands)
        EXPECT_TRUE(used.count(c)) << c << " is not used by the sample story";
}

TEST(SampleGame, ArchivedLayoutShipsBackAnd08AsArchives)
{
    const std::string plain = SampleGameFolder(SampleLayout::Plain);
    const std::string archived = SampleGameFolder(SampleLayout::Archived);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(archived.empty());
    if (!Exists(std::string(MARNEVO_TOOLS_DIR) + "/archive"))
        GTEST_SKIP() << "the archive tool is not built";
    for (const char* folder : {"back", "08"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(Exists(archived + "/" + folder)) << "the plain folder stays beside its archive";
        // The archive lists exactly the files of the plain folder.
        const std::string lists = MakeTestTempFolder("marnevo-list");
        ASSERT_FALSE(lists.empty());
        const std::string out = lists + "/" + folder;
        ASSERT_EQ(RunCommand("timeout 60 " + ShellQuote(std::string(MARNEVO_TOOLS_DIR) + "/archive") +
                             " list --key Dorvenhal-sample " + ShellQuote(archived + "/" + folder + ".qdz7") +
                             " | cut -f1 | sort > " + ShellQuote(out)),
                  0);
        const std::string expectedOut = out + ".expected";
        ASSERT_EQ(RunCommand("cd " + ShellQuote(plain + "/" + folder) + " && ls | sort > " + ShellQuote(expectedOut)), 0);
        const std::string members = ReadText(out);
        EXPECT_FALSE(members.empty());
        EXPECT_EQ(members, ReadText(expectedOut));
    }
    // Every other folder stays plain.
    EXPECT_TRUE(Exists(archived + "/01/01_bg.jpg"));
    EXPECT_TRUE(Exists(archived + "/script/kvo.qdz7"));
}

// make-sample-game into a folder of any depth: one deeper than the 512 bytes SQLite allows a
// database's whole name, and one where the whole names of the files inside pass PATH_MAX. The
// game made there plays, its backgrounds read from its archive.
class SampleGameDepthTest : public ::testing::TestWithParam<size_t> {};

TEST_P(SampleGameDepthTest, IsMadeAndPlaysInAFolderAtAnyDepth)
{
    const std::string temp = MakeTestTempFolder("marnevo-deep");
    ASSERT_FALSE(temp.empty());
    ASSERT_EQ(chdir(temp.c_str()), 0);
    ASSERT_EQ(EnterDeepFolder(GetParam()).size(), GetParam());
    const int status = RunCommand(ShellQuote(SourceRoot() + "/tools/make-sample-game") + " . " +
                                  ShellQuote(MARNEVO_TOOLS_DIR) + " > ../made.txt 2>&1");
    ASSERT_EQ(status, 0) << ReadText("../made.txt");
    for (const char* file : {"Description", "vector", "back.qdz7", "08.qdz7", "script/kvo.qdz7", "tester.mp4"})
        EXPECT_TRUE(Exists(file)) << file;
    const RooftopPlay play = PlaySampleToTheRooftop(false);
    EXPECT_TRUE(play.backgroundShown) << "the rooftop's pixel is (" << play.backgroundPixel << ")";
}

INSTANTIATE_TEST_SUITE_P(Depths, SampleGameDepthTest, ::testing::Values(size_t{600}, size_t{4080}));
