#pragma once

#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/base/geometry/RectI.h"

namespace Ombrix {

class Image;

/// What a histogram counts in each pixel.
enum HistogramModeEnum {
    eHistogramModeRGB,
    eHistogramModeAlpha,
    eHistogramModeLuminance,
    eHistogramModeRed,
    eHistogramModeGreen,
    eHistogramModeBlue,
};

/// Computes the histograms of the histogram panel in the background. A request that arrives while one is computed
/// replaces the earlier ones still waiting. Called from the main thread.
class HistogramCPU : public QThread {
    Q_OBJECT

public:
    HistogramCPU();
    /// Waits for the histogram being computed.
    ~HistogramCPU() override;

    /// Counts the values of `mode` in `area` of `image`, which holds RGBA floats, from `vmin` (included) to `vmax`
    /// (excluded) into `binsCount` bins. Pixels that the image does not hold are not counted, and an empty range
    /// counts nothing; other modes than those of `HistogramModeEnum` give empty histograms. The thread starts if
    /// it is not running.
    void computeHistogram(int mode, const std::shared_ptr<const Image>& image, const RectI& area, int binsCount,
                          double vmin, double vmax, int smoothingKernelSize);

    bool hasProducedHistogram() const;

    /// The newest histogram: the older ones are dropped with it, so that a later signal shows nothing stale. False,
    /// with the outputs untouched, when there is none.
    bool getMostRecentlyProducedHistogram(std::vector<float>* histogram1, std::vector<float>* histogram2,
                                          std::vector<float>* histogram3, unsigned int* binsCount,
                                          unsigned int* pixelsCount, int* mode, double* vmin, double* vmax,
                                          unsigned int* mipMapLevel);

    /// Drops the waiting requests and returns once the thread has ended. The next request starts it again.
    void quitAnyComputation();

Q_SIGNALS:
    /// From the worker thread, after each histogram.
    void histogramProduced();

private:
    struct Request {
        int binsCount = 0;
        int mode = 0;
        std::shared_ptr<const Image> image;
        RectI area;
        double vmin = 0.;
        double vmax = 0.;
        int smoothingKernelSize = 0;
    };

    struct Histogram {
        std::vector<float> histogram1, histogram2, histogram3;
        int mode = 0;
        unsigned binsCount = 0;
        unsigned pixelsCount = 0;
        double vmin = 0.;
        double vmax = 0.;
        unsigned mipMapLevel = 0;
    };

    void run() override;
    static Histogram compute(const Request& request);

    std::mutex _requestMutex;
    std::condition_variable _requestArrived;
    /// Only the newest request is kept.
    std::optional<Request> _request;
    bool _mustQuit = false;
    /// The thread was started and not yet joined.
    bool _isStarted = false;

    mutable std::mutex _producedMutex;
    std::optional<Histogram> _produced;
};

}  // namespace Ombrix
