#pragma once

#include <memory>

#include <QString>
#include <QStringList>

namespace Ombrix {
class ImagePlaneDesc;
}

namespace Scripting {

class App;

/// Names an image plane: a layer name, a display name for its components, and the component names. Layers compare
/// and order by the descriptor they share: only a layer and its copies are equal.
class ImageLayer {
public:
    /// A new descriptor with those names; an empty pretty name labels its channels by their joined names.
    ImageLayer(const QString& layerName, const QString& componentsPrettyName, const QStringList& componentsNames);
    /// The names of `comps`, and a copy of it.
    explicit ImageLayer(const Ombrix::ImagePlaneDesc& comps);

    /// Built from the channels label and the channel names only; the low 32 bits of their hash.
    static int getHash(const ImageLayer& layer);

    bool isColorPlane() const;
    int getNumComponents() const;
    const QString& getLayerName() const { return _layerName; }
    const QString& getComponentsPrettyName() const { return _componentsPrettyName; }
    const QStringList& getComponentsNames() const { return _componentsNames; }

    bool operator==(const ImageLayer& other) const;
    bool operator<(const ImageLayer& other) const;

    /// Each call makes a new descriptor.
    static ImageLayer getNoneComponents();
    static ImageLayer getRGBAComponents();
    static ImageLayer getRGBComponents();
    static ImageLayer getAlphaComponents();
    static ImageLayer getBackwardMotionComponents();
    static ImageLayer getForwardMotionComponents();
    static ImageLayer getDisparityLeftComponents();
    static ImageLayer getDisparityRightComponents();

private:
    friend class App;

    QString _layerName;
    QString _componentsPrettyName;
    QStringList _componentsNames;
    std::shared_ptr<Ombrix::ImagePlaneDesc> _comps;
};

}  // namespace Scripting
