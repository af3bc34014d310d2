// Kit movie graphs: an MP4 read whole through the file layer and played on the kit clock. The
// decoding runs in the movie decoder, a process of its own (kit_movie_decoder.h), one per open
// movie: each step of the play asks it to bring pictures and sound up to the clock. Its pictures
// arrive in a memory file that both map and go from there into an SDL texture; its sound goes
// into a stream voice of the mixer.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kit/kit.h"
#include "kit/kit_automation.h"
#include "kit/kit_internal.h"
#include "kit/kit_movie_decoder.h"
#include "kit/kit_sound_local.h"

extern char** environ;

namespace {

// A decoder that has not answered in this time is taken for stuck: it is stopped and its movie
// ends, so a broken file never holds up the game.
constexpr int kDecoderAnswerTimeoutMs = 10000;

struct KitMovie {
    pid_t decoder = -1;
    int channel = -1;                // our end of the decoder's socket
    bool broken = false;             // the decoder died or stopped answering
    int width = 0, height = 0;
    const uint8_t* picture = nullptr;   // the decoder's picture file, mapped read-only
    bool pictureNew = false;         // the decoder holds a picture not yet converted
    bool rgbaDirty = false;          // the picture file holds what the texture does not
    uint64_t uploads = 0;            // pictures put into the texture: its content version
    SDL_Texture* texture = nullptr;
    SDL_Renderer* renderer = nullptr;

    StreamVoice voice;
    int64_t audioPushedFrames = 0;   // mixer-rate frames handed to the voice since the start
    int64_t lastVideoEndMs = 0;
    bool videoEnded = false, demuxEnded = false;

    bool playing = false;
    bool looping = false;
    bool ended = false;
    int startClock = 0;              // kit clock at the start of the play
};

// The decoder program could not be started: logged once, and it holds for the run (every movie
// open then fails at once). Game thread only.
bool decoderCannotStart = false;
std::string decoderPathOverride;   // automation
std::vector<pid_t> liveDecoders;

// The decoder program: beside the running program when it is there (an installed game), else
// where the build put it.
std::string DecoderPath()
{
    if (!decoderPathOverride.empty()) return decoderPathOverride;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string path(self, static_cast<size_t>(n));
        path = path.substr(0, path.rfind('/') + 1) + KIT_MOVIE_DECODER_NAME;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return KIT_MOVIE_DECODER_PATH;
}

void DecoderCannotStart(const char* why)
{
    if (!decoderCannotStart) SDL_Log("movies cannot be played: %s", why);
    decoderCannotStart = true;
}

// Ends the decoder and gives how it ended (as waitpid tells it). One that still runs is stopped:
// its work is of no use any more, and a stuck one would never end.
int StopDecoder(KitMovie& m)
{
    if (m.channel >= 0) close(m.channel);
    m.channel = -1;
    int status = 0;
    if (m.decoder > 0) {
        kill(m.decoder, SIGKILL);
        while (waitpid(m.decoder, &status, 0) < 0 && errno == EINTR) {}
        liveDecoders.erase(std::find(liveDecoders.begin(), liveDecoders.end(), m.decoder));
    }
    m.decoder = -1;
    return status;
}

// The descriptor moved above the ones the decoder receives, so that putting one in its place
// cannot close another before it is passed.
int AboveDecoderFds(int fd)
{
    if (fd < 0 || fd > kDecoderMovieFd) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kDecoderMovieFd + 1);
    close(fd);
    return moved;
}

// Starts the decoder with the movie's bytes; false when it cannot be started.
bool StartDecoder(KitMovie& m, const std::vector<unsigned char>& bytes)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    m.channel = pair[0];
    pair[1] = AboveDecoderFds(pair[1]);
    const int movieFd = AboveDecoderFds(memfd_create("movie", MFD_CLOEXEC));
    bool written = movieFd >= 0 && pair[1] >= 0;
    for (size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = write(movieFd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<size_t>(n);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], kDecoderChannelFd);
    posix_spawn_file_actions_adddup2(&actions, movieFd, kDecoderMovieFd);
    const std::string path = DecoderPath();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = written ? posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) : -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pair[1] >= 0) close(pair[1]);
    if (movieFd >= 0) close(movieFd);
    if (spawned != 0) {
        if (spawned > 0) DecoderCannotStart((path + ": " + std::strerror(spawned)).c_str());
        return false;
    }
    m.decoder = pid;
    liveDecoders.push_back(pid);
    return true;
}

// Reads size bytes of the answer; false when the decoder has gone or keeps silent. With fd, an
// SCM_RIGHTS descriptor that comes with the bytes is put there.
bool ReceiveAll(KitMovie& m, void* data, size_t size, int* fd = nullptr)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        pollfd waitFor{m.channel, POLLIN, 0};
        const int ready = poll(&waitFor, 1, kDecoderAnswerTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        DecoderMessage message(p, size);
        const ssize_t n = recvmsg(m.channel, &message.header, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message.header); c; c = CMSG_NXTHDR(&message.header, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            int passed = -1;
            std::memcpy(&passed, CMSG_DATA(c), sizeof passed);
            if (fd && *fd < 0) *fd = passed;
            else close(passed);
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void EndPlay(KitMovie& m)
{
    m.playing = false;
    m.ended = true;
    MixerGuard guard;
    m.voice.playing = false;
}

// Sends a request and takes in the answer: the play's state, and sound for the voice. A decoder
// that has died or does not answer is stopped and its movie ends where it is.
bool Ask(KitMovie& m, DecoderOp op, int64_t elapsedMs = 0, bool convert = false, DecoderAnswer* out = nullptr,
         int* fd = nullptr)
{
    if (m.broken) return false;
    const DecoderRequest request{op, kMixerRate, elapsedMs, convert};
    DecoderAnswer a{};
    bool ok = send(m.channel, &request, sizeof request, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request) &&
              ReceiveAll(m, &a, sizeof a, fd) && a.audioFrames >= 0 && a.audioFrames <= INT32_MAX / 2;
    std::vector<float> sound;
    if (ok && a.audioFrames > 0) {
        sound.resize(static_cast<size_t>(a.audioFrames) * 2);
        ok = ReceiveAll(m, sound.data(), sound.size() * sizeof(float));
    }
    if (!ok) {
        m.broken = true;
        if (op == DecoderOp::Open) return false;   // the open tells why
        SDL_Log("movie: the decoder stopped; the movie ends here");
        StopDecoder(m);
        EndPlay(m);
        return false;
    }
    if (a.pictureChanged) m.rgbaDirty = true;
    m.pictureNew = a.pictureWaiting;
    m.videoEnded = a.videoEnded;
    m.demuxEnded = a.demuxEnded;
    m.lastVideoEndMs = a.lastVideoEndMs;
    if (!sound.empty()) {
        MixerGuard guard;
        m.voice.queue.insert(m.voice.queue.end(), sound.begin(), sound.end());
        m.audioPushedFrames += a.audioFrames;
    }
    if (out) *out = a;
    return true;
}

void DestroyMovie(void* object)
{
    auto* m = static_cast<KitMovie*>(object);
    MixerRemoveStream(&m->voice);
    StopDecoder(*m);
    if (m->picture) munmap(const_cast<uint8_t*>(m->picture), static_cast<size_t>(m->width) * m->height * 4);
    // A texture of a renderer that is gone went with it.
    if (m->texture && m->renderer == KitRenderer()) SDL_DestroyTexture(m->texture);
    delete m;
}

void Rewind(KitMovie& m)
{
    Ask(m, DecoderOp::Rewind);
    m.lastVideoEndMs = 0;
    m.audioPushedFrames = 0;
    MixerGuard guard;
    m.voice.queue.clear();
    m.voice.readFrame = 0;
}

// Brings pictures and sound up to the kit clock and notices the end; with convert, the picture
// on show is also put into the picture file.
void Advance(KitMovie& m, bool convert = false)
{
    if (!m.playing) {
        if (convert && m.pictureNew) Ask(m, DecoderOp::Convert);
        return;
    }
    const int64_t elapsed = static_cast<int64_t>(GetMilliseconds()) - m.startClock;
    if (!Ask(m, DecoderOp::Advance, elapsed, convert)) {
        EndPlay(m);   // a movie whose decoder has gone plays no further
        return;
    }
    const int64_t audioEndMs = m.audioPushedFrames * 1000 / kMixerRate;
    if (m.videoEnded && m.demuxEnded && elapsed >= m.lastVideoEndMs && elapsed >= audioEndMs) {
        if (m.looping) {
            Rewind(m);
            m.startClock = GetMilliseconds();
            Advance(m, convert);
            return;
        }
        EndPlay(m);
    }
}

KitMovie* FindMovie(KitHandle movie)
{
    if (KitEnded()) return nullptr;
    return static_cast<KitMovie*>(KitHandleGet(movie, KitHandleKind::Movie));
}

// Starts the decoder and opens the movie in it: its size and first picture.
bool OpenMovie(KitMovie& m, const std::vector<unsigned char>& bytes)
{
    if (decoderCannotStart || !StartDecoder(m, bytes)) return false;
    DecoderAnswer a{};
    int pictureFd = -1;
    const bool answered = Ask(m, DecoderOp::Open, 0, false, &a, &pictureFd);
    if (!answered) {
        // A decoder that exits with 127 before its first answer could not run at all (its
        // libraries are missing, say); one that crashed or gave up met a broken file.
        const int status = StopDecoder(m);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            DecoderCannotStart("the movie decoder did not start");
    }
    bool ok = answered && a.ok && pictureFd >= 0 && a.width > 0 && a.height > 0 &&
              static_cast<int64_t>(a.width) * a.height <= kDecoderMaxPixels;
    if (ok) {
        m.width = a.width;
        m.height = a.height;
        void* p = mmap(nullptr, static_cast<size_t>(m.width) * m.height * 4, PROT_READ, MAP_SHARED, pictureFd, 0);
        ok = p != MAP_FAILED;
        if (ok) m.picture = static_cast<const uint8_t*>(p);
    }
    if (pictureFd >= 0) close(pictureFd);
    m.rgbaDirty = ok;
    return ok;
}

}  // namespace

KitHandle KitLoadMovieGraph(const char* path)
{
    if (KitEnded() || !path) return -1;
    std::vector<unsigned char> bytes;
    if (!KitReadWholeFile(path, bytes) || bytes.empty()) return -1;
    auto* m = new KitMovie;
    if (!OpenMovie(*m, bytes)) {
        DestroyMovie(m);
        return -1;
    }
    const KitHandle handle = KitHandleCreate(KitHandleKind::Movie, m, DestroyMovie);
    if (handle <= 0) {
        DestroyMovie(m);
        return -1;
    }
    MixerAddStream(&m->voice);
    return handle;
}

SDL_Texture* KitMovieCurrentTexture(void* movie)
{
    auto* m = static_cast<KitMovie*>(movie);
    if (!m) return nullptr;
    Advance(*m, true);
    SDL_Renderer* renderer = KitRenderer();
    if (!renderer) return nullptr;
    if (m->renderer != renderer || !m->texture) {
        // The old renderer took its textures with it.
        m->renderer = renderer;
        m->texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, m->width,
                                       m->height);
        m->rgbaDirty = true;
        if (!m->texture) return nullptr;
    }
    if (m->rgbaDirty) {
        SDL_UpdateTexture(m->texture, nullptr, m->picture, m->width * 4);
        m->rgbaDirty = false;
        m->uploads++;
    }
    return m->texture;
}

SDL_Texture* KitMovieShownTexture(void* movie)
{
    auto* m = static_cast<KitMovie*>(movie);
    return m && m->renderer == KitRenderer() ? m->texture : nullptr;
}

uint64_t KitMovieFrameVersion(void* movie)
{
    auto* m = static_cast<KitMovie*>(movie);
    return m ? m->uploads : 0;
}

bool KitMovieSize(void* movie, int* width, int* height)
{
    auto* m = static_cast<KitMovie*>(movie);
    if (!m) return false;
    if (width) *width = m->width;
    if (height) *height = m->height;
    return true;
}

// playType 3 loops; any other plays once. pos is accepted and not used.
int PlayGraphMovie(KitHandle movie, int playType, int /*pos*/)
{
    KitMovie* m = FindMovie(movie);
    if (!m) return -1;
    if (m->playing) return 0;
    if (m->ended) {
        Rewind(*m);
        m->ended = false;
    }
    m->looping = (playType == PLAY_LOOP);
    m->playing = true;
    m->startClock = GetMilliseconds();
    {
        MixerGuard guard;
        m->voice.playing = true;
    }
    Advance(*m);
    return 0;
}

int QueryGraphMovieState(KitHandle movie)
{
    KitMovie* m = FindMovie(movie);
    if (!m) return -1;
    Advance(*m);
    return m->playing ? 1 : 0;
}

int SetGraphMovieVolume(int volume, KitHandle movie)
{
    KitMovie* m = FindMovie(movie);
    if (!m) return -1;
    MixerGuard guard;
    m->voice.gain = static_cast<float>(std::clamp(volume, 0, 255)) / 255.0f;
    return 0;
}

void KitAutomationSetMovieDecoder(const char* path)
{
    decoderPathOverride = path ? path : "";
    decoderCannotStart = false;
}

std::vector<int> KitAutomationMovieDecoderPids() { return {liveDecoders.begin(), liveDecoders.end()}; }
