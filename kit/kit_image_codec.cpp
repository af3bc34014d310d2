// Kit image codecs: PNG (libpng) and JPEG (libjpeg) decoding by content, PNG encoding.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>
#include <jpeglib.h>

#include "kit/kit_gfx_local.h"

namespace {

bool IsPng(const std::vector<unsigned char>& data)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0;
}

bool IsJpeg(const std::vector<unsigned char>& data)
{
    return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool DecodePng(const std::vector<unsigned char>& data, std::vector<uint8_t>& rgba, int& width, int& height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        rgba.clear();
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return width > 0 && height > 0;
}

struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void JpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

bool DecodeJpeg(const std::vector<unsigned char>& data, std::vector<uint8_t>& rgba, int& width, int& height)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = JpegFail;
    error.base.emit_message = JpegSilence;
    // Everything touched after setjmp and read after a longjmp lives in rgba (not a local).
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        rgba.clear();
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    rgba.assign(static_cast<size_t>(width) * height * 4, 255);
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    while (info.output_scanline < info.output_height) {
        unsigned char* rows[1] = {row.data()};
        size_t y = info.output_scanline;
        jpeg_read_scanlines(&info, rows, 1);
        uint8_t* out = &rgba[y * width * 4];
        for (int x = 0; x < width; x++) {
            out[x * 4 + 0] = row[x * 3 + 0];
            out[x * 4 + 1] = row[x * 3 + 1];
            out[x * 4 + 2] = row[x * 3 + 2];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return width > 0 && height > 0;
}

}  // namespace

bool KitDecodeImage(const std::vector<unsigned char>& data, std::vector<uint8_t>& rgba, int& width, int& height)
{
    if (IsPng(data)) return DecodePng(data, rgba, width, height);
    if (IsJpeg(data)) return DecodeJpeg(data, rgba, width, height);
    return false;
}

bool KitEncodePng(const char* utf8Path, const uint8_t* rgba, int width, int height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    FILE* file = std::fopen(utf8Path, "wb");
    if (!file) return false;
    bool ok = png_image_write_to_stdio(&image, file, 0, rgba, width * 4, nullptr) != 0;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(utf8Path);
    return ok;
}
