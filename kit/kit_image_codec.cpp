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

// Images larger than this are refused before their pixels are allocated: a damaged header
// can ask for gigabytes, and running out of memory on the frame path would end the program.
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImageBytes = 256ull << 20;

bool DecodePng(const std::vector<unsigned char>& data, std::vector<uint8_t>& rgba, int& width, int& height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
    if (!KitImageSizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        return false;
    }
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

// libjpeg reports errors by a long jump back to the setjmp of the step that ran. The steps
// below hold no C++ object (nothing whose destructor the jump could skip); the buffers they
// fill belong to DecodeJpeg, whose frame the jump never crosses.
struct JpegJob {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    std::jmp_buf jump;
};

void JpegFail(j_common_ptr info)
{
    std::longjmp(static_cast<JpegJob*>(info->client_data)->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

// Creates the decoder and reads the header; the output is RGBA.
bool JpegStart(JpegJob* job, const unsigned char* data, size_t size)
{
    if (setjmp(job->jump)) return false;
    jpeg_create_decompress(&job->info);
    job->info.client_data = job;
    jpeg_mem_src(&job->info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&job->info, TRUE);
    job->info.out_color_space = JCS_EXT_RGBA;
    return true;
}

// Decodes every row into rgba (output_width * 4 bytes per row).
bool JpegReadRows(JpegJob* job, uint8_t* rgba)
{
    if (setjmp(job->jump)) return false;
    jpeg_start_decompress(&job->info);
    size_t stride = static_cast<size_t>(job->info.output_width) * 4;
    while (job->info.output_scanline < job->info.output_height) {
        JSAMPROW row = rgba + job->info.output_scanline * stride;
        jpeg_read_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_decompress(&job->info);
    return true;
}

bool DecodeJpeg(const std::vector<unsigned char>& data, std::vector<uint8_t>& rgba, int& width, int& height)
{
    JpegJob job;
    std::memset(&job, 0, sizeof job);
    job.info.err = jpeg_std_error(&job.error);
    job.error.error_exit = JpegFail;
    job.error.emit_message = JpegSilence;
    job.info.client_data = &job;
    bool ok = JpegStart(&job, data.data(), data.size());
    if (ok) {
        // The header's size, before any pixel is allocated (the output has the same size).
        ok = KitImageSizeAllowed(job.info.image_width, job.info.image_height);
    }
    if (ok) {
        width = static_cast<int>(job.info.image_width);
        height = static_cast<int>(job.info.image_height);
        rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255);
        ok = JpegReadRows(&job, rgba.data());
    }
    jpeg_destroy_decompress(&job.info);
    if (!ok) rgba.clear();
    return ok && width > 0 && height > 0;
}

}  // namespace

bool KitImageSizeAllowed(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height * 4 <= kMaxImageBytes;
}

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
