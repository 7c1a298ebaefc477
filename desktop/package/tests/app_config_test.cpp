/*
 * Pins the fixed configuration to its expected values and checks the icon and desktop-entry files
 * that go with it. The PNG test reads each file whole, takes it apart with decode_png and compares
 * the size; the pixels of the smallest one must equal what window_icon_rgba() returns. The build
 * has to define LARKSPIN_ICON_DIR and LARKSPIN_DESKTOP_FILE as the places of those files.
 */
#include "larkspin/package/app_config.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

#include "larkspin/package/csp.hpp"

namespace larkspin::package {
namespace {

// A file that cannot be opened gives an empty string, so a wrong path shows up as failed
// expectations in the caller.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Reads four bytes with the highest first: 00 00 01 00 gives 256. Going through unsigned char
// keeps bytes from 0x80 up from being sign-extended. The caller must make sure that at + 3 lies
// inside the text.
std::uint32_t be32(std::string_view bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

struct DecodedPng {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// Reads the unfiltered 8-bit RGBA PNG files that the icon generator writes.
DecodedPng decode_png(const std::string& file) {
  DecodedPng png;
  EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string idat;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so even an empty
  // chunk takes 12 bytes.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    std::uint32_t length = be32(file, at);
    std::string type = file.substr(at + 4, 4);
    std::string data = file.substr(at + 8, length);
    // The checksum covers the type and the data but not the length field, hence the start at + 4
    // and the length + 4 bytes.
    EXPECT_EQ(be32(file, at + 8 + length),
              crc32(0, reinterpret_cast<const Bytef*>(file.data() + at + 4), static_cast<uInt>(length + 4)));
    if (type == "IHDR") {
      png.width = be32(data, 0);
      png.height = be32(data, 4);
      EXPECT_EQ(data.substr(8, 2), std::string("\x08\x06", 2));  // 8 bits per channel, RGBA
    } else if (type == "IDAT") {
      // One compressed stream may be spread over several IDAT chunks, so they are joined in file
      // order before decompressing.
      idat += data;
    }
    at += 12 + length;
  }
  // Each row is one filter byte and 4 bytes per pixel: a 32 x 32 image takes 32 * 129 = 4128
  // bytes.
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(png.height) * (1 + png.width * 4));
  uLongf raw_size = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(idat.data()),
                       static_cast<uLong>(idat.size())),
            Z_OK);
  for (std::uint32_t y = 0; y < png.height; ++y) {
    const std::uint8_t* row = raw.data() + y * (1 + png.width * 4);
    EXPECT_EQ(row[0], 0);  // no filter
    png.rgba.insert(png.rgba.end(), row + 1, row + 1 + png.width * 4);
  }
  return png;
}

TEST(AppConfig, IdentityWindowAndPluginSettings) {
  AppConfig config = app_config();
  EXPECT_EQ(config.product_name, "Tidewren");
  EXPECT_EQ(config.version, "0.1.33");
  EXPECT_EQ(config.identifier, "app.tidewren.desktop");
  EXPECT_EQ(config.package_name, "tidewren-desktop");
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowConfig& window = config.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_FALSE(window.create);
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Tidewren");
  EXPECT_EQ(window.width, 1200);
  EXPECT_EQ(window.height, 800);
  EXPECT_EQ(window.min_width, 800);
  EXPECT_EQ(window.min_height, 560);
  EXPECT_FALSE(window.drag_drop_enabled);
  EXPECT_EQ(config.deep_link_schemes, std::vector<std::string>{"tidewren"});
  EXPECT_TRUE(config.updater.endpoints.empty());
  EXPECT_TRUE(config.updater.require_signed_version);
  EXPECT_FALSE(config.updater.allow_downgrades.has_value());
  EXPECT_EQ(config.updater.pubkey, UPDATE_PUBKEY);
  EXPECT_EQ(config.csp, CONTENT_SECURITY_POLICY);
  EXPECT_EQ(PLATFORM, "linux");
}

TEST(AppConfig, BuildSettingsHaveTheirForms) {
  EXPECT_EQ(DEFAULT_SERVER.rfind("https://", 0), 0u);
  EXPECT_EQ(UPDATE_HOST.rfind("https://", 0), 0u);
}

TEST(AppConfig, UpdateKeyIsABase64MinisignPublicKeyFile) {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  std::string_view pubkey = UPDATE_PUBKEY;
  EXPECT_EQ(pubkey.size(), 152u);
  std::string file(pubkey.size(), '\0');
  std::size_t file_size = 0;
  // With a null end pointer the call fails unless the whole text is base64. The buffer is ample,
  // since 152 characters decode to at most 114 bytes.
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), pubkey.data(),
                              pubkey.size(), nullptr, &file_size, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  file.resize(file_size);
  std::size_t newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_EQ(file.rfind("untrusted comment: ", 0), 0u);
  std::string key_line = file.substr(newline + 1);
  ASSERT_FALSE(key_line.empty());
  EXPECT_EQ(key_line.back(), '\n');
  // No characters to ignore are passed to the decoder below, so a newline left in place would make
  // it fail.
  key_line.pop_back();
  unsigned char key[64];
  std::size_t key_size = 0;
  ASSERT_EQ(sodium_base642bin(key, sizeof key, key_line.data(), key_line.size(), nullptr, &key_size, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  EXPECT_EQ(key_size, 2u + 8u + 32u);  // "Ed", key id, Ed25519 public key
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 2), "Ed");
}

TEST(WindowIcon, IsA32PixelRoundedSquareWithAWhiteHub) {
  auto icon = window_icon_rgba();
  ASSERT_EQ(icon.size(), 4096u);
  // Pixels lie row by row at 4 bytes each: (16, 16) starts at (16 * 32 + 16) * 4 = 2112.
  auto pixel = [&](int x, int y) { return icon.subspan(static_cast<std::size_t>((y * 32 + x) * 4), 4); };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}})
    EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
  auto hub = pixel(16, 16);
  for (int c = 0; c < 4; ++c) EXPECT_GE(hub[c], 240);
  // The gradient runs from violet at the top left to pink at the bottom right.
  auto top_left = pixel(5, 4), bottom_right = pixel(27, 26);
  EXPECT_EQ(top_left[3], 255);
  EXPECT_EQ(bottom_right[3], 255);
  // Channel 0 is red and channel 2 is blue, so violet has more blue and pink more red.
  EXPECT_GT(top_left[2], top_left[0]);
  EXPECT_GT(bottom_right[0], bottom_right[2]);
}

TEST(IconSet, PngFilesHaveTheirSizesAndTheSmallestEqualsTheWindowIcon) {
  for (std::uint32_t size : {32u, 128u, 256u}) {
    std::string path =
        std::string(LARKSPIN_ICON_DIR) + "/" + std::to_string(size) + "x" + std::to_string(size) + ".png";
    DecodedPng png = decode_png(read_file(path));
    EXPECT_EQ(png.width, size);
    EXPECT_EQ(png.height, size);
    // Fatal, because std::equal below reads as many bytes from png.rgba as the icon has.
    ASSERT_EQ(png.rgba.size(), static_cast<std::size_t>(size) * size * 4);
    if (size == 32) {
      auto icon = window_icon_rgba();
      EXPECT_TRUE(std::equal(icon.begin(), icon.end(), png.rgba.begin()));
    }
  }
}

TEST(IconSet, DesktopEntryClaimsTheDeepLinkScheme) {
  std::string entry = read_file(LARKSPIN_DESKTOP_FILE);
  EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
  // The line breaks on both sides make this match the whole line, so a further scheme in the entry
  // would fail the test.
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/tidewren;\n"), std::string::npos);
  EXPECT_NE(entry.find("\nIcon=app.tidewren.desktop\n"), std::string::npos);
  EXPECT_NE(entry.find(" %u\n"), std::string::npos);
}

}  // namespace
}  // namespace larkspin::package
