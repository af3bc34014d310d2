/*
 * Writes RGBA PNG files with libpng from a per-pixel callback and reads PNGs back as RGBA buffers
 * through libpng's simplified API. WriteSolidPng packs one colour into the same 0xRRGGBBAA word
 * that WritePngFile unpacks.
 */
#include "support/image_fixture.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

bool WritePngFile(const std::string& path, int width, int height,
                  const std::function<uint32_t(int x, int y)>& pixel)
{
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // Directory errors are swallowed through ec; a folder that could not be made shows up as the
    // fopen failure below.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng longjmps back here on any later error, so this branch also cleans up failures from
    // the writes below. png_destroy_write_struct accepts null structs.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Level 1 favours speed over size for these test files.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // The word is unpacked high byte first: 0x11223344 gives R 0x11, G 0x22, B 0x33, A
            // 0x44.
            uint32_t v = pixel(x, y);
            row[x * 4 + 0] = static_cast<png_byte>(v >> 24);
            row[x * 4 + 1] = static_cast<png_byte>(v >> 16);
            row[x * 4 + 2] = static_cast<png_byte>(v >> 8);
            row[x * 4 + 3] = static_cast<png_byte>(v);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

bool WriteSolidPng(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    // The alpha byte is 0xFF, so the image is opaque.
    uint32_t v = (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | 0xFF;
    return WritePngFile(path, width, height, [v](int, int) { return v; });
}

std::vector<unsigned char> ReadPngFile(const std::string& path, int& width, int& height)
{
    png_image image;
    // The simplified API requires a zeroed struct with its version set before reading.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return pixels;
    // Asks for 8-bit RGBA whatever the file holds. PNG_IMAGE_SIZE is then width * height * 4, and
    // the row stride of 0 means packed rows.
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        pixels.clear();
    // The dimensions are set even when decoding fails, but they are left untouched when the file
    // cannot be opened.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}
