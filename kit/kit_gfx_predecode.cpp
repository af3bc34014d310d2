// Kit graphics: images decoded ahead. PredecodeImageFiles reads the files at once (the file
// layer stays on the game's thread) and decodes them on worker threads; LoadImageToGraph of the
// same path then takes the pixels, waiting only for a decode still running, and decodes a file
// no worker has started itself. The game's load calls stay synchronous.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "kit/kit.h"
#include "kit/kit_gfx_local.h"

namespace {

constexpr unsigned kMaxWorkers = 4;

enum class JobState { Queued, Running, Done };

struct Job {
    std::vector<unsigned char> data;
    JobState state = JobState::Queued;
    uint64_t contentKey = 0;
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    bool decoded = false;
};

struct Predecoder {
    std::mutex lock;
    std::condition_variable done;
    std::deque<std::shared_ptr<Job>> queue;
    std::unordered_map<std::string, std::shared_ptr<Job>> jobs;   // by path, until taken
    std::vector<std::thread> workers;
    unsigned running = 0;   // workers that have not finished their loop

    // Workers end by themselves once the queue is empty; a run that never ended the kit still
    // waits for them here.
    ~Predecoder()
    {
        for (std::thread& worker : workers)
            if (worker.joinable()) worker.join();
    }
};

Predecoder predecoder;

void Decode(Job& job)
{
    job.decoded = KitDecodeImage(job.data, job.rgba, job.width, job.height);
    job.data = {};
}

// Takes queued jobs until none is left, then ends.
void WorkerLoop()
{
    std::unique_lock<std::mutex> guard(predecoder.lock);
    while (!predecoder.queue.empty()) {
        std::shared_ptr<Job> job = predecoder.queue.front();
        predecoder.queue.pop_front();
        job->state = JobState::Running;
        guard.unlock();
        Decode(*job);
        guard.lock();
        job->state = JobState::Done;
        predecoder.done.notify_all();
    }
    predecoder.running--;
}

}  // namespace

int PredecodeImageFiles(const char* const* paths, int count)
{
    if (!kitGfx.started || !paths || count <= 0) return 0;
    int queued = 0;
    std::vector<std::pair<std::string, std::shared_ptr<Job>>> fresh;
    for (int i = 0; i < count; i++) {
        if (!paths[i] || !*paths[i]) continue;
        auto job = std::make_shared<Job>();
        if (!KitReadWholeFile(paths[i], job->data)) continue;   // the load will report it
        job->contentKey = KitContentKey(job->data);
        fresh.emplace_back(paths[i], std::move(job));
    }
    std::lock_guard<std::mutex> guard(predecoder.lock);
    for (auto& [path, job] : fresh) {
        if (predecoder.jobs.count(path)) continue;   // already on its way
        predecoder.queue.push_back(job);
        predecoder.jobs.emplace(path, job);
        queued++;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned wanted = std::min<unsigned>({kMaxWorkers, cores, static_cast<unsigned>(predecoder.queue.size())});
    while (predecoder.running < wanted) {
        predecoder.running++;
        predecoder.workers.emplace_back(WorkerLoop);
    }
    return queued;
}

bool KitTakePredecoded(const char* path, std::vector<uint8_t>& rgba, int& width, int& height, bool& decoded,
                       uint64_t& contentKey)
{
    std::shared_ptr<Job> job;
    {
        std::unique_lock<std::mutex> guard(predecoder.lock);
        auto it = predecoder.jobs.find(path);
        if (it == predecoder.jobs.end()) return false;
        job = it->second;
        predecoder.jobs.erase(it);
        if (job->state == JobState::Queued) {
            // No worker has it yet: decoded here rather than waited for.
            predecoder.queue.erase(std::find(predecoder.queue.begin(), predecoder.queue.end(), job));
            job->state = JobState::Running;
            guard.unlock();
            Decode(*job);
            guard.lock();
            job->state = JobState::Done;
        }
        predecoder.done.wait(guard, [&] { return job->state == JobState::Done; });
    }
    rgba = std::move(job->rgba);
    width = job->width;
    height = job->height;
    decoded = job->decoded;
    contentKey = job->contentKey;
    return true;
}

void KitPredecodeEnd()
{
    {
        std::lock_guard<std::mutex> guard(predecoder.lock);
        predecoder.queue.clear();
    }
    for (std::thread& worker : predecoder.workers) worker.join();
    std::lock_guard<std::mutex> guard(predecoder.lock);
    predecoder.workers.clear();
    predecoder.jobs.clear();   // pixels decoded for images never loaded
    predecoder.running = 0;
}
