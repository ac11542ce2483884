// Owned float images for the kernel and plug-in tests, and a way to have oiiotool compute the expected pixels.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/kelvo/kernels/Image.h"

namespace Kelvo::Test {

struct Pixels {
    Rect bounds;
    int components = 4;
    std::vector<float> values;

    Pixels() = default;
    Pixels(const Rect& r, int c = 4, float fill = 0)
        : bounds(r), components(c), values(std::size_t(r.width()) * r.height() * c, fill) {}

    float* at(int x, int y) {
        return values.data() + (std::size_t(y - bounds.y1) * bounds.width() + (x - bounds.x1)) * components;
    }
    const float* at(int x, int y) const { return const_cast<Pixels*>(this)->at(x, y); }
    std::ptrdiff_t rowBytes() const { return std::ptrdiff_t(sizeof(float)) * bounds.width() * components; }
    Image view() { return {values.data(), bounds, rowBytes(), components}; }
    ConstImage constView() const { return {values.data(), bounds, rowBytes(), components}; }
};

/// Values in [0, 1); premultiplied when there is an alpha.
inline Pixels noise(const Rect& r, int components, unsigned seed) {
    Pixels p(r, components);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    for (std::size_t i = 0; i < p.values.size(); i += components) {
        const float alpha = components == 4 ? unit(random) : 1;
        for (int c = 0; c < components; ++c)
            p.values[i + c] = components == 4 && c < 3 ? unit(random) * alpha : unit(random);
        if (components == 4) p.values[i + 3] = alpha;
    }
    return p;
}

/// Portable float maps keep their rows bottom first, as our images do. Three channels.
inline void writePfm(const std::string& path, const Pixels& p) {
    std::ofstream out(path, std::ios::binary);
    out << "PF\n" << p.bounds.width() << ' ' << p.bounds.height() << "\n-1.0\n";
    for (int y = p.bounds.y1; y < p.bounds.y2; ++y)
        for (int x = p.bounds.x1; x < p.bounds.x2; ++x) out.write(reinterpret_cast<const char*>(p.at(x, y)), 12);
}

/// The pixels of an image file as oiiotool reads them, at the origin with y up; empty when it cannot.
inline Pixels readWithOiiotool(const std::string& path) {
    const std::string command = "oiiotool --dumpdata --info '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string text;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) text.append(chunk, n);
    pclose(pipe);
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // "<path> : W x H, N channel, ..."
    int w = 0, h = 0, channels = 0;
    const std::size_t colon = line.find(" : ");
    if (colon == std::string::npos ||
        std::sscanf(line.c_str() + colon + 3, " %d x %d, %d channel", &w, &h, &channels) != 3 || w <= 0 || h <= 0)
        return {};
    Pixels p({0, 0, w, h}, channels);
    int seen = 0;
    while (std::getline(lines, line)) {
        int x = 0, y = 0, used = 0;
        if (std::sscanf(line.c_str(), " Pixel (%d, %d):%n", &x, &y, &used) != 2 || x < 0 || y < 0 || x >= w || y >= h)
            continue;
        std::istringstream values(line.substr(used));
        float* out = p.at(x, h - 1 - y);
        for (int c = 0; c < channels; ++c) values >> out[c];
        ++seen;
    }
    return seen == w * h ? p : Pixels{};
}

/// Runs oiiotool with `arguments`; false when it fails.
inline bool oiiotool(const std::string& arguments) {
    const std::string command = "oiiotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace Kelvo::Test
