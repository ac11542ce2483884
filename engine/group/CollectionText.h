#pragma once

#include <QCoreApplication>

namespace Ombrix {

/// The translation context of messages about node collections. NodeCollection cannot declare it itself, because its
/// subclasses are Qt objects with contexts of their own.
struct CollectionText {
    Q_DECLARE_TR_FUNCTIONS(NodeCollection)
};

}  // namespace Ombrix
