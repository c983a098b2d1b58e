// Draws the program's icon at build time: a green shield holding a switch that is on, on a dark
// rounded tile. Writes the 256 x 256 RGBA picture as a C++ source (the window icon) and the same
// picture, downscaled, as a seven-size .ico for the executable's resources.
//
// Usage: make_icon <window_icon.cpp> <icon.ico>
// Host-only tool: standard C++ and nothing else, so the cross build can compile it for the host.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int SIZE = 256;
constexpr int SUBSAMPLES = 4;  // per axis, for anti-aliased edges
constexpr std::array<int, 7> ICO_SIZES = {16, 24, 32, 48, 64, 128, 256};

// Premultiplied colour, components 0..1.
struct Pixel {
    float r = 0, g = 0, b = 0, a = 0;
};

Pixel colour(float r, float g, float b, float a = 1.0f) {
    return {r / 255 * a, g / 255 * a, b / 255 * a, a};
}

Pixel mix(const Pixel& p, const Pixel& q, float t) {
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
            p.a + (q.a - p.a) * t};
}

// Porter-Duff "over" with `coverage` scaling the source.
void blend_over(Pixel& dst, const Pixel& src, float coverage) {
    const float k = 1.0f - src.a * coverage;
    dst.r = src.r * coverage + dst.r * k;
    dst.g = src.g * coverage + dst.g * k;
    dst.b = src.b * coverage + dst.b * k;
    dst.a = src.a * coverage + dst.a * k;
}

bool in_rounded_rect(float x, float y, float x0, float y0, float x1, float y1, float radius) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const float cx = std::clamp(x, x0 + radius, x1 - radius);
    const float cy = std::clamp(y, y0 + radius, y1 - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

bool in_circle(float x, float y, float cx, float cy, float radius) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// A heraldic shield: rounded shoulders, straight sides, then a convex curve to a point.
struct Shield {
    float cx = 128, top = 38, shoulder = 112, bottom = 226, half_width = 80, corner = 26;

    bool contains(float x, float y) const {
        if (y < top || y > bottom) return false;
        const float dx = std::abs(x - cx);
        if (y <= shoulder) {
            // The top edge dips slightly towards the middle, like a real shield's.
            const float dip = 6.0f * (1.0f - (dx / half_width) * (dx / half_width));
            if (y < top + dip) return false;
            return in_rounded_rect(x, y, cx - half_width, top, cx + half_width, bottom, corner) ||
                   (y > top + corner && dx <= half_width);
        }
        const float t = (y - shoulder) / (bottom - shoulder);
        return dx <= half_width * (1.0f - t * t);
    }
};

// Fraction of the pixel (px, py) covered by a shape, from a regular grid of samples.
template <class Inside>
float coverage(int px, int py, const Inside& inside) {
    int hits = 0;
    for (int sy = 0; sy < SUBSAMPLES; ++sy)
        for (int sx = 0; sx < SUBSAMPLES; ++sx)
            if (inside(px + (sx + 0.5f) / SUBSAMPLES, py + (sy + 0.5f) / SUBSAMPLES)) ++hits;
    return float(hits) / (SUBSAMPLES * SUBSAMPLES);
}

// Soft shadow: the shape's coverage averaged over a square neighbourhood.
template <class Inside>
float blurred(int px, int py, int radius, const Inside& inside) {
    int hits = 0, total = 0;
    for (int dy = -radius; dy <= radius; dy += 2)
        for (int dx = -radius; dx <= radius; dx += 2, ++total)
            if (inside(px + dx + 0.5f, py + dy + 0.5f)) ++hits;
    return float(hits) / float(total);
}

std::vector<Pixel> draw_icon() {
    std::vector<Pixel> image(SIZE * SIZE);
    const Shield shield;
    const Shield inner{128, 50, 116, 208, 66, 18};
    // The switch: a pill-shaped track with its knob on the right, i.e. switched on.
    const float track_x0 = 84, track_x1 = 172, track_y0 = 96, track_y1 = 140;
    const float knob_cx = 150, knob_cy = 118, knob_r = 17;

    const Pixel tile_top = colour(44, 50, 47), tile_bottom = colour(20, 23, 22);
    const Pixel green_top = colour(52, 230, 120), green_bottom = colour(0, 140, 62);
    const Pixel inner_top = colour(20, 190, 92), inner_bottom = colour(0, 112, 48);
    const Pixel track = colour(240, 252, 244), knob = colour(0, 120, 50);
    const Pixel shadow = colour(0, 0, 0, 0.45f), edge = colour(255, 255, 255, 0.10f);

    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            Pixel& p = image[y * SIZE + x];
            const float ty = float(y) / (SIZE - 1);

            const float tile = coverage(x, y, [](float fx, float fy) {
                return in_rounded_rect(fx, fy, 8, 8, 248, 248, 52);
            });
            blend_over(p, mix(tile_top, tile_bottom, ty), tile);
            // A faint rim of light along the tile's edge.
            const float tile_inner = coverage(x, y, [](float fx, float fy) {
                return in_rounded_rect(fx, fy, 10, 10, 246, 246, 50);
            });
            blend_over(p, edge, tile - tile_inner);

            const float drop = blurred(x, y, 6, [&](float fx, float fy) {
                return shield.contains(fx, fy - 6);
            });
            blend_over(p, shadow, drop * tile);

            blend_over(p, mix(green_top, green_bottom, ty),
                       coverage(x, y, [&](float fx, float fy) { return shield.contains(fx, fy); }));
            blend_over(p, mix(inner_top, inner_bottom, ty),
                       coverage(x, y, [&](float fx, float fy) { return inner.contains(fx, fy); }));

            blend_over(p, colour(0, 60, 25, 0.35f), blurred(x, y, 4, [&](float fx, float fy) {
                           return in_rounded_rect(fx, fy - 3, track_x0, track_y0, track_x1,
                                                  track_y1, 22);
                       }));
            blend_over(p, track, coverage(x, y, [&](float fx, float fy) {
                           return in_rounded_rect(fx, fy, track_x0, track_y0, track_x1, track_y1,
                                                  22);
                       }));
            blend_over(p, knob, coverage(x, y, [&](float fx, float fy) {
                           return in_circle(fx, fy, knob_cx, knob_cy, knob_r);
                       }));
        }
    }
    return image;
}

// Area-weighted downscale in premultiplied space, so edges keep their colour.
std::vector<Pixel> downscale(const std::vector<Pixel>& src, int size) {
    if (size == SIZE) return src;
    std::vector<Pixel> out(size * size);
    const double scale = double(SIZE) / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Pixel sum;
            double weight = 0;
            const double x0 = x * scale, x1 = x0 + scale, y0 = y * scale, y1 = y0 + scale;
            for (int sy = int(y0); sy < int(std::ceil(y1)); ++sy) {
                const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = int(x0); sx < int(std::ceil(x1)); ++sx) {
                    const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
                    const Pixel& s = src[sy * SIZE + sx];
                    sum.r += float(s.r * w), sum.g += float(s.g * w), sum.b += float(s.b * w);
                    sum.a += float(s.a * w);
                    weight += w;
                }
            }
            const float k = float(1.0 / weight);
            out[y * size + x] = {sum.r * k, sum.g * k, sum.b * k, sum.a * k};
        }
    }
    return out;
}

std::uint8_t to_byte(float v) {
    return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Straight (not premultiplied) RGBA bytes, rows from the top.
std::vector<std::uint8_t> to_rgba(const std::vector<Pixel>& image) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(image.size() * 4);
    for (const Pixel& p : image) {
        const float k = p.a > 0 ? 1.0f / p.a : 0.0f;
        bytes.insert(bytes.end(), {to_byte(p.r * k), to_byte(p.g * k), to_byte(p.b * k),
                                   to_byte(p.a)});
    }
    return bytes;
}

void put_u16(std::string& out, unsigned v) {
    out += char(v & 0xff), out += char((v >> 8) & 0xff);
}
void put_u32(std::string& out, std::uint32_t v) {
    put_u16(out, v & 0xffff), put_u16(out, v >> 16);
}

// One icon image: a 32-bit DIB, bottom-up BGRA, then an all-clear AND mask (alpha decides).
std::string ico_image(const std::vector<std::uint8_t>& rgba, int size) {
    const int mask_stride = ((size + 31) / 32) * 4;
    std::string out;
    put_u32(out, 40);
    put_u32(out, std::uint32_t(size));
    put_u32(out, std::uint32_t(size * 2));  // colour and mask rows together
    put_u16(out, 1);
    put_u16(out, 32);
    put_u32(out, 0);
    put_u32(out, std::uint32_t(size * size * 4 + mask_stride * size));
    for (int i = 0; i < 4; ++i) put_u32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &rgba[(y * size + x) * 4];
            out += char(p[2]), out += char(p[1]), out += char(p[0]), out += char(p[3]);
        }
    }
    out.append(std::size_t(mask_stride * size), '\0');
    return out;
}

std::string ico_file(const std::vector<Pixel>& image) {
    std::vector<std::string> images;
    for (int size : ICO_SIZES) images.push_back(ico_image(to_rgba(downscale(image, size)), size));

    std::string out;
    put_u16(out, 0);
    put_u16(out, 1);  // icon, not cursor
    put_u16(out, unsigned(images.size()));
    std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = ICO_SIZES[i];
        out += char(size == 256 ? 0 : size);  // 0 stands for 256
        out += char(size == 256 ? 0 : size);
        out += '\0';
        out += '\0';
        put_u16(out, 1);
        put_u16(out, 32);
        put_u32(out, std::uint32_t(images[i].size()));
        put_u32(out, offset);
        offset += std::uint32_t(images[i].size());
    }
    for (const std::string& image_bytes : images) out += image_bytes;
    return out;
}

std::string icon_source(const std::vector<std::uint8_t>& rgba) {
    std::string out =
        "// Generated at build time by tools/make_icon.cpp; do not edit.\n"
        "#include \"shell/window_icon.h\"\n\n"
        "namespace tirzel {\n\n"
        "const std::uint8_t WINDOW_ICON[WINDOW_ICON_BYTES] = {\n";
    char number[8];
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        std::snprintf(number, sizeof number, "%u,", unsigned(rgba[i]));
        out += number;
        if (i % 32 == 31) out += '\n';
    }
    out += "};\n\n}  // namespace tirzel\n";
    return out;
}

bool write_file(const char* path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    file.close();
    if (file) return true;
    std::fprintf(stderr, "make_icon: cannot write %s\n", path);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon <window_icon.cpp> <icon.ico>\n");
        return 2;
    }
    const std::vector<Pixel> image = draw_icon();
    if (!write_file(argv[1], icon_source(to_rgba(image)))) return 1;
    if (!write_file(argv[2], ico_file(image))) return 1;
    return 0;
}
