/*
 * Counts pixel values into histograms on a worker thread that is fed through a slot for one
 * request and emptied through a slot for one result. computeHistogram() fills the request slot and
 * starts the thread if needed; run() empties it, computes with no lock held, fills the result slot
 * and emits the signal. The receiver then takes the result, which leaves that slot empty. Each
 * slot has its own mutex, so collecting a result does not wait for a request to be handed over.
 */
#include "engine/viewer/HistogramCPU.h"

#include <algorithm>
#include <climits>

#include "engine/base/math/Smooth1D.h"
#include "engine/image/Image.h"

namespace Ombrix {
namespace {

/// Fine bins per output bin: the counts are smoothed at this resolution, and each bin takes the middle one.
constexpr int kFineBinsPerBin = 5;

double valueOf(int mode, const float* rgba) {
    switch (mode) {
        case eHistogramModeAlpha:
            return rgba[3];
        case eHistogramModeLuminance:
            return static_cast<float>(0.299 * rgba[0] + 0.587 * rgba[1] + 0.114 * rgba[2]);
        case eHistogramModeGreen:
            return rgba[1];
        case eHistogramModeBlue:
            return rgba[2];
        default:
            return rgba[0];
    }
}

/// One histogram of `mode`. An image that is not of RGBA floats in memory has no pixels to count.
std::vector<float> countValues(int mode, const Image* image, const RectI& area, int binsCount, double vmin, double vmax,
                               int smoothingKernelSize) {
    if (binsCount <= 0) return {};
    // 256 bins give 1280 fine ones.
    const std::size_t fineCount = std::size_t{static_cast<unsigned>(binsCount)} * kFineBinsPerBin;
    std::vector<float> fine(fineCount, 0.f);

    const bool isReadable = image && image->getBitDepth() == eImageBitDepthFloat && image->getComponentsCount() == 4 &&
                            image->getStorageMode() == eStorageModeMemory;
    // An empty, reversed or NaN range fails this test, which also keeps the division below from
    // dividing by zero. The bins are then all zero, but still binsCount of them.
    if (isReadable && vmin < vmax) {
        const double size = static_cast<double>(fineCount);
        const double inverseRange = 1. / (vmax - vmin);
        const Image::ReadAccess access(image);
        for (int y = area.y1; y < area.y2; ++y) {
            for (int x = area.x1; x < area.x2; ++x) {
                const auto* pixel = reinterpret_cast<const float*>(access.pixelAt(x, y));
                if (!pixel) continue;
                const double value = valueOf(mode, pixel);
                // Written as a negated test so that NaN, which fails both comparisons, is skipped
                // too.
                if (!(value >= vmin && value < vmax)) continue;
                // Rounding can put a value just below vmax one past the last bin.
                const auto bin = static_cast<std::size_t>(std::max(0., (value - vmin) * size * inverseRange));
                // With 10 bins over 0 to 1 there are 50 fine ones: 0.37 gives 18.5, so fine bin
                // 18, which belongs to output bin 3.
                fine[std::min(bin, fineCount - 1)] += 1.f;
            }
        }
    }

    // The kernel is given in output bins and widened to fine ones, at least 5. The product is
    // taken in 64 bits because a large size would overflow an int.
    const std::int64_t kernelSize = std::int64_t{kFineBinsPerBin} * std::max(1, smoothingKernelSize);
    Smooth1D::iir_gaussianFilter1D(fine, saturateToInt(kernelSize));
    std::vector<float> bins(static_cast<std::size_t>(binsCount));
    for (std::size_t bin = 0; bin < bins.size(); ++bin) {
        // Output bin 3 reads fine bin 17, the middle of 15 to 19. The factor scales one fine bin
        // up to a whole bin: a flat 2 per fine bin gives 10.
        bins[bin] = fine[bin * kFineBinsPerBin + kFineBinsPerBin / 2] * kFineBinsPerBin;
    }
    return bins;
}

}  // namespace

HistogramCPU::HistogramCPU() = default;

HistogramCPU::~HistogramCPU() {
    // The thread must have ended before the members it uses are destroyed.
    quitAnyComputation();
}

void HistogramCPU::computeHistogram(int mode, const std::shared_ptr<const Image>& image, const RectI& area,
                                    int binsCount, double vmin, double vmax, int smoothingKernelSize) {
    std::unique_lock lock(_requestMutex);
    _request = Request{binsCount, mode, image, area, vmin, vmax, smoothingKernelSize};
    if (_isStarted) {
        lock.unlock();
        _requestArrived.notify_one();
        return;
    }
    _isStarted = true;
    // No notification is needed here: the request is already stored, and run() tests for it before
    // it sleeps.
    start(QThread::HighestPriority);
}

bool HistogramCPU::hasProducedHistogram() const {
    const std::lock_guard lock(_producedMutex);
    return _produced.has_value();
}

bool HistogramCPU::getMostRecentlyProducedHistogram(std::vector<float>* histogram1, std::vector<float>* histogram2,
                                                    std::vector<float>* histogram3, unsigned int* binsCount,
                                                    unsigned int* pixelsCount, int* mode, double* vmin, double* vmax,
                                                    unsigned int* mipMapLevel) {
    std::optional<Histogram> newest;
    {
        const std::lock_guard lock(_producedMutex);
        // Only the swap is done under the lock; the vectors are handed over after it.
        newest.swap(_produced);
    }
    if (!newest) return false;
    *histogram1 = std::move(newest->histogram1);
    *histogram2 = std::move(newest->histogram2);
    *histogram3 = std::move(newest->histogram3);
    *binsCount = newest->binsCount;
    *pixelsCount = newest->pixelsCount;
    *mode = newest->mode;
    *vmin = newest->vmin;
    *vmax = newest->vmax;
    *mipMapLevel = newest->mipMapLevel;
    return true;
}

void HistogramCPU::quitAnyComputation() {
    {
        const std::lock_guard lock(_requestMutex);
        if (!_isStarted) return;
        _mustQuit = true;
        _request.reset();
    }
    _requestArrived.notify_one();
    // Joined with the mutex released, since run() has to take it to see _mustQuit.
    wait();
    const std::lock_guard lock(_requestMutex);
    // Cleared only after the join; otherwise the thread could miss the order to quit, and wait()
    // would not return.
    _mustQuit = false;
    _isStarted = false;
}

void HistogramCPU::run() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(_requestMutex);
            _requestArrived.wait(lock, [this] { return _mustQuit || _request; });
            if (_mustQuit) return;
            request = std::move(*_request);
            // A moved-from optional still holds a value, so without the reset the loop would take
            // the same request again.
            _request.reset();
        }
        Histogram histogram = compute(request);
        {
            const std::lock_guard lock(_producedMutex);
            _produced = std::move(histogram);
        }
        // Emitted with no lock held, so a directly connected slot can collect the result without a
        // deadlock.
        Q_EMIT histogramProduced();
    }
}

HistogramCPU::Histogram HistogramCPU::compute(const Request& request) {
    Histogram histogram;
    histogram.mode = request.mode;
    histogram.binsCount = static_cast<unsigned>(std::max(0, request.binsCount));
    // The size of the requested area, not the number of pixels that were counted.
    histogram.pixelsCount = static_cast<unsigned>(std::clamp<std::int64_t>(request.area.area(), 0, UINT_MAX));
    histogram.vmin = request.vmin;
    histogram.vmax = request.vmax;
    histogram.mipMapLevel = request.image ? request.image->getMipMapLevel() : 0;

    const auto count = [&](int mode) {
        return countValues(mode, request.image.get(), request.area, request.binsCount, request.vmin, request.vmax,
                           request.smoothingKernelSize);
    };
    if (request.mode == eHistogramModeRGB) {
        histogram.histogram1 = count(eHistogramModeRed);
        histogram.histogram2 = count(eHistogramModeGreen);
        histogram.histogram3 = count(eHistogramModeBlue);
    } else if (request.mode > eHistogramModeRGB && request.mode <= eHistogramModeBlue) {
        // Relies on the order of the enum: alpha to blue lie after RGB, and a mode outside them
        // leaves all three histograms empty.
        histogram.histogram1 = count(request.mode);
    }
    return histogram;
}

}  // namespace Ombrix
