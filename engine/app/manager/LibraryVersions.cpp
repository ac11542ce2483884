// The versions of the libraries the program was built with, and of those it found at run time.

#include <QMetaType>
#include <QVariant>
#include <cairo.h>
#include <list>

#include "engine/app/AppManager.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/base/time/SequenceTime.h"
#include "engine/python/EngineModule.h"
#include "engine/render/RenderStats.h"

namespace Ombrix {
namespace {

// The first part is fixed when the program is compiled and the second is asked of the loaded
// library, so "A / B" with two different values means that another build of the library was picked
// up at run time.
QString builtAndFound(const char* built, const char* found) {
    return QString::fromUtf8(built) + QStringLiteral(" / ") + QString::fromUtf8(found);
}

}  // namespace

QString AppManager::getQtVersion() const {
    return builtAndFound(QT_VERSION_STR, qVersion());
}

QString AppManager::getCairoVersion() const {
    return builtAndFound(CAIRO_VERSION_STRING, cairo_version_string());
}

// Gives the build-time version alone, with no " / " part. QStringLiteral takes only a string
// literal, so the macro must expand to a quoted string; the same goes for the three below.
QString AppManager::getHoedownVersion() const {
    return QStringLiteral(OMBRIX_MARKDOWN_VERSION);
}

QString AppManager::getBoostVersion() const {
    return QStringLiteral(OMBRIX_BOOST_VERSION);
}

QString AppManager::getCeresVersion() const {
    return QStringLiteral(OMBRIX_CERES_VERSION);
}

QString AppManager::getEigenVersion() const {
    return QStringLiteral(OMBRIX_EIGEN_VERSION);
}

void AppManager::registerEngineMetaTypes() const {
    // Qt finds the argument types of a queued signal by name, so each string must match the
    // spelling in the signal's signature, and this must run before such a connection is made.
    qRegisterMetaType<SequenceTime>("SequenceTime");
    qRegisterMetaType<std::list<double>>("std::list<double>");
    qRegisterMetaType<ViewSpec>("ViewSpec");
    qRegisterMetaType<ViewIdx>("ViewIdx");
    // Registers QVariant under a second name, for signatures that spell it "Variant".
    qRegisterMetaType<QVariant>("Variant");
    qRegisterMetaType<RenderStatsPtr>("RenderStatsPtr");
    qRegisterMetaType<RenderStatsMap>("RenderStatsMap");
}

void AppManager::initBuiltinPythonModules() {
    Python::registerEngineModule();
}

}  // namespace Ombrix
