#include "plugins/support/Threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

#include "plugins/support/Error.h"
#include "plugins/support/ImageEffect.h"
#include "plugins/support/Suites.h"

namespace fx {

namespace {
struct Bands {
    Bands(const ImageEffect* e, int a, int b, int rows, const std::function<void(int, int)>* w)
        : effect(e), y1(a), y2(b), bandRows(rows), work(w) {}
    const ImageEffect* effect;
    int y1, y2, bandRows;
    const std::function<void(int, int)>* work;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> abortSeen{false};
    std::mutex errorMutex;
    std::exception_ptr error;

    int bandCount() const { return (y2 - y1 + bandRows - 1) / bandRows; }

    void run() {
        const int count = bandCount();
        for (int band = next.fetch_add(1); band < count && !stop.load(); band = next.fetch_add(1)) {
            try {
                if (effect && effect->aborted()) {
                    abortSeen = true;
                    stop = true;
                    return;
                }
                const int a = y1 + band * bandRows;
                (*work)(a, std::min(y2, a + bandRows));
            } catch (...) {
                std::lock_guard<std::mutex> lock(errorMutex);
                if (!error) error = std::current_exception();
                stop = true;
            }
        }
    }
};

void runBands(unsigned int, unsigned int, void* arg) {
    static_cast<Bands*>(arg)->run();
}
}  // namespace

void forEachRowBand(const ImageEffect* effect, int y1, int y2, const std::function<void(int, int)>& work) {
    if (y2 <= y1) return;
    const Suites& s = suites();
    unsigned int cpus = 1;
    if (s.threads && s.threads->multiThreadNumCPUs(&cpus) != kOfxStatOK) cpus = 1;
    cpus = std::max(1u, cpus);
    const int rows = y2 - y1;
    // A few bands per thread balance uneven rows; a band of at least a few rows keeps the overhead low.
    const int bandRows = std::max(1, std::min(rows, std::max(4, rows / int(cpus * 4))));
    Bands bands(effect, y1, y2, bandRows, &work);
    const unsigned int threadCount = std::min<unsigned int>(cpus, unsigned(bands.bandCount()));
    // Nested calls from a spawned thread stay on it, as hosts need not serve them.
    if (threadCount > 1 && s.threads && !s.threads->multiThreadIsSpawnedThread())
        s.threads->multiThread(&runBands, threadCount, &bands);
    // Whatever the host's threads left, or all of it without them.
    bands.run();
    if (bands.error) std::rethrow_exception(bands.error);
    if (bands.abortSeen) throw Aborted();
}

}  // namespace fx
