// Build step: draws the application icon and writes it as PNG files of the icon set and as the raw 32 x 32
// RGBA pixels of the default window icon.
//
//   larkspin_make_icons --png-dir DIR --rgba-header FILE
//
// The picture: a rounded square with a violet-to-pink gradient, and on it a white hub joined by white spokes
// to five small coloured nodes. Each pixel averages 8 x 8 samples, so edges stay smooth at every size.
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Color {
  double r, g, b, a;
};

constexpr double PI = 3.14159265358979323846;
constexpr Color TRANSPARENT{0, 0, 0, 0};
constexpr Color WHITE{1, 1, 1, 1};
constexpr Color VIOLET{124 / 255.0, 58 / 255.0, 237 / 255.0, 1};
constexpr Color PINK{236 / 255.0, 72 / 255.0, 153 / 255.0, 1};
constexpr Color NODE_COLORS[5] = {
    {34 / 255.0, 211 / 255.0, 238 / 255.0, 1},   // cyan
    {251 / 255.0, 191 / 255.0, 36 / 255.0, 1},   // amber
    {163 / 255.0, 230 / 255.0, 53 / 255.0, 1},   // lime
    {56 / 255.0, 189 / 255.0, 248 / 255.0, 1},   // sky
    {253 / 255.0, 164 / 255.0, 175 / 255.0, 1},  // rose
};

double rounded_square_distance(double x, double y, double half, double radius) {
  double qx = std::fabs(x - 0.5) - (half - radius);
  double qy = std::fabs(y - 0.5) - (half - radius);
  double outside = std::hypot(std::fmax(qx, 0.0), std::fmax(qy, 0.0));
  return outside + std::fmin(std::fmax(qx, qy), 0.0) - radius;
}

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
  t = std::fmin(1.0, std::fmax(0.0, t));
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The colour at one point of the unit square (x to the right, y downwards).
Color sample(double x, double y) {
  if (rounded_square_distance(x, y, 0.47, 0.22) > 0) return TRANSPARENT;
  double t = std::fmin(1.0, std::fmax(0.0, (x + y) / 2.0));
  Color color{VIOLET.r + (PINK.r - VIOLET.r) * t, VIOLET.g + (PINK.g - VIOLET.g) * t,
              VIOLET.b + (PINK.b - VIOLET.b) * t, 1};
  for (int i = 0; i < 5; ++i) {
    double angle = -PI / 2 + i * 2 * PI / 5;
    double nx = 0.5 + 0.29 * std::cos(angle), ny = 0.5 + 0.29 * std::sin(angle);
    if (segment_distance(x, y, 0.5, 0.5, nx, ny) < 0.03) color = WHITE;
  }
  for (int i = 0; i < 5; ++i) {
    double angle = -PI / 2 + i * 2 * PI / 5;
    double nx = 0.5 + 0.29 * std::cos(angle), ny = 0.5 + 0.29 * std::sin(angle);
    double d = std::hypot(x - nx, y - ny);
    if (d < 0.085) color = WHITE;
    if (d < 0.06) color = NODE_COLORS[i];
  }
  if (std::hypot(x - 0.5, y - 0.5) < 0.13) color = WHITE;
  return color;
}

std::vector<std::uint8_t> render(int size) {
  constexpr int SUB = 8;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;  // premultiplied sums
      for (int sy = 0; sy < SUB; ++sy) {
        for (int sx = 0; sx < SUB; ++sx) {
          Color c = sample((px + (sx + 0.5) / SUB) / size, (py + (sy + 0.5) / SUB) / size);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      std::size_t at = (static_cast<std::size_t>(py) * size + px) * 4;
      auto channel = [&](double premultiplied) {
        return static_cast<std::uint8_t>(a > 0 ? std::lround(255.0 * premultiplied / a) : 0);
      };
      rgba[at] = channel(r);
      rgba[at + 1] = channel(g);
      rgba[at + 2] = channel(b);
      rgba[at + 3] = static_cast<std::uint8_t>(std::lround(255.0 * a / (SUB * SUB)));
    }
  }
  return rgba;
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put_u32(out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

std::string png(int size, const std::vector<std::uint8_t>& rgba) {
  std::string raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back('\0');  // filter type: none
    raw.append(reinterpret_cast<const char*>(rgba.data()) + static_cast<std::size_t>(y) * size * 4,
               static_cast<std::size_t>(size) * 4);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9) != Z_OK) {
    std::cerr << "larkspin_make_icons: compression failed\n";
    std::exit(1);
  }
  packed.resize(packed_size);

  std::string header;
  put_u32(header, static_cast<std::uint32_t>(size));
  put_u32(header, static_cast<std::uint32_t>(size));
  header +=
      std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter variants, no interlace

  std::string out("\x89PNG\r\n\x1a\n", 8);
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", "");
  return out;
}

void write_if_changed(const fs::path& path, const std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::ostringstream old;
    old << in.rdbuf();
    if (old.str() == content) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) {
    std::cerr << "larkspin_make_icons: cannot write " << path << "\n";
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  fs::path png_dir, header;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--png-dir")
      png_dir = argv[i + 1];
    else if (flag == "--rgba-header")
      header = argv[i + 1];
  }
  if (png_dir.empty() || header.empty()) {
    std::cerr << "usage: larkspin_make_icons --png-dir DIR --rgba-header FILE\n";
    return 2;
  }
  fs::create_directories(png_dir);
  for (int size : {32, 128, 256}) {
    write_if_changed(png_dir / (std::to_string(size) + "x" + std::to_string(size) + ".png"),
                     png(size, render(size)));
  }

  std::vector<std::uint8_t> icon = render(32);
  std::ostringstream source;
  source << "// Generated by larkspin_make_icons; do not edit.\n#pragma once\n\n#include <cstdint>\n\n"
         << "namespace larkspin::package::detail {\n\n"
         << "inline constexpr std::uint8_t WINDOW_ICON_RGBA[" << icon.size() << "] = {";
  for (std::size_t i = 0; i < icon.size(); ++i) {
    if (i % 16 == 0) source << "\n   ";
    source << " " << static_cast<int>(icon[i]) << ",";
  }
  source << "\n};\n\n}  // namespace larkspin::package::detail\n";
  write_if_changed(header, source.str());
  return 0;
}
