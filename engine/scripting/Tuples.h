#pragma once

// Plain values that scripts receive from multi-dimensional parameters and pass to the expression utilities.

namespace Scripting {

struct Int2DTuple {
    int x = 0;
    int y = 0;
};

struct Int3DTuple {
    int x = 0;
    int y = 0;
    int z = 0;
};

struct Double2DTuple {
    double x = 0.;
    double y = 0.;
};

struct Double3DTuple {
    double x = 0.;
    double y = 0.;
    double z = 0.;
};

struct ColorTuple {
    double r = 0.;
    double g = 0.;
    double b = 0.;
    double a = 0.;
};

}  // namespace Scripting
