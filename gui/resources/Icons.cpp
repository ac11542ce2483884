#include "gui/resources/Icons.h"

#include <QFont>
#include <QFontDatabase>
#include <QPixmap>
#include <QPixmapCache>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"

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

constexpr char kFontFamily[] = "DejaVu Sans";
constexpr const char* kFontFiles[] = {":/Resources/Fonts/DejaVuSans.ttf", ":/Resources/Fonts/DejaVuSans-Bold.ttf"};

}  // namespace

void initGuiResources() {
    registerGuiResourcesOnce();
}

QString pixmapPath(PixmapEnum value, bool blackAndWhite) {
    if (int(value) < 0 || int(value) > OMBRIX_PIXMAP_INTERP_CURVE_Z) return {};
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
    const QString path = pixmapPath(value, blackAndWhite);
    if (path.isEmpty() || !pixmap->load(path)) *pixmap = QPixmap();
    // A missing image is not cached, so that it is looked for again rather than remembered as null.
    if (!pixmap->isNull()) QPixmapCache::insert(key, *pixmap);
}

void getPixmapForEnum(PixmapEnum value, int size, QPixmap* pixmap) {
    const bool blackAndWhite = blackAndWhiteIcons();
    const QString key = cacheKey(value, blackAndWhite, size);
    if (QPixmapCache::find(key, pixmap)) return;
    getPixmapForEnum(value, pixmap);
    if (pixmap->isNull() || std::max(pixmap->width(), pixmap->height()) == size) return;
    *pixmap = pixmap->scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmapCache::insert(key, *pixmap);
}

QString applicationFontFamily() {
    return QString::fromLatin1(kFontFamily);
}

bool registerApplicationFonts() {
    initGuiResources();
    bool all = true;
    for (const char* file : kFontFiles) all = QFontDatabase::addApplicationFont(QLatin1String(file)) >= 0 && all;
    // Stores and style sheets of earlier versions name the interface font of those versions.
    QFont::insertSubstitution(QStringLiteral("Droid Sans"), applicationFontFamily());
    return all;
}

}  // namespace Ombrix
