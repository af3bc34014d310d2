// The whole program on the sample game, headless: the start-up question, the title, the
// complete sample story through either branch of its choice (with clicks, or skipping with
// Ctrl), the backlog, the config screen, the closing movie, back to the title and the exit;
// the stage at the choice after the Skip button, Ctrl and quick clicks, as after reading.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/core/core.h"
#include "game/core/startup.h"
#include "game/effects/effects.h"
#include "game/message/message.h"
#include "game/script/script.h"
#include "game/settings/db.h"
#include "game/settings/settings.h"
#include "game/stage/stage.h"
#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "kit/kit_codepage.h"
#include "platform/platform.h"
#include "support/click_press.h"
#include "support/game_fixture.h"
#include "support/image_fixture.h"
#include "support/sample_game.h"
#include "support/sample_play.h"

namespace {

// The window is 960 x 540: design coordinates times 0.5.
constexpr double kScale = 0.5;
constexpr int kMaxPolls = 6000;

int Px(double design) { return static_cast<int>(design * kScale); }

std::string ToUtf8(const char* sjis)
{
    char buffer[4096];
    return ConvertStringCodePage(CP_SJIS, sjis, CP_UTF8, buffer, sizeof buffer) < 0 ? std::string() : std::string(buffer);
}

std::string GetCurrentFolder()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

enum class Branch { Hill = 1, Home = 2 };

struct PlayOptions {
    SampleLayout layout = SampleLayout::Plain;
    Branch branch = Branch::Hill;
    bool ctrlSkip = false;      // hold Ctrl through the story instead of clicking
    bool openBacklog = false;   // open and close the backlog once
    bool openConfig = false;    // set text speed 4 and opacity 3 on the config screen once
};

// A moment a player would look at: when a message containing `text` is on the screen and the
// stage has settled, `image` is drawn there (at `rect` in window pixels unless x2 is 0) and
// the pixel `probe` of the read-back frame passes `colour`.
struct Checkpoint {
    const char* text;
    const char* image;
    KitDrawCall rect;
    int probeX, probeY;
    std::function<bool(int r, int g, int b)> colour;
    const char* what;
};

struct PlayRecord {
    int exitCode = -1;
    int frames = 0;
    bool reachedMovie = false;
    bool backAtTitleAfterMovie = false;
    bool backlogOpened = false, backlogClosedToPlay = false;
    bool configOpened = false, configClosedToPlay = false;
    std::set<int> speedsAfterConfig;          // textSpeed on the play screen after the visit
    std::set<int> windowAlphasAfterConfig;    // the message window's blend parameter then
    bool closedByTest = false;      // the window was closed instead of the title's Exit
    std::set<std::string> texts;    // strings drawn
    std::set<std::string> images;   // image files drawn
    std::set<std::string> scripts;  // scripts played
    std::set<std::string> checkpointsSeen;
    std::vector<std::string> scriptErrors;   // trace lines of script errors
    std::set<std::string> commands;          // commands of the script lines that ran
    std::vector<std::string> failures;
};

KitDrawCall Rect(int x1, int y1, int x2, int y2)
{
    KitDrawCall d;
    d.x1 = x1;
    d.y1 = y1;
    d.x2 = x2;
    d.y2 = y2;
    return d;
}

std::vector<Checkpoint> Checkpoints(Branch branch)
{
    std::vector<Checkpoint> c = {
        // The rooftop at dusk fills the screen behind the first messages: warm colours.
        {"夏の終わりが", "./back/rooftop.jpg", Rect(0, 0, 960, 540), 20, 20,
         [](int r, int, int b) { return r > b + 30; }, "the rooftop background"},
        // Mina stands where "@@chara" put her, (1220, 80) in design units, her face lit.
        {"「あ、やっぱりここにいた！」", "./07/mina_normal.png", Rect(Px(1220), Px(80), Px(1820), Px(1080)), Px(1520),
         Px(320), [](int r, int g, int b) { return r > 220 && g > 190 && b > 160 && b < 230; }, "Mina's face"},
        // The second script starts in the festival town (an archive member in that layout).
        {"町は年に一度の夏祭りで", "./back/town_festival.jpg", Rect(0, 0, 960, 540), 20, 20,
         [](int r, int g, int) { return r > g; }, "the festival background"},
    };
    if (branch == Branch::Hill)
        c.push_back({"夜空いっぱいに、光が降り注ぐ。", "./08/hoshi1.png", Rect(0, 0, 0, 0), 480, 40,
                     [](int r, int g, int b) { return r + g + b > 60; }, "the meteor CG"});
    else
        c.push_back({"小さな窓枠の向こうを", "./08/hoshi2.png", Rect(0, 0, 0, 0), 480, 40,
                     [](int r, int g, int b) { return r + g + b > 60; }, "the window CG"});
    return c;
}

// The effect and display commands: the story runs each of them at least once.
const char* const kEffectCommands[] = {
    "@@attack", "@@blood", "@@shoot", "@@filter", "@@run", "@@timePassed", "@@armerOn",
    "@@armerOff", "@@ecm", "@@usaMode", "@@comWindow", "@@zoomWin", "@@usaAlart",
};

// Settings of the copied game: a 960 x 540 window and messages shown whole, so that a
// play-through needs few frames.
bool PrepareGame(SampleLayout layout, size_t depth = 0)
{
    if (EnterSampleGameCopy(layout, depth).empty())
        return false;
    // Through the game's own helper, which opens the database at any depth of the folder.
    Database db(kDescriptionDb);
    return db.exec("UPDATE t_parameter SET window_size = 2, speed = 1, mouse_auto = 0");
}

const KitDrawCall* FindDraw(const std::vector<KitDrawCall>& log, const std::string& path)
{
    const KitDrawCall* found = nullptr;
    for (const KitDrawCall& d : log)
        if (d.path == path)
            found = &d;
    return found;
}

bool FrameShowsText(const std::vector<KitDrawCall>& log, const char* text)
{
    for (const KitDrawCall& d : log)
        if (d.text.find(text) != std::string::npos)
            return true;
    return false;
}

PlayRecord Play(const PlayOptions& options)
{
    PlayRecord record;
    KitAutomationInstall();
    KitAutomationSetQuestionAnswer(7);   // No: a window of the stored size
    KitAutomationSetVirtualScreenSize(1920, 1080);
    const std::vector<Checkpoint> checkpoints = Checkpoints(options.branch);

    enum class Phase { Title, Story, Movie, TitleAgain } phase = Phase::Title;
    ClickPress clicks;
    int titleFrames = 0;
    int backlogStep = 0;      // 0 not yet, 1 asked, 2 open, 3 done
    int configStep = 0;       // 0 not yet, 1 asked, 1-2 waiting on the screen, 3 + k: k clicks made
    bool holdClick = false;   // a checkpoint waits for the stage to settle
    int holdFrames = 0;
    size_t tracesSeen = 0;

    KitAutomationSetInputScript([&](int poll, KitInjectedInput& in) {
        in.wheel = 0;
        in.keys[KEY_LCONTROL] = 0;
        clicks.Begin(in);
        auto click = [&](int x, int y) { clicks.Click(in, x, y); };
        if (poll > kMaxPolls) {
            in.close = true;   // the checks below then report what was not reached
            record.closedByTest = true;
            return;
        }
        switch (phase) {
        case Phase::Title:
            if (scene == SCENE_PLAY)
                phase = Phase::Story;
            else if (++titleFrames > 5)
                click(Px(1498), Px(527));   // Start
            break;
        case Phase::Story:
            if (scene == SCENE_MOVIE || scene == SCENE_TITLE) {
                phase = scene == SCENE_MOVIE ? Phase::Movie : Phase::TitleAgain;
                titleFrames = 0;
                break;
            }
            if (options.openBacklog && backlogStep == 0 && scene == SCENE_PLAY && scriptStore.currentLine > 12 &&
                clickWait && !choicePending) {
                in.wheel = 1;   // the wheel turned away from the player opens the backlog
                backlogStep = 1;
                break;
            }
            if (options.openConfig && configStep == 0 && scene == SCENE_PLAY && scriptStore.currentLine > 8 &&
                clickWait && !choicePending) {
                click(Px(1784), Px(920));   // the window's Config button
                if (clicks.Pressed())
                    configStep = 1;
                break;
            }
            if (scene == SCENE_CONFIG) {
                // The screen takes clicks once a frame of its own saw the buttons up: two polls
                // without a press, then page 2, text speed 4, the third opacity step and Exit.
                static const int points[4][2] = {{1082, 990}, {807, 461}, {117 + 78 * 2 + 36, 638}, {960, 1060}};
                if (configStep < 3) {
                    // The wheel, which this screen does not read, turned away from the player:
                    // the play screen afterwards must not take it for its own and open the log.
                    in.wheel = 2;
                    ++configStep;
                    break;
                }
                const int k = configStep - 3;
                if (k < 4) {
                    click(Px(points[k][0]), Px(points[k][1]));
                    if (clicks.Pressed())
                        ++configStep;
                }
                break;
            }
            if (backlogStep == 1 || backlogStep == 2) {
                if (scene == SCENE_BACKLOG) {
                    backlogStep = 2;
                    click(Px(1666), Px(565));   // the view's close button
                } else if (backlogStep == 2) {
                    backlogStep = 3;
                }
                break;
            }
            if (choicePending && choiceUiActive) {
                // Box k spans design y 100k + 100 to 100k + 200.
                click(Px(400), Px(100 * static_cast<int>(options.branch) + 150));
                break;
            }
            if (options.ctrlSkip) {
                in.keys[KEY_LCONTROL] = 1;
                in.mouseX = Px(300);
                in.mouseY = Px(900);
                break;
            }
            if (holdClick && !StageSettled() && ++holdFrames < 80)
                break;
            holdClick = false;
            holdFrames = 0;
            click(Px(300), Px(900));   // on the message window, away from its buttons
            break;
        case Phase::Movie:
            KitAutomationAdvanceClock(40);
            if (scene == SCENE_TITLE) {
                phase = Phase::TitleAgain;
                titleFrames = 0;
            }
            break;
        case Phase::TitleAgain:
            if (++titleFrames > 5)
                click(Px(1498), Px(987));   // Exit
            if (titleFrames > 300) {
                in.close = true;
                record.closedByTest = true;
            }
            break;
        }
    });

    KitAutomationSetPresentHook([&](int frame) {
        record.frames = frame + 1;
        if (scene == SCENE_MOVIE)
            record.reachedMovie = true;
        if (record.reachedMovie && scene == SCENE_TITLE)
            record.backAtTitleAfterMovie = true;
        if (scene == SCENE_BACKLOG)
            record.backlogOpened = true;
        if (record.backlogOpened && scene == SCENE_PLAY)
            record.backlogClosedToPlay = true;
        if (scene == SCENE_PLAY && scriptStore.name[0])
            record.scripts.insert(scriptStore.name);
        const int ran = scriptStore.currentLine - 1;
        if (scene == SCENE_PLAY && ran >= 0 && ran < scriptStore.lineCount) {
            const std::string line = scriptStore.lines[ran];
            record.commands.insert(line.substr(0, line.find(',')));
        }
        if (scene == SCENE_CONFIG)
            record.configOpened = true;
        if (record.configOpened && scene == SCENE_PLAY) {
            record.configClosedToPlay = true;
            record.speedsAfterConfig.insert(textSpeed);
            for (const KitDrawCall& d : KitAutomationFrameDrawLog())
                if (d.path == "./01/Window_Message.png")
                    record.windowAlphasAfterConfig.insert(d.blendParam);
        }
        // Script errors of this frame, with the script and the line that ran. A label line is
        // no command: the line a choice jumps to runs with that trace, whatever the script.
        const std::vector<std::string>& traces = KitAutomationTraceLines();
        for (; tracesSeen < traces.size(); ++tracesSeen) {
            // A place of an image that was never loaded: the story shows nothing there.
            if (traces[tracesSeen].find("の画像は登録されていないみたいだ") != std::string::npos)
                record.failures.push_back(scriptStore.baseName + ": " + traces[tracesSeen]);
            if (traces[tracesSeen].find("スクリプトエラー") == std::string::npos)
                continue;
            const int index = scriptStore.currentLine - 1;
            const std::string line = index >= 0 && index < scriptStore.lineCount ? ToUtf8(scriptStore.lines[index]) : "";
            if (line.rfind("@@label ", 0) == 0 && traces[tracesSeen].find("スクリプトエラー(") == 0)
                continue;
            std::string trace = traces[tracesSeen];
            while (!trace.empty() && trace.back() == '\n')
                trace.pop_back();
            record.scriptErrors.push_back(scriptStore.baseName + ": " + trace + " " + line);
        }
        const std::vector<KitDrawCall>& log = KitAutomationFrameDrawLog();
        for (const KitDrawCall& d : log) {
            if (!d.text.empty())
                record.texts.insert(d.text);
            if (!d.path.empty())
                record.images.insert(d.path);
        }
        if (options.ctrlSkip || scene != SCENE_PLAY)
            return;
        // Narration shows no name plate; the next day's title is not under a fading CG.
        if (FrameShowsText(log, "遠くで、町の時計台の鐘が鳴った。")) {
            for (const KitDrawCall& d : log)
                if (d.text == "ミナ")
                    record.failures.push_back("the narration of the bell shows Mina's name plate");
        }
        if (FrameShowsText(log, "―― 翌日へ ――") && cgShown)
            record.failures.push_back("the next day's title is drawn while a CG is shown");
        for (const Checkpoint& c : checkpoints) {
            if (record.checkpointsSeen.count(c.what) || !FrameShowsText(log, c.text))
                continue;
            if (!StageSettled()) {
                holdClick = true;   // look again once the picture has settled
                continue;
            }
            record.checkpointsSeen.insert(c.what);
            const KitDrawCall* d = FindDraw(log, c.image);
            if (!d) {
                record.failures.push_back(std::string(c.what) + ": " + c.image + " not drawn");
                continue;
            }
            if (c.rect.x2 != 0 && (d->x1 != c.rect.x1 || d->y1 != c.rect.y1 || d->x2 != c.rect.x2 || d->y2 != c.rect.y2))
                record.failures.push_back(std::string(c.what) + ": drawn at (" + std::to_string(d->x1) + ", " +
                                          std::to_string(d->y1) + ")-(" + std::to_string(d->x2) + ", " +
                                          std::to_string(d->y2) + ")");
            std::vector<uint8_t> rgba;
            int w = 0, h = 0;
            if (!KitAutomationReadBackBuffer(rgba, w, h) || c.probeX >= w || c.probeY >= h) {
                record.failures.push_back(std::string(c.what) + ": no frame to read back");
                continue;
            }
            const uint8_t* p = &rgba[(static_cast<size_t>(c.probeY) * w + c.probeX) * 4];
            if (!c.colour(p[0], p[1], p[2])) {
                // The frame is kept in the test's folder for a look.
                const std::string file = std::string("failed-") + std::to_string(frame) + ".png";
                WritePngFile(file, w, h, [&](int x, int y) {
                    const uint8_t* q = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                    return (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | 0xFF;
                });
                record.failures.push_back(std::string(c.what) + ": pixel (" + std::to_string(p[0]) + ", " +
                                          std::to_string(p[1]) + ", " + std::to_string(p[2]) + ") in " +
                                          GetCurrentFolder() + "/" + file);
            }
        }
    });

    record.exitCode = WinMain();
    KitAutomationUninstall();
    return record;
}

bool Drew(const PlayRecord& r, const std::string& utf8)
{
    for (const std::string& t : r.texts)
        if (t.find(utf8) != std::string::npos)
            return true;
    return false;
}

bool Exists(const char* path)
{
    struct stat st {};
    return stat(path, &st) == 0;
}

void ExpectWholePlay(const PlayRecord& r, const PlayOptions& o)
{
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.closedByTest) << "the program did not end through the title's Exit";
    EXPECT_TRUE(r.scriptErrors.empty());
    for (const std::string& line : r.scriptErrors)
        ADD_FAILURE() << line;
    EXPECT_FALSE(Exists("errors.txt"));
    EXPECT_EQ(r.scripts, (std::set<std::string>{"./script/kvo.qdz7", "./script/kvo2.qdz7"}));
    EXPECT_TRUE(r.reachedMovie);
    EXPECT_TRUE(r.backAtTitleAfterMovie);

    // The message text of both scripts, and only the chosen branch.
    for (const char* text : {"放課後の屋上。", "「あ、やっぱりここにいた！」", "―― 翌日へ ――", "翌日の夕方。", "「また来年も、一緒に来ようね。……約束だよ？」", "―― おしまい ――"})
        EXPECT_TRUE(Drew(r, text)) << text;
    const char* hill = "「わっ……見て！　流れ星！」";
    const char* home = "「そっか……用事があるなら仕方ないね」";
    EXPECT_EQ(Drew(r, hill), o.branch == Branch::Hill);
    EXPECT_EQ(Drew(r, home), o.branch == Branch::Home);
    for (const char* image : {"./01/01_bg.jpg", "./01/Window_Message.png", "./back/rooftop.jpg", "./back/town_festival.jpg",
                              "./07/usa_normal.png"})
        EXPECT_TRUE(r.images.count(image)) << image;
    EXPECT_TRUE(r.images.count(o.branch == Branch::Hill ? "./08/hoshi1.png" : "./08/hoshi2.png"));
    for (const char* command : kEffectCommands)
        EXPECT_TRUE(r.commands.count(command)) << command << " did not run";
    for (const char* image : {"./06/battleUI_normalMode.png", "./06/comWin.png", "./07/usa_cutin.png", "./back/blue.png"})
        EXPECT_TRUE(r.images.count(image)) << image;

    if (!o.ctrlSkip) {
        EXPECT_EQ(r.checkpointsSeen.size(), Checkpoints(o.branch).size());
    }
    for (const std::string& f : r.failures)
        ADD_FAILURE() << f;
    if (o.openBacklog) {
        EXPECT_TRUE(r.backlogOpened);
        EXPECT_TRUE(r.backlogClosedToPlay);
    }
    if (o.openConfig) {
        // The story went on with the speed and the opacity chosen there.
        EXPECT_TRUE(r.configOpened);
        EXPECT_TRUE(r.configClosedToPlay);
        EXPECT_EQ(r.speedsAfterConfig, std::set<int>{4});
        EXPECT_EQ(r.windowAlphasAfterConfig, std::set<int>{76});
        EXPECT_EQ(ReadParameterInt("speed"), 4);
        EXPECT_EQ(ReadParameterInt("window_pct"), 3);
        if (!o.openBacklog) {
            EXPECT_FALSE(r.backlogOpened) << "the wheel turned on the config screen opened the log";
        }
    }
}

// A save during the hill branch's time-passed wipe, played on, then loaded from the load
// screen: the night's narration stands over the night. Then the at-sign key suspends the loaded
// game and resumes it at the same line with the same stage (the choice was made before the
// save). At full screen, or in a 1280 x 720 window.
struct WipeSaveRecord {
    bool savedDuringWipe = false, loaded = false, resumed = false;
    std::set<std::string> nightImages;        // drawn with the night's narration after the load
    int suspendedLine = -1, resumedLine = -1;
    std::string suspendedMessage, resumedMessage;
    std::set<std::string> suspendedImages, resumedImages;
};

std::set<std::string> FrameImages()
{
    std::set<std::string> paths;
    for (const KitDrawCall& d : KitAutomationFrameDrawLog())
        if (!d.path.empty() && d.path.find("./01/") != 0)
            paths.insert(d.path);
    return paths;
}

WipeSaveRecord PlayWipeSaveLoadAndResume(bool fullScreen)
{
    WipeSaveRecord record;
    KitAutomationInstall();
    KitAutomationSetQuestionAnswer(fullScreen ? ANSWER_YES : ANSWER_NO);
    KitAutomationSetVirtualScreenSize(1920, 1080);
    enum class Step { Title, ToWipe, Saving, PlayOn, Loading, Loaded, Suspend, Resume } step = Step::Title;
    int polls = 0;     // in the current step
    int settled = 0;   // polls on the line where the game is suspended
    ClickPress clicks;
    auto at = [](int design, double scale) { return static_cast<int>(design * scale); };
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& in) {
        in.keys[KEY_AT] = 0;
        clicks.Begin(in);
        auto click = [&](int x, int y, int button = MOUSE_LEFT) {
            clicks.Click(in, at(x, xScale), at(y, yScale), button);
        };
        auto next = [&](Step s) {
            step = s;
            polls = 0;
        };
        ++polls;
        in.close = poll > kMaxPolls;
        const bool reading = scene == SCENE_PLAY && clickWait && !choicePending;
        switch (step) {
        case Step::Title:
            if (scene == SCENE_PLAY)
                next(Step::ToWipe);
            else if (polls > 5)
                click(1498, 527);   // Start
            break;
        case Step::ToWipe:
            if (choicePending && choiceUiActive)
                click(400, 250);   // box 1: to the hill
            else if (timePassedOn && timePhase == 0 && timeCoverEnd >= 30) {
                click(1553, 864);   // the window's Save button, while the disc covers the rooftop
                if (clicks.Pressed())
                    next(Step::Saving);
            } else
                click(300, 900);
            break;
        case Step::Saving:
            if (scene == SCENE_SAVE && !record.savedDuringWipe && polls > 4) {
                click(504, 197);   // slot 1
                record.savedDuringWipe = clicks.Pressed() && timePassedOn;
            } else if (scene == SCENE_SAVE && record.savedDuringWipe && polls > 10) {
                click(504, 197, MOUSE_RIGHT);   // back to the play screen
            } else if (scene == SCENE_PLAY && record.savedDuringWipe) {
                next(Step::PlayOn);
            }
            break;
        case Step::PlayOn:
            // On past the night's first lines, then the window's Load button.
            if (reading && scriptStore.currentLine > 30) {
                click(1553, 920);
                if (clicks.Pressed())
                    next(Step::Loading);
            } else
                click(300, 900);
            break;
        case Step::Loading:
            if (scene == SCENE_LOAD && polls > 4)
                click(504, 197);   // slot 1
            else if (scene == SCENE_PLAY && polls > 4 && scriptStore.currentLine == 24) {
                record.loaded = true;
                next(Step::Loaded);
            }
            break;
        case Step::Loaded:
            // The night's narration, then Mina on the hill: there the game is suspended.
            settled = reading && scriptStore.currentLine >= 29 ? settled + 1 : 0;
            if (settled > 40) {
                record.suspendedLine = scriptStore.currentLine;
                record.suspendedMessage = messageLines[0];
                record.suspendedImages = FrameImages();
                in.keys[KEY_AT] = 1;
                next(Step::Suspend);
            } else if (reading && scriptStore.currentLine < 29 && polls % 40 == 0)
                click(300, 900);
            break;
        case Step::Suspend:
            if (scene == SCENE_TITLE && polls > 10 && polls % 4 == 0)
                in.keys[KEY_AT] = 1;   // on the title: resume
            else if (scene == SCENE_PLAY && polls > 10)
                next(Step::Resume);
            break;
        case Step::Resume:
            if (polls == 40) {
                record.resumed = true;
                record.resumedLine = scriptStore.currentLine;
                record.resumedMessage = messageLines[0];
                record.resumedImages = FrameImages();
                in.close = true;
            }
            break;
        }
    });
    KitAutomationSetPresentHook([&](int) {
        if (step == Step::Loaded && scene == SCENE_PLAY && FrameShowsText(KitAutomationFrameDrawLog(), "そして夜。"))
            record.nightImages = FrameImages();
    });
    WinMain();
    KitAutomationUninstall();
    return record;
}

void ExpectWipeSaveLoadAndResume(bool fullScreen)
{
    ASSERT_TRUE(PrepareGame(SampleLayout::Plain));
    ASSERT_TRUE(ExecSqlForTest("UPDATE t_parameter SET window_size = 1"));
    WipeSaveRecord r = PlayWipeSaveLoadAndResume(fullScreen);
    EXPECT_EQ(windowWidth, fullScreen ? 1920 : 1280);
    EXPECT_TRUE(r.savedDuringWipe);
    EXPECT_TRUE(r.loaded);
    EXPECT_TRUE(r.nightImages.count("./back/hill_night.jpg")) << "the night's narration without the night";
    EXPECT_FALSE(r.nightImages.count("./back/rooftop.jpg")) << "the night's narration over the rooftop";
    EXPECT_TRUE(r.resumed);
    EXPECT_GE(r.suspendedLine, 29);
    EXPECT_EQ(r.resumedLine, r.suspendedLine);
    EXPECT_EQ(r.resumedMessage, r.suspendedMessage);
    EXPECT_EQ(r.resumedImages, r.suspendedImages);
}

// After each present: the frame that `keep` points at, when set, is read back into it, and
// `keep` is cleared.
void ReadBackWhenPresented(std::vector<uint8_t>*& keep)
{
    KitAutomationSetPresentHook([&keep](int) {
        if (!keep)
            return;
        int w = 0, h = 0;
        KitAutomationReadBackBuffer(*keep, w, h);
        keep = nullptr;
    });
}

// The at-sign key while the second script's display is on, past its call window, and after
// the blood overlay and the fall that follows it: the player reads, suspends, resumes, and the
// frame after the resume is the one left. At full screen, or in a 1280 x 720 window.
struct SuspendRecord {
    int line = -1;   // the second script's current line at the suspend
    bool resumed = false;
    int resumedLine = -1;
    std::vector<uint8_t> before, after;
};

std::vector<SuspendRecord> PlaySuspendAndResumeInTheSecondScript(bool fullScreen, const std::vector<int>& lines)
{
    std::vector<SuspendRecord> records;
    KitAutomationInstall();
    KitAutomationSetQuestionAnswer(fullScreen ? ANSWER_YES : ANSWER_NO);
    KitAutomationSetVirtualScreenSize(1920, 1080);
    enum class Step { Title, Playing, Reading, Suspended, Resumed } step = Step::Title;
    int polls = 0;
    ClickPress clicks;
    std::vector<uint8_t>* keep = nullptr;
    constexpr int kReading = 150;   // every sequence that runs while a message waits has ended
    constexpr int kResumed = 8;     // far fewer frames than any sequence takes
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& in) {
        clicks.Begin(in);
        in.keys[KEY_AT] = 0;
        auto click = [&](int x, int y) {
            clicks.Click(in, static_cast<int>(x * xScale), static_cast<int>(y * yScale));
        };
        auto next = [&](Step s) {
            step = s;
            polls = 0;
        };
        ++polls;
        in.close = poll > kMaxPolls;
        const bool reading = scene == SCENE_PLAY && clickWait && !choicePending && !sequenceWait && messageComplete;
        switch (step) {
        case Step::Title:
            if (scene == SCENE_PLAY)
                next(Step::Playing);
            else if (polls > 5)
                click(1498, 527);   // Start
            break;
        case Step::Playing:
            if (records.size() == lines.size()) {
                in.close = true;
            } else if (reading && std::string(scriptStore.name) == "./script/kvo2.qdz7" &&
                       scriptStore.currentLine == lines[records.size()]) {
                records.emplace_back();
                records.back().line = scriptStore.currentLine;
                next(Step::Reading);
            } else if (choicePending && choiceUiActive) {
                click(400, 250);   // box 1: to the hill
            } else if (reading && polls % 4 == 0) {
                click(300, 900);
            }
            break;
        case Step::Reading:
            if (polls == kReading)
                keep = &records.back().before;
            else if (polls > kReading + 1) {
                in.keys[KEY_AT] = 1;   // suspend
                next(Step::Suspended);
            }
            break;
        case Step::Suspended:
            if (scene == SCENE_TITLE && polls > 10 && polls % 4 == 0)
                in.keys[KEY_AT] = 1;   // on the title: resume
            else if (scene == SCENE_PLAY && polls > 10) {
                records.back().resumed = true;
                records.back().resumedLine = scriptStore.currentLine;
                next(Step::Resumed);
            }
            break;
        case Step::Resumed:
            if (polls == kResumed)
                keep = &records.back().after;
            else if (polls > kResumed + 1)
                next(Step::Playing);   // and on to the next line, in the resumed game
            break;
        }
    });
    ReadBackWhenPresented(keep);
    WinMain();
    KitAutomationUninstall();
    return records;
}

void ExpectSuspendAndResumeInTheSecondScript(bool fullScreen)
{
    ASSERT_TRUE(PrepareGame(SampleLayout::Plain));
    ASSERT_TRUE(ExecSqlForTest("UPDATE t_parameter SET window_size = 1"));
    // After the call window closed, with the display on; after the blood overlay; after the
    // fall that follows it.
    const std::vector<int> lines = {33, 59, 64};
    std::vector<SuspendRecord> records = PlaySuspendAndResumeInTheSecondScript(fullScreen, lines);
    EXPECT_EQ(windowWidth, fullScreen ? 1920 : 1280);
    ASSERT_EQ(records.size(), lines.size());
    for (const SuspendRecord& r : records) {
        const std::string where = "line " + std::to_string(r.line);
        EXPECT_TRUE(r.resumed) << where;
        EXPECT_EQ(r.resumedLine, r.line) << where;
        ASSERT_EQ(r.before.size(), static_cast<size_t>(windowWidth) * windowHeight * 4) << where;
        ASSERT_EQ(r.after.size(), r.before.size()) << where;
        size_t differing = 0;
        for (size_t i = 0; i < r.before.size(); i += 4)
            if (r.before[i] != r.after[i] || r.before[i + 1] != r.after[i + 1] || r.before[i + 2] != r.after[i + 2])
                ++differing;
        EXPECT_LE(differing * 1000, r.before.size() / 4)
            << where << ": " << differing * 100.0 / (r.before.size() / 4) << " % of the resumed frame differs";
    }
}

// How the player goes through the first scene to its choice: reading at a normal pace (a click
// once the message is whole and the stage has come to rest), the Skip button or Ctrl after
// the first click past the title card, or quick clicks 0.3 s apart.
enum class Pace { Read, SkipButton, Ctrl, QuickClicks };

struct ChoiceStage {
    bool reached = false;
    std::vector<uint8_t> frame;          // at the choice, once the stage has come to rest
    std::vector<std::string> slots;      // "slot x y" of each occupied character slot then
    bool resumed = false;
    std::vector<uint8_t> resumedFrame;   // the quick clicks' play suspended there and resumed
};

std::vector<std::string> CharacterSlots()
{
    std::vector<std::string> slots;
    for (int k = 1; k < kStageSlotCount; k++)
        if (stageSlots[k].slotNumber != 0)
            slots.push_back(std::to_string(k + 1) + " " + std::to_string(stageSlots[k].x) + " " +
                            std::to_string(stageSlots[k].y));
    return slots;
}

// One program run: from the title to the choice at each pace in turn, back to the title by the
// window's Title button in between.
std::vector<ChoiceStage> PlayToTheChoiceAtEachPace(bool fullScreen, const std::vector<Pace>& paces)
{
    std::vector<ChoiceStage> records;
    records.reserve(paces.size() + 2);   // the frame to keep is read into a record in place
    KitAutomationInstall();
    KitAutomationSetQuestionAnswer(fullScreen ? ANSWER_YES : ANSWER_NO);
    KitAutomationSetVirtualScreenSize(1920, 1080);
    enum class Step { Title, Story, AtChoice, Suspended, Resumed, Leave } step = Step::Title;
    int polls = 0;
    bool sawTitle = false;
    int quiet = 0;             // polls with the message whole and the stage at rest
    bool skipping = false;     // the Skip button took
    int lastClickTime = -1000;
    ClickPress clicks;
    std::vector<uint8_t>* keep = nullptr;
    KitAutomationSetInputScript([&](int poll, KitInjectedInput& in) {
        clicks.Begin(in);
        in.keys[KEY_AT] = 0;
        in.keys[KEY_LCONTROL] = 0;
        in.mouseX = static_cast<int>(300 * xScale);   // on the message window, away from its buttons
        in.mouseY = static_cast<int>(900 * yScale);
        auto click = [&](int x, int y) {
            clicks.Click(in, static_cast<int>(x * xScale), static_cast<int>(y * yScale));
        };
        auto next = [&](Step s) {
            step = s;
            polls = 0;
            quiet = 0;
        };
        ++polls;
        in.close = poll > 4 * kMaxPolls || records.size() > paces.size() + 1;
        if (in.close)
            return;
        // The first play reads; then one play at each pace.
        const Pace pace = records.size() <= 1 ? Pace::Read : paces[records.size() - 2];
        const bool whole = clickWait && messageComplete;
        switch (step) {
        case Step::Title:
            if (sawTitle && scene == SCENE_PLAY) {
                skipping = false;
                next(Step::Story);
            } else if (scene == SCENE_TITLE) {
                sawTitle = true;
                if (polls > 5)
                    click(1498, 527);   // Start
            }
            if (records.empty())
                records.emplace_back();
            break;
        case Step::Story:
            if (choicePending && choiceUiActive) {
                next(Step::AtChoice);
            } else if (pace == Pace::Read) {
                quiet = whole && StageSettled() ? quiet + 1 : 0;
                if (quiet > 30)
                    click(300, 900);
            } else if (pace == Pace::QuickClicks) {
                if (GetMilliseconds() - lastClickTime >= 300) {
                    click(300, 900);
                    if (clicks.Pressed())
                        lastClickTime = GetMilliseconds();
                }
            } else if (centredMode) {
                if (whole)
                    click(300, 900);   // the one click past the title card
            } else if (pace == Pace::Ctrl) {
                in.keys[KEY_LCONTROL] = 1;
            } else if (!skipping) {
                skipping = skipMode != 0;
                if (!skipping)
                    click(1784, 864);   // the window's Skip button
            }
            break;
        case Step::AtChoice:
            quiet = StageSettled() ? quiet + 1 : 0;
            if (quiet == 60) {
                records.back().reached = true;
                records.back().slots = CharacterSlots();
                keep = &records.back().frame;
            } else if (quiet > 61) {
                if (pace == Pace::QuickClicks) {
                    in.keys[KEY_AT] = 1;   // suspend
                    next(Step::Suspended);
                } else {
                    next(Step::Leave);
                }
            }
            break;
        case Step::Suspended:
            if (scene == SCENE_TITLE && polls > 10 && polls % 4 == 0)
                in.keys[KEY_AT] = 1;   // on the title: resume
            else if (scene == SCENE_PLAY && polls > 10)
                next(Step::Resumed);
            break;
        case Step::Resumed:
            if (polls == 8) {
                records.back().resumed = true;
                keep = &records.back().resumedFrame;
            } else if (polls > 9) {
                next(Step::Leave);
            }
            break;
        case Step::Leave:
            if (scene == SCENE_TITLE) {
                records.emplace_back();
                sawTitle = false;
                next(Step::Title);
            } else {
                click(1833, 976);   // the window's Title button
            }
            break;
        }
    });
    ReadBackWhenPresented(keep);
    WinMain();
    KitAutomationUninstall();
    if (records.size() > paces.size() + 1)
        records.resize(paces.size() + 1);
    return records;
}

// The percentage of the pixels above the message window (design y 0-759) in which two frames
// differ.
double StageDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const size_t rows = static_cast<size_t>(760 * yScale);
    const size_t pixels = rows * windowWidth;
    if (a.size() < pixels * 4 || b.size() < pixels * 4)
        return 100;
    size_t differing = 0;
    for (size_t i = 0; i < pixels * 4; i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2])
            ++differing;
    return differing * 100.0 / pixels;
}

// Skipping with the Skip button or with Ctrl, or clicking quickly, through the first scene
// leaves the stage at the choice as reading at a normal pace does (Mina where her move
// ends); the quick clicks' game suspended at the choice resumes with that stage.
void ExpectTheChoiceStageOfEveryPace(bool fullScreen)
{
    ASSERT_TRUE(PrepareGame(SampleLayout::Plain));
    // The sample's own text speed, at which a move outlasts a quick click.
    ASSERT_TRUE(ExecSqlForTest("UPDATE t_parameter SET window_size = 1, speed = 3"));
    const struct {
        Pace pace;
        const char* what;
    } paces[] = {{Pace::QuickClicks, "quick clicks"}, {Pace::Ctrl, "Ctrl"}, {Pace::SkipButton, "the Skip button"}};
    std::vector<Pace> order;
    for (const auto& p : paces)
        order.push_back(p.pace);
    const std::vector<ChoiceStage> records = PlayToTheChoiceAtEachPace(fullScreen, order);
    EXPECT_EQ(windowWidth, fullScreen ? 1920 : 1280);
    ASSERT_GE(records.size(), 1u);
    const ChoiceStage& read = records[0];
    ASSERT_TRUE(read.reached);
    ASSERT_FALSE(read.frame.empty());
    EXPECT_EQ(read.slots, std::vector<std::string>{"4 500 80"}) << "Mina after reading";
    for (size_t k = 0; k < std::size(paces); k++) {
        const char* what = paces[k].what;
        ASSERT_GT(records.size(), k + 1) << what;
        const ChoiceStage& other = records[k + 1];
        ASSERT_TRUE(other.reached) << what;
        EXPECT_EQ(other.slots, read.slots) << what;
        EXPECT_EQ(StageDifference(read.frame, other.frame), 0.0) << what << ": % of the stage that differs";
        if (paces[k].pace != Pace::QuickClicks)
            continue;
        EXPECT_TRUE(other.resumed);
        EXPECT_EQ(StageDifference(other.frame, other.resumedFrame), 0.0) << "% of the resumed stage that differs";
    }
}

class PlayTest : public ::testing::Test {
protected:
    void Run(const PlayOptions& o)
    {
        ASSERT_TRUE(PrepareGame(o.layout));
        PlayRecord r = Play(o);
        ExpectWholePlay(r, o);
    }
};

}  // namespace

TEST_F(PlayTest, ClicksThroughTheHillBranchWithTheBacklogInPlainFolders)
{
    Run({SampleLayout::Plain, Branch::Hill, false, true});
}

TEST_F(PlayTest, ClicksThroughTheHomeBranchWithArchivesAndTheConfigScreen)
{
    Run({SampleLayout::Archived, Branch::Home, false, false, true});
}

TEST_F(PlayTest, SkipsThroughTheHillBranchWithCtrlWithArchives)
{
    Run({SampleLayout::Archived, Branch::Hill, true, false});
}

TEST_F(PlayTest, SavesDuringTheWipeLoadsAndResumesAtFullScreen)
{
    ExpectWipeSaveLoadAndResume(true);
}

TEST_F(PlayTest, SavesDuringTheWipeLoadsAndResumesInA1280x720Window)
{
    ExpectWipeSaveLoadAndResume(false);
}

TEST_F(PlayTest, SuspendsAndResumesAfterTheCallWindowAndTheBloodAtFullScreen)
{
    ExpectSuspendAndResumeInTheSecondScript(true);
}

TEST_F(PlayTest, SuspendsAndResumesAfterTheCallWindowAndTheBloodInA1280x720Window)
{
    ExpectSuspendAndResumeInTheSecondScript(false);
}

TEST_F(PlayTest, SkipsAndClicksQuicklyToTheChoiceAsAReadPlayAtFullScreen)
{
    ExpectTheChoiceStageOfEveryPace(true);
}

TEST_F(PlayTest, SkipsAndClicksQuicklyToTheChoiceAsAReadPlayInA1280x720Window)
{
    ExpectTheChoiceStageOfEveryPace(false);
}

// A game folder deeper than an archive's whole path may be (1023 characters) plays as any:
// the rooftop behind the first messages comes from back.qdz7, and a save's thumbnail shows it.
// Each depth as a fresh program: just deeper than that, and near PATH_MAX.
class DeepFolderPlayTest : public ::testing::TestWithParam<size_t> {};

TEST_P(DeepFolderPlayTest, PlaysAndSavesInAGameFolderAtAnyDepth)
{
    const size_t depth = GetParam();
    ASSERT_TRUE(PrepareGame(SampleLayout::Archived, depth));
    ASSERT_EQ(GetCurrentFolder().size(), depth);
    testing::internal::CaptureStderr();
    const RooftopPlay r = PlaySampleToTheRooftop(true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("archive"), std::string::npos) << err;
    EXPECT_TRUE(r.backgroundShown) << "the rooftop's pixel is (" << r.backgroundPixel << ")";
    EXPECT_TRUE(r.saved);
    std::string thumbnail;
    {
        Database db(kDescriptionDb, true);
        Statement st(db, "SELECT Screen FROM t_save WHERE id = 1");
        if (st.step() && st.columnText(0))
            thumbnail = st.columnText(0);
    }
    ASSERT_FALSE(thumbnail.empty()) << "slot 1 names no thumbnail";
    int w = 0, h = 0;
    const std::vector<unsigned char> pixels = ReadPngFile(thumbnail, w, h);
    ASSERT_GE(w, 20) << thumbnail;
    const unsigned char* p = &pixels[(static_cast<size_t>(20) * w + 20) * 4];
    EXPECT_GT(p[0], p[2] + 30) << thumbnail << " shows (" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2])
                               << ") where the rooftop was";
}

INSTANTIATE_TEST_SUITE_P(Depths, DeepFolderPlayTest, ::testing::Values(size_t{1210}, size_t{4000}));
