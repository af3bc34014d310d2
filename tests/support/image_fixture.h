// Small PNG images written at test time (the game's image assets in miniature).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Writes an RGBA PNG of width x height whose pixel (x, y) is pixel(x, y) as 0xRRGGBBAA.
// Missing parent folders are created. Returns false when the file could not be written.
bool WritePngFile(const std::string& path, int width, int height,
                  const std::function<uint32_t(int x, int y)>& pixel);
// A PNG of one opaque colour.
bool WriteSolidPng(const std::string& path, int width, int height, uint8_t r, uint8_t g, uint8_t b);
// The RGBA pixels of a PNG file (width * height * 4); empty when it does not decode.
std::vector<unsigned char> ReadPngFile(const std::string& path, int& width, int& height);
