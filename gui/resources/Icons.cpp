#include "gui/resources/Icons.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPixmap>
#include <QPixmapCache>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "plugins/kelvo/kernels/Merge.h"

// Resources of a static library must be registered by name, outside any namespace.
static void registerGuiResourcesOnce() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(GuiResources);
        return true;
    }();
    (void)registered;
}

namespace Ombrix {

namespace {

struct IconFile {
    /// A file of its own, or the stem of a grouping icon ("image_grouping_").
    const char* name;
    bool grouping;
};

// One row a PixmapEnum value, in the order of the values.
constexpr IconFile kIconFiles[] = {
#include "gui/resources/IconFiles.inc"
};
static_assert(sizeof(kIconFiles) / sizeof(kIconFiles[0]) == OMBRIX_PIXMAP_INTERP_CURVE_Z + 1,
              "one image a PixmapEnum value");

bool blackAndWhiteIcons() {
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    return settings && settings->getIconsBlackAndWhite();
}

QString cacheKey(PixmapEnum value, bool blackAndWhite, int size = -1) {
    QString key = QString::number(int(value));
    if (size >= 0) key += QLatin1Char('@') + QString::number(size);
    return key + (blackAndWhite ? QLatin1String("/Set2") : QLatin1String("/Set3"));
}

static_assert(OMBRIX_PIXMAP_MERGE_XOR - OMBRIX_PIXMAP_MERGE_ATOP + 1 == Kelvo::kMergeOperatorCount,
              "one icon a merge operator, in the operators' order");

bool isMergeOperatorIcon(PixmapEnum value) {
    return value >= OMBRIX_PIXMAP_MERGE_ATOP && value <= OMBRIX_PIXMAP_MERGE_XOR;
}

constexpr int kMergeIconSize = 32;
constexpr int kMergeIconSamples = 4;

/// What the operator makes of an orange disc A partly over a paler blue square B that darkens downwards, both a
/// little transparent, drawn through the merge effect's own pixel function: the picture is what the node does.
/// Each pixel averages 4 x 4 samples.
QImage drawMergeOperatorIcon(PixmapEnum value, int size) {
    const auto op = static_cast<Kelvo::MergeOperator>(value - OMBRIX_PIXMAP_MERGE_ATOP);
    const int n = size * kMergeIconSamples;
    constexpr float kDisc[4] = {1.f, 0.55f, 0.1f, 0.85f}, kSquare[4] = {0.35f, 0.55f, 0.95f, 0.85f};
    std::vector<float> a(4 * std::size_t(n)), b(a.size()), out(a.size());
    std::vector<float> sum(4 * std::size_t(size) * std::size_t(size), 0.f);
    for (int y = 0; y < n; ++y) {
        const double v = (y + 0.5) / n;
        const float shade = float(1.0 - 0.5 * std::clamp((v - 0.4) / 0.54, 0.0, 1.0));
        for (int x = 0; x < n; ++x) {
            const double u = (x + 0.5) / n;
            const bool inDisc = std::hypot(u - 0.38, v - 0.38) <= 0.32;
            const bool inSquare = u >= 0.4 && u <= 0.94 && v >= 0.4 && v <= 0.94;
            for (int c = 0; c < 4; ++c) {
                // Premultiplied, as the merge effect takes them.
                a[4 * x + c] = inDisc ? kDisc[c] * (c < 3 ? kDisc[3] : 1.f) : 0.f;
                b[4 * x + c] = inSquare ? kSquare[c] * (c < 3 ? kSquare[3] * shade : 1.f) : 0.f;
            }
        }
        Kelvo::mergeRow(op, a.data(), b.data(), out.data(), n);
        float* row = &sum[4 * std::size_t(y / kMergeIconSamples) * std::size_t(size)];
        for (int x = 0; x < n; ++x) {
            // Some operators leave the range (plus, minus, divide): the picture holds what can be shown.
            const float alpha = std::isfinite(out[4 * x + 3]) ? std::clamp(out[4 * x + 3], 0.f, 1.f) : 0.f;
            for (int c = 0; c < 4; ++c) {
                const float v = out[4 * x + c];
                row[4 * (x / kMergeIconSamples) + c] += c == 3 ? alpha : std::isfinite(v) ? std::clamp(v, 0.f, alpha) : 0.f;
            }
        }
    }
    QImage image(size, size, QImage::Format_RGBA8888_Premultiplied);
    const float scale = 255.f / (kMergeIconSamples * kMergeIconSamples);
    for (int y = 0; y < size; ++y) {
        uchar* line = image.scanLine(y);
        for (int i = 0; i < 4 * size; ++i) line[i] = uchar(std::lround(sum[4 * std::size_t(y) * size + i] * scale));
    }
    return image;
}

constexpr char kFontFamily[] = "DejaVu Sans";
constexpr const char* kFontFiles[] = {":/Resources/Fonts/DejaVuSans.ttf", ":/Resources/Fonts/DejaVuSans-Bold.ttf"};

}  // namespace

void initGuiResources() {
    registerGuiResourcesOnce();
}

QString pixmapPath(PixmapEnum value, bool blackAndWhite) {
    if (int(value) < 0 || int(value) > OMBRIX_PIXMAP_INTERP_CURVE_Z || isMergeOperatorIcon(value)) return {};
    const IconFile& file = kIconFiles[value];
    if (!file.grouping) return QStringLiteral(":/Resources/Images/") + QLatin1String(file.name);
    const QString set = blackAndWhite ? QStringLiteral("2") : QStringLiteral("3");
    return QStringLiteral(":/Resources/Images/GroupingIcons/Set") + set + QLatin1Char('/') + QLatin1String(file.name) +
           set + QStringLiteral(".png");
}

void getPixmapForEnum(PixmapEnum value, QPixmap* pixmap) {
    initGuiResources();
    const bool blackAndWhite = blackAndWhiteIcons();
    const QString key = cacheKey(value, blackAndWhite);
    if (QPixmapCache::find(key, pixmap)) return;
    if (isMergeOperatorIcon(value)) {
        *pixmap = QPixmap::fromImage(drawMergeOperatorIcon(value, kMergeIconSize));
        QPixmapCache::insert(key, *pixmap);
        return;
    }
    const QString path = pixmapPath(value, blackAndWhite);
    if (path.isEmpty() || !pixmap->load(path)) *pixmap = QPixmap();
    // A missing image is not cached, so that it is looked for again rather than remembered as null.
    if (!pixmap->isNull()) QPixmapCache::insert(key, *pixmap);
}

void getPixmapForEnum(PixmapEnum value, int size, QPixmap* pixmap) {
    const bool blackAndWhite = blackAndWhiteIcons();
    const QString key = cacheKey(value, blackAndWhite, size);
    if (QPixmapCache::find(key, pixmap)) return;
    if (isMergeOperatorIcon(value) && size > 0) {
        // Drawn at the size asked, so that small icons stay sharp.
        *pixmap = QPixmap::fromImage(drawMergeOperatorIcon(value, size));
        QPixmapCache::insert(key, *pixmap);
        return;
    }
    getPixmapForEnum(value, pixmap);
    if (pixmap->isNull() || std::max(pixmap->width(), pixmap->height()) == size) return;
    *pixmap = pixmap->scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmapCache::insert(key, *pixmap);
}

QString applicationFontFamily() {
    return QString::fromLatin1(kFontFamily);
}

QStringList applicationFontAliases() {
    return {QStringLiteral("Droid Sans")};
}

bool registerApplicationFonts() {
    initGuiResources();
    bool all = true;
    for (const char* file : kFontFiles) all = QFontDatabase::addApplicationFont(QLatin1String(file)) >= 0 && all;
    // Stores and style sheets of earlier versions name the interface font of those versions.
    for (const QString& alias : applicationFontAliases()) QFont::insertSubstitution(alias, applicationFontFamily());
    return all;
}

}  // namespace Ombrix
