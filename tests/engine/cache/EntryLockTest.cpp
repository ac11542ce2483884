#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "engine/cache/EntryLock.h"

namespace Ombrix::Test {
namespace {

using namespace std::chrono_literals;

// Five readers pass the lock on like a relay: each one lets go only once a newer one holds it, or after a while,
// so that without the writer's turn some reader always holds it and the writer never gets in.
TEST(EntryLock, AWriterGetsInWhileReadersKeepOverlapping) {
    EntryLock lock;
    std::atomic<int> acquisitions{0};
    std::atomic<bool> writerIn{false}, stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 5; ++i) {
        readers.emplace_back([&] {
            while (!stop && !writerIn) {
                const std::shared_lock reading(lock);
                const int ticket = ++acquisitions;
                const auto giveUp = std::chrono::steady_clock::now() + 50ms;
                while (acquisitions == ticket && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
            }
        });
    }
    while (acquisitions < 20) std::this_thread::yield();

    bool inWhileReadersRan = false;
    std::thread writer([&] {
        const std::unique_lock writing(lock);
        inWhileReadersRan = !stop;
        writerIn = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!writerIn && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    stop = true;
    writer.join();
    for (std::thread& reader : readers) reader.join();
    EXPECT_TRUE(inWhileReadersRan);
}

TEST(EntryLock, ReadingAgainWritingAgainAndReleasingElsewhereNeverLockUp) {
    EntryLock lock;
    lock.lock_shared();
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        lock.lock();
        writerIn = true;
        // The writer may read and write again.
        lock.lock_shared();
        lock.lock();
        lock.unlock();
        lock.unlock_shared();
        lock.unlock();
    });
    std::this_thread::sleep_for(20ms);
    // This thread reads already, so the waiting writer does not keep it out.
    lock.lock_shared();
    EXPECT_FALSE(writerIn);
    lock.unlock_shared();

    // A read lock released by another thread than its taker counts as released.
    std::thread([&] { lock.unlock_shared(); }).join();
    writer.join();
    EXPECT_TRUE(writerIn);

    // After the writer's turn, readers come in again, from any thread.
    std::thread([&] { lock.lock_shared(); }).join();
    lock.lock_shared();
    lock.unlock_shared();
    lock.unlock_shared();
    lock.lock();
    lock.unlock();
}

}  // namespace
}  // namespace Ombrix::Test
