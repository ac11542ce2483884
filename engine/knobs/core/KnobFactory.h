#pragma once

#include <QString>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// Creates parameters: populated, and appended to their holder unless that is null. The label is also the first
/// script name. Needs no application; any thread.
class KnobFactory {
public:
    /// Null if no class has that type name.
    static KnobIPtr createKnob(const std::string& typeName, KnobHolder* holder, const std::string& label,
                               int dimension = 1, bool declaredByPlugin = true);

    template <typename K>
    static std::shared_ptr<K> createKnob(KnobHolder* holder, const std::string& label, int dimension = 1,
                                         bool declaredByPlugin = true) {
        return std::dynamic_pointer_cast<K>(
            createKnob(K::typeNameStatic(), holder, label, dimension, declaredByPlugin));
    }

    /// A double of four or more dimensions made with a Qt label shows no slider.
    template <typename K>
    static std::shared_ptr<K> createKnob(KnobHolder* holder, const QString& label, int dimension = 1,
                                         bool declaredByPlugin = true) {
        std::shared_ptr<K> knob = createKnob<K>(holder, label.toStdString(), dimension, declaredByPlugin);
        if constexpr (std::is_same_v<K, KnobDouble>) {
            if (knob && dimension >= 4) knob->disableSlider();
        }
        return knob;
    }

    template <typename K>
    static std::shared_ptr<K> createKnob(KnobHolder* holder, const char* label, int dimension = 1,
                                         bool declaredByPlugin = true) {
        return createKnob<K>(holder, std::string(label), dimension, declaredByPlugin);
    }
};

}  // namespace Ombrix
