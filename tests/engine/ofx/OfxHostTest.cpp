/*
 * Calls the application's OpenFX host as a plug-in would, through its methods and the C suites it
 * hands out, and checks the status codes and values that come back. The fixture starts the
 * application first, because host() reaches everything through appPTR; only the message formatting
 * test does without it. The threading tests share one pattern: spreadFunction notes in a Spread
 * what the host reported for each index, and the test reads the Spread once multiThread() has
 * returned. Tests that depend on a preference set its knob before they call the host.
 */
#include <pthread.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <fstream>
#include <new>
#include <stdexcept>
#include <thread>

#include "engine/app/Settings.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/ofx/host/OfxHost.h"
#include "engine/ofx/host/PluginLoading.h"
#include "engine/ofx/host/PluginMessage.h"
#include "hostsupport/effect/ImageEffectPlugin.h"
#include "hostsupport/effect/PluginCache.h"
#include "hostsupport/loading/PluginCache.h"
#include "tests/engine/ofx/OfxFixture.h"

namespace Ombrix::Test {
namespace {

using OfxHostServices = OfxTest;

// Looks the host up through appPTR on each call and keeps nothing, so it may be used only while
// the application exists.
OfxHost& host() {
    return *appPTR->getOFXHost();
}

// Turns a variable argument list into the va_list that formatPluginMessage() takes. The text is
// complete before va_end(), after which args may no longer be read.
std::string formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatPluginMessage(format, args);
    va_end(args);
    return text;
}

// Collects the values of a string property in index order. A property of dimension 0 gives an
// empty vector.
std::vector<std::string> strings(const OFX::Host::Property::Set& set, const char* name) {
    std::vector<std::string> values;
    for (int i = 0; i < set.getDimension(name); ++i) values.push_back(set.getStringProperty(name, i));
    return values;
}

TEST(PluginMessages, AreExpandedInFullAndAFormatThatCannotBeGivesItsOwnText) {
    // With the exclamation mark the result has 1001 characters, so text cut to a smaller fixed
    // buffer would not compare equal.
    const std::string long1000(1000, 'x');
    EXPECT_EQ(formatted("%s!", long1000.c_str()), long1000 + "!");
    EXPECT_EQ(formatted("%d and %s", 12, "more"), "12 and more");
    // A wide string that is not valid in the C locale makes the formatter fail.
    const wchar_t invalid[] = {static_cast<wchar_t>(0xD800), 0};
    // On failure the format comes back unexpanded, with its %ls still in it, so the message is not
    // lost.
    EXPECT_EQ(formatted("bad %ls", invalid), "bad %ls");
}

TEST_F(OfxHostServices, AnnouncesItsCapabilitiesAndItsName) {
    OFX::Host::Property::Set& props = host().getProperties();
    // The version is a pair of integers, major at index 0 and minor at index 1: 1 and 4 announce
    // API 1.4.
    EXPECT_EQ(props.getIntProperty(kOfxPropAPIVersion, 0), 1);
    EXPECT_EQ(props.getIntProperty(kOfxPropAPIVersion, 1), 4);
    EXPECT_EQ(props.getDimension(kOfxPropVersion), 3);
    EXPECT_EQ(props.getStringProperty(kOfxPropVersionLabel), "2.3.14");
    // Comparing whole vectors fixes the order of the contexts as well as their presence.
    EXPECT_EQ(strings(props, kOfxImageEffectPropSupportedContexts),
              (std::vector<std::string>{kOfxImageEffectContextGenerator, kOfxImageEffectContextFilter,
                                        kOfxImageEffectContextGeneral, kOfxImageEffectContextTransition}));
    EXPECT_EQ(props.getDimension(kOmbrixOfxImageEffectPropDefaultCursors), 20);
    EXPECT_EQ(props.getStringProperty(kOmbrixOfxImageEffectPropDefaultCursors, 18), "kOmbrixOfxBlankCursor");
    // Any non-null address will do here: the point is that the property stays null although a
    // handle was given.
    host().setOfxHostOSHandle(&props);
    EXPECT_EQ(props.getPointerProperty(kOfxPropHostOSHandle), nullptr) << "no platform window is handed out";

    const auto& suite = *static_cast<const OfxPropertySuiteV1*>(host().fetchSuite(kOfxPropertySuite, 1));
    char* name = nullptr;
    EXPECT_EQ(suite.propGetString(props.getHandle(), kOfxPropName, 0, &name), kOfxStatOK);
    EXPECT_EQ(std::string(name), appPTR->getCurrentSettings()->getHostName());
    // Index 0 gave the name; index 1 is refused with a status, not answered with a stale pointer.
    EXPECT_EQ(suite.propGetString(props.getHandle(), kOfxPropName, 1, &name), kOfxStatErrValue);
}

TEST_F(OfxHostServices, OffersRGBOnlyWhenThePreferencesDo) {
    OFX::Host::Property::Set& props = host().getProperties();
    auto& rgb = *appPTR->getCurrentSettings()->getKnobByNameAndType<KnobBool>("rgbSupport");
    for (const bool on : {false, true}) {
        rgb.setValue(on);
        // The set is filled from the preferences by this call, so it has to follow each change of
        // the knob before the list is read again.
        host().setProperties();
        const auto components = strings(props, kOfxImageEffectPropSupportedComponents);
        // RGB adds one entry, 6 instead of 5, and takes index 2, where motion vectors stand when
        // it is off.
        ASSERT_EQ(components.size(), on ? 6u : 5u);
        EXPECT_EQ(components[2], on ? kOfxImageComponentRGB : kFnOfxImageComponentMotionVectors);
    }
}

TEST_F(OfxHostServices, SendsPlugInMessagesToTheLogAndAnswersQuestionsYesWithoutAUser) {
    // Emptied first, so that the count below covers these three calls alone.
    appPTR->clearErrorLog_mt_safe();
    EXPECT_EQ(host().message(kOfxMessageWarning, "", "%d frames", 3), kOfxStatReplyDefault);
    EXPECT_EQ(host().message(kOfxMessageQuestion, "", "Sure?"), kOfxStatReplyYes);
    EXPECT_EQ(host().message("SomethingElse", "", "ignored"), kOfxStatReplyDefault);
    std::list<LogEntry> log;
    appPTR->getErrorLog_mt_safe(&log);
    // Only the warning is logged. The question is answered without an entry, and a message of an
    // unknown type is dropped with the default reply.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front().context, "Plug-in");
    EXPECT_EQ(log.front().message, "3 frames");
}

TEST_F(OfxHostServices, ChoosesTheContextAndAddsTheHostMask) {
    Plugin* record = appPTR->getPluginBinary(kProbeGainId, -1, -1, false);
    ASSERT_TRUE(record && record->getOfxPlugin());
    ContextEnum context = eContextNone;
    OFX::Host::ImageEffect::Descriptor* descriptor =
        OfxHost::getPluginContextAndDescribe(record->getOfxPlugin(), &context);
    ASSERT_TRUE(descriptor);
    // General wins over Filter.
    EXPECT_EQ(context, eContextGeneral);
    // Source has to be the only name returned; any other input in the list would fail the
    // comparison.
    EXPECT_EQ(OfxHost::getInputClipNames(*descriptor), std::vector<std::string>{"Source"});
}

TEST_F(OfxHostServices, RestoresTheEnclosingActionCallerWhenAnActionEnds) {
    // Made-up addresses that point at no object: they serve as identities to compare and must not
    // be dereferenced.
    auto* outer = reinterpret_cast<OfxImageEffectInstance*>(0x10);
    auto* inner = reinterpret_cast<OfxImageEffectInstance*>(0x20);
    OfxHost::setThreadAsActionCaller(outer, true);
    OfxHost::setThreadAsActionCaller(inner, true);
    EXPECT_EQ(OfxHost::getActionCaller(), inner);
    // Calls nest like a stack and end in reverse order. Ending inner brings back outer, and ending
    // outer leaves no caller.
    OfxHost::setThreadAsActionCaller(inner, false);
    EXPECT_EQ(OfxHost::getActionCaller(), outer);
    OfxHost::setThreadAsActionCaller(outer, false);
    EXPECT_EQ(OfxHost::getActionCaller(), nullptr);
    // A dialog request that names no instance outside any action goes nowhere.
    EXPECT_EQ(host().requestDialog(nullptr, nullptr, nullptr), kOfxStatFailed);
}

/// What the threads of one multi-thread call saw.
struct Spread {
    // One slot per index, so concurrent calls do not share one. There are 8, so a call that runs
    // spreadFunction must not ask for more.
    std::atomic<int> seenIndex[8] = {};
    std::atomic<int> spawned{0};
    std::atomic<int> calls{0};
    // The index that throws std::bad_alloc, then the one that throws std::runtime_error. No call
    // matches -1, so by default nothing throws.
    int throwAt[2] = {-1, -1};
};

void spreadFunction(unsigned int index, unsigned int /*count*/, void* data) {
    auto& spread = *static_cast<Spread*>(data);
    // 99 is none of the indices used here, so it shows up in seenIndex if the host leaves the
    // value unwritten.
    unsigned int reported = 99;
    host().multiThreadIndex(&reported);
    spread.seenIndex[index] = static_cast<int>(reported);
    spread.spawned += host().multiThreadIsSpawnedThread();
    // Counted before the throws below, so that a call that fails is still seen to have run.
    ++spread.calls;
    if (static_cast<int>(index) == spread.throwAt[0]) throw std::bad_alloc();
    if (static_cast<int>(index) == spread.throwAt[1]) throw std::runtime_error("no");
}

TEST_F(OfxHostServices, MultiThreadRunsEveryIndexAndTheLowestFailureDecides) {
    // The same results are required with the shared pool and with threads started for the call.
    for (const bool pool : {true, false}) {
        appPTR->getCurrentSettings()->getKnobByNameAndType<KnobBool>("useThreadPool")->setValue(pool);
        Spread spread;
        spread.throwAt[0] = 2;
        spread.throwAt[1] = 1;
        // Index 1 throws a runtime error and index 2 runs out of memory. The lower index decides,
        // so the answer is kOfxStatFailed whichever thread fails first.
        EXPECT_EQ(host().multiThread(spreadFunction, 4, &spread), kOfxStatFailed) << pool;
        // A failure does not stop the other indices: all four ran, including the two that threw.
        EXPECT_EQ(spread.calls, 4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(spread.seenIndex[i], i) << pool;
        EXPECT_EQ(spread.spawned, 4);

        Spread memory;
        memory.throwAt[0] = 2;
        // With index 2 as the only failure, its std::bad_alloc comes through as the memory status.
        EXPECT_EQ(host().multiThread(spreadFunction, 4, &memory), kOfxStatErrMemory);
    }
    EXPECT_EQ(host().multiThread(nullptr, 4, nullptr), kOfxStatFailed);
    // A count that no index can name, such as -1 passed unsigned, is refused before anything runs.
    Spread huge;
    EXPECT_EQ(host().multiThread(spreadFunction, static_cast<unsigned int>(-1), &huge), kOfxStatErrValue);
    EXPECT_EQ(huge.calls, 0);
}

TEST_F(OfxHostServices, MultiThreadRunsEveryIndexWhenTheSystemGivesNoMoreThreads) {
    // Without the pool the call has to start threads of its own, which is what the attributes
    // below prevent.
    appPTR->getCurrentSettings()->getKnobByNameAndType<KnobBool>("useThreadPool")->setValue(false);
    // Threads made from now on ask for a stack that no system gives.
    pthread_attr_t usual;
    pthread_attr_t impossible;
    ASSERT_EQ(pthread_getattr_default_np(&usual), 0);
    pthread_attr_init(&impossible);
    // 2 to the power of 46 bytes is 64 TiB of stack for each thread.
    pthread_attr_setstacksize(&impossible, std::size_t(1) << 46);
    ASSERT_EQ(pthread_setattr_default_np(&impossible), 0);
    Spread spread;
    const OfxStatus status = host().multiThread(spreadFunction, 4, &spread);
    // The default holds for the whole process, so it is put back before anything else can start a
    // thread. That is why the status is kept and checked later.
    pthread_setattr_default_np(&usual);
    pthread_attr_destroy(&impossible);
    pthread_attr_destroy(&usual);
    // Failing to start a thread is no error for the plug-in, as long as each index is run some
    // other way.
    EXPECT_EQ(status, kOfxStatOK);
    EXPECT_EQ(spread.calls, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(spread.seenIndex[i], i);
    EXPECT_EQ(appPTR->getNRunningThreads(), 0) << "no thread that did not start is counted";
}

TEST_F(OfxHostServices, MultiThreadOnTheCallingThreadStillReportsEachIndex) {
    auto& threads = *appPTR->getCurrentSettings()->getKnobByNameAndType<KnobInt>("noRenderThreads");
    // With -1 the host reports a single CPU and uses no further threads.
    threads.setValue(-1);
    unsigned int cpus = 0;
    EXPECT_EQ(host().multiThreadNumCPUS(&cpus), kOfxStatOK);
    EXPECT_EQ(cpus, 1u);

    Spread spread;
    // The last index throws, so the ones before it have already been through when the failure is
    // reported.
    spread.throwAt[1] = 3;
    EXPECT_EQ(host().multiThread(spreadFunction, 4, &spread), kOfxStatFailed);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(spread.seenIndex[i], i);

    Spread single;
    EXPECT_EQ(host().multiThread(spreadFunction, 1, &single), kOfxStatOK);
    EXPECT_EQ(single.seenIndex[0], 0);
    // A single call stays on the caller's thread, which does not count as spawned.
    EXPECT_EQ(single.spawned, 0);
}

TEST_F(OfxHostServices, AThreadCancelledInsideAMultiThreadCallUnwinds) {
    appPTR->getCurrentSettings()->getKnobByNameAndType<KnobInt>("noRenderThreads")->setValue(-1);
    // Static, because the function passed to multiThread() is a plain pointer and its lambda can
    // therefore capture nothing. It is reset for each count.
    static std::atomic<bool> entered;
    for (const unsigned int count : {1u, 2u}) {
        entered = false;
        bool returned = false;
        std::thread stalled([&] {
            const auto stalls = [](unsigned int, unsigned int, void*) {
                entered = true;
                // pause() is a cancellation point, so the pending cancel takes effect here, inside
                // the plug-in's function.
                for (;;) ::pause();
            };
            // glibc cancels a thread by unwinding its stack, and a handler that swallows this ends
            // the process. The host must let it pass both for a lone call and for one of several.
            host().multiThread(stalls, count, nullptr);
            returned = true;
        });
        while (!entered) std::this_thread::yield();
        ::pthread_cancel(stalled.native_handle());
        // Joining also makes it valid to read returned, which is not atomic.
        stalled.join();
        EXPECT_FALSE(returned) << count;
    }
}

TEST_F(OfxHostServices, MutexesAreRecursiveAndCreatedLockedAsAsked) {
    OfxMutexHandle mutex = nullptr;
    // Created with a count of 2, the mutex is held twice by this thread and needs two unlocks
    // before another can take it.
    ASSERT_EQ(host().mutexCreate(&mutex, 2), kOfxStatOK);
    // Tries from a second thread, since a recursive mutex would let its owner in again. A lock
    // that succeeds is undone on the thread that took it.
    const auto tryElsewhere = [&] {
        OfxStatus status = kOfxStatOK;
        std::thread([&] {
            status = host().mutexTryLock(mutex);
            if (status == kOfxStatOK) host().mutexUnLock(mutex);
        }).join();
        return status;
    };
    EXPECT_EQ(tryElsewhere(), kOfxStatFailed);
    EXPECT_EQ(host().mutexUnLock(mutex), kOfxStatOK);
    // One of the two locks is left, so the mutex is still held.
    EXPECT_EQ(tryElsewhere(), kOfxStatFailed);
    EXPECT_EQ(host().mutexUnLock(mutex), kOfxStatOK);
    EXPECT_EQ(tryElsewhere(), kOfxStatOK);
    EXPECT_EQ(host().mutexDestroy(mutex), kOfxStatOK);
    EXPECT_EQ(host().mutexLock(nullptr), kOfxStatErrBadHandle);
    EXPECT_EQ(host().mutexCreate(nullptr, 0), kOfxStatFailed);
}

TEST_F(OfxHostServices, AMutexHandleAndAHandleOfAnotherKindAreNotTakenForEachOther) {
    const auto& effects = *static_cast<const OfxImageEffectSuiteV1*>(host().fetchSuite(kOfxImageEffectSuite, 1));
    OfxMutexHandle mutex = nullptr;
    ASSERT_EQ(host().mutexCreate(&mutex, 0), kOfxStatOK);
    OfxPropertySetHandle props = nullptr;
    // The handles are opaque pointers, so the cast compiles; the host has to recognise the wrong
    // kind at run time and refuse it.
    EXPECT_EQ(effects.getPropertySet(reinterpret_cast<OfxImageEffectHandle>(mutex), &props), kOfxStatErrBadHandle);
    EXPECT_EQ(effects.imageMemoryFree(reinterpret_cast<OfxImageMemoryHandle>(mutex)), kOfxStatErrBadHandle);

    // A memory block handed in for a mutex is neither locked, nor unlocked, nor freed.
    OfxImageMemoryHandle block = nullptr;
    ASSERT_EQ(effects.imageMemoryAlloc(nullptr, 64, &block), kOfxStatOK);
    const auto asMutex = reinterpret_cast<OfxMutexHandle>(block);
    EXPECT_EQ(host().mutexLock(asMutex), kOfxStatErrBadHandle);
    EXPECT_EQ(host().mutexTryLock(asMutex), kOfxStatErrBadHandle);
    EXPECT_EQ(host().mutexUnLock(asMutex), kOfxStatErrBadHandle);
    EXPECT_EQ(host().mutexDestroy(asMutex), kOfxStatErrBadHandle);
    void* data = nullptr;
    // The block still locks and yields its memory, so the refused calls left it intact.
    EXPECT_EQ(effects.imageMemoryLock(block, &data), kOfxStatOK);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(effects.imageMemoryUnlock(block), kOfxStatOK);
    EXPECT_EQ(effects.imageMemoryFree(block), kOfxStatOK);

    // The same holds for the mutex after it was passed as an effect and as a memory block.
    EXPECT_EQ(host().mutexTryLock(mutex), kOfxStatOK);
    EXPECT_EQ(host().mutexUnLock(mutex), kOfxStatOK);
    EXPECT_EQ(host().mutexDestroy(mutex), kOfxStatOK);
}

TEST_F(OfxHostServices, MemoryBlocksOfNoBytesHaveNoPointer) {
    const auto none = host().newMemoryInstance(0);
    // A request for 0 bytes still gives an instance that can be asked; only its pointer is null.
    EXPECT_EQ(none->getPtr(), nullptr);
    const auto some = host().newMemoryInstance(64);
    EXPECT_NE(some->getPtr(), nullptr);
}

}  // namespace
}  // namespace Ombrix::Test
