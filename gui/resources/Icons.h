#pragma once

#include <QString>
#include <QStringList>

#include "engine/base/PixmapEnum.h"

class QPixmap;

namespace Ombrix {

/// Registers the resource collection ":/Resources/" (images, fonts); later calls do nothing. Any call below makes it.
void initGuiResources();

/// The resource path of the icon: a fixed image under ":/Resources/Images/", or for a grouping icon the image of
/// the black-and-white set (Set2) or of the colour one (Set3). Empty for a value outside the table and for the
/// merge operators' icons, which are drawn rather than loaded.
QString pixmapPath(PixmapEnum value, bool blackAndWhite);

/// The icon at its own size, loaded once into the process-wide pixmap cache under a key that holds the icon set
/// of the preference "useBwIcons". Null for a value outside the table. Main thread.
void getPixmapForEnum(PixmapEnum value, QPixmap* pixmap);
/// The same scaled, aspect kept, so that its larger side is `size`; each size is cached. A merge operator's icon is
/// drawn at that size through the operator itself (32 x 32 at its own size).
void getPixmapForEnum(PixmapEnum value, int size, QPixmap* pixmap);

/// The family of the interface font that the resources bundle.
QString applicationFontFamily();
/// The family names that earlier versions stored and the preferences still name by default ("Droid Sans"); each
/// stands for the bundled family once `registerApplicationFonts` has run.
QStringList applicationFontAliases();
/// Registers the bundled interface fonts with the font database, and makes the family stand for "Droid Sans", the
/// font that earlier versions stored; false when a font could not be registered. Main thread, once the Qt
/// application exists.
bool registerApplicationFonts();

}  // namespace Ombrix
