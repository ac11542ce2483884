// How a plug-in is named and filed: its context strings, its label and its place in the menus.

#include <QString>
#include <stdexcept>

#include "engine/ofx/effect/OfxEffectInstance.h"
#include "ofx/Ofx.h"

namespace Ombrix {
namespace {

// The position in this array is the numeric value of the ContextEnum, so the order must follow the
// enum. Both mapping functions spell out the range 1 to 9; a new context needs an entry here and a
// wider range in each of them.
constexpr const char* kContextNames[] = {
    "",
    kOfxImageEffectContextGenerator,
    kOfxImageEffectContextFilter,
    kOfxImageEffectContextTransition,
    kOfxImageEffectContextPaint,
    kOfxImageEffectContextGeneral,
    kOfxImageEffectContextRetimer,
    kOfxImageEffectContextReader,
    kOfxImageEffectContextWriter,
    kOmbrixOfxImageEffectContextTracker,
};

/// Plug-ins of one maker that are filed by identifier, whatever grouping they declare.
struct FiledPlugins {
    // Whole identifiers, compared with their case: "tuttle.colorcube" is filed under Image, but
    // "tuttle.colorCube" under Other.
    std::initializer_list<const char*> ids;
    const char* prefix;  ///< null for none
    const char* grouping;
};

// Rows are searched from the top and the first match wins. The prefix becomes the outer menu and
// the grouping replaces the declared one: "tuttle.pngreader" ends up as Image, then Readers.
const FiledPlugins kFiledPlugins[] = {
    {{"tuttle.avreader", "tuttle.exrreader", "tuttle.imagemagickreader", "tuttle.jpeg2000reader", "tuttle.jpegreader",
      "tuttle.oiioreader", "tuttle.pngreader", "tuttle.rawreader", "tuttle.turbojpegreader"},
     "Image",
     "Readers"},
    {{"tuttle.avwriter", "tuttle.dpxwriter", "tuttle.exrwriter", "tuttle.jpeg2000writer", "tuttle.jpegwriter",
      "tuttle.oiiowriter", "tuttle.pngwriter", "tuttle.turbojpegwriter"},
     "Image",
     "Writers"},
    {{"tuttle.checkerboard", "tuttle.colorbars", "tuttle.colorcube", "tuttle.colorgradient", "tuttle.colorwheel",
      "tuttle.constant", "tuttle.inputbuffer", "tuttle.outputbuffer", "tuttle.ramp", "tuttle.seexpr"},
     nullptr,
     "Image"},
    {{"tuttle.bitdepth", "tuttle.colorgradation", "tuttle.colorspace", "tuttle.colorsuppress", "tuttle.colortransfer",
      "tuttle.colortransform", "tuttle.ctl", "tuttle.invert", "tuttle.lut", "tuttle.normalize"},
     nullptr,
     "Color"},
    {{"tuttle.ocio.colorspace", "tuttle.ocio.lut"}, "Color", "OCIO"},
    {{"tuttle.gamma", "tuttle.mathoperator"}, "Color", "Math"},
    {{"tuttle.channelshuffle"}, nullptr, "Channel"},
    {{"tuttle.component", "tuttle.fade", "tuttle.merge"}, nullptr, "Merge"},
    {{"tuttle.anisotropicdiffusion", "tuttle.anisotropictensors", "tuttle.blur", "tuttle.convolution",
      "tuttle.floodfill", "tuttle.localmaxima", "tuttle.nlmdenoiser", "tuttle.sobel", "tuttle.thinning"},
     nullptr,
     "Filter"},
    {{"tuttle.crop", "tuttle.flip", "tuttle.lensdistort", "tuttle.move2d", "tuttle.pinning", "tuttle.pushpixel",
      "tuttle.resize", "tuttle.swscale", "tuttle.warp"},
     nullptr,
     "Transform"},
    {{"tuttle.timeshift"}, nullptr, "Time"},
    {{"tuttle.text"}, nullptr, "Draw"},
    {{"tuttle.basickeyer", "tuttle.colorspacekeyer", "tuttle.histogramkeyer", "tuttle.idkeyer"}, nullptr, "Keyer"},
    {{"tuttle.colorCube", "tuttle.colorcubeviewer", "tuttle.diff", "tuttle.dummy", "tuttle.histogram",
      "tuttle.imagestatistics"},
     nullptr,
     "Other"},
    {{"tuttle.debugimageeffectapi"}, "Other", "Test"},
};

/// A maker that files its plug-ins under its own name unless their grouping starts with it already.
bool isMakersOwn(const QString& id, const QString& grouping, const char* idPrefix, const QString& name) {
    // Either the identifier or the grouping is enough. The grouping test wants a space after the
    // name, so "Sapphire Blur" matches and "Sapphires" does not.
    const bool matches =
        id.startsWith(idPrefix) || grouping.startsWith(name + " ") || grouping.startsWith(" " + name + " ");
    // A grouping such as "Sapphire/Blur" already has the maker as its outer menu; a prefix would
    // nest Sapphire within Sapphire.
    return matches && !grouping.startsWith(name + "/");
}

}  // namespace

std::string OfxEffectInstance::mapContextToString(ContextEnum context) {
    // The range is checked before indexing, so an enum value outside the table never reads beyond
    // it.
    const int index = static_cast<int>(context);
    return index >= 1 && index <= 9 ? kContextNames[index] : "";
}

// The reverse search, by exact text. An unknown context is an exception, with the text as its
// message, and not a neutral enum value, so callers must be ready to catch it.
ContextEnum OfxEffectInstance::mapToContextEnum(const std::string& context) {
    for (int index = 1; index <= 9; ++index) {
        if (context == kContextNames[index]) return static_cast<ContextEnum>(index);
    }
    throw std::invalid_argument(context);
}

QStringList AbstractOfxEffectInstance::makePluginGrouping(const std::string& pluginID, const std::string& grouping) {
    const QString id = QString::fromStdString(pluginID);
    // Backslashes become slashes first, because the tests below and the final split know just the
    // slash as separator.
    QString g = QString::fromStdString(grouping).replace('\\', '/');
    QStringList prefix;
    // One branch at most applies, so the order matters. Some branches add an outer menu and keep
    // the declared grouping, others replace the grouping, and the table is the last resort.
    if (isMakersOwn(id, g, "com.genarts.sapphire.", "Sapphire")) {
        prefix << "Sapphire";
    } else if (isMakersOwn(id, g, "com.genarts.monsters.", "Monsters")) {
        prefix << "Monsters";
    } else if (id == "uk.co.thefoundry.keylight.keylight" || id == "jp.co.ise.imagica:PrimattePlugin") {
        g = "Keyer";
    } else if (id == "uk.co.thefoundry.noisetools.denoise" || id.startsWith("com.rubbermonkey:FilmConvert")) {
        g = "Filter";
    } else if (id.startsWith("com.NewBlue.Titler")) {
        // Has to precede the general "com.NewBlue." test, which these identifiers match as well:
        // with the grouping "NewBlue Titles" they would land under NewBlue instead of Draw.
        g = "Draw";
    } else if (id.startsWith("com.FXHOME.HitFilm")) {
        // Turns the maker's dashes into menu levels: "HitFilm - Keying" becomes "HitFilm/Keying",
        // which splits into two.
        g.replace(" - ", "/");
    } else if (id.startsWith("com.redgiantsoftware.Universe") && g.startsWith("Universe ")) {
        // The declared text stays whole below the new menu: "Universe Blur" gives Universe, then
        // Universe Blur.
        prefix << "Universe";
    } else if (id.startsWith("com.NewBlue.") && g.startsWith("NewBlue ")) {
        prefix << "NewBlue";
    } else {
        for (const FiledPlugins& row : kFiledPlugins) {
            bool found = false;
            for (const char* filed : row.ids) found = found || pluginID == filed;
            if (!found) continue;
            if (row.prefix) prefix << row.prefix;
            g = row.grouping;
            break;
        }
    }
    // The outer menu comes first, if there is one. A grouping without a slash gives one level, and
    // Qt's split keeps empty parts, so "A//B" gives three levels with an empty one in the middle.
    return prefix + g.split('/');
}

std::string AbstractOfxEffectInstance::makePluginLabel(const std::string& shortLabel, const std::string& label,
                                                       const std::string& longLabel) {
    // The order of preference differs from the order of the arguments: the plain label, then the
    // short one, then the long one. The result is empty when all three are.
    if (!label.empty()) return label;
    return shortLabel.empty() ? longLabel : shortLabel;
}

}  // namespace Ombrix
