// scramble-script: turns a UTF-8 scenario text into the scrambled code page 932 script file
// that the game loads, or (with --decode) a script file back into UTF-8 text.
//
//   scramble-script [--elem N] [--key N] INPUT OUTPUT
//   scramble-script --decode [--elem N] [--key N] INPUT OUTPUT
//
// Each line is converted to code page 932 and every byte shifted by its position in the
// line: even positions (0, 2, ...) are stored as byte + key, odd ones as byte - elem, both
// modulo 256; the game undoes this with the two integers of the "vector" database. Lines end
// with a plain line feed; blank lines are left out, as the game would skip them anyway.
//
// The file is read in text mode, so a stored byte must never be a line feed, never 0x1A (end
// of file) and never a carriage return at the end of a line: the tool refuses a text that the
// chosen elem/key would store that way, naming the line, rather than write a script that
// loads differently. Lines longer than 1999 bytes or more than 30,000 lines are refused too.
#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tool_number.h"

namespace {

constexpr size_t kMaxLineBytes = 1999;
constexpr size_t kMaxLines = 30000;

void usage()
{
    std::fprintf(stderr, "usage: scramble-script [--decode] [--elem N] [--key N] INPUT OUTPUT\n");
}

// Converts text between two iconv code sets; false when a character has no counterpart.
bool convert(const char* from, const char* to, const std::string& in, std::string& out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.clear();
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return false;
    out.assign(buf.data(), dst);
    return true;
}

bool readFile(const char* path, std::string& data)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "scramble-script: cannot read %s\n", path);
        return false;
    }
    data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile(const char* path, const std::string& data)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!f) {
        std::fprintf(stderr, "scramble-script: cannot write %s\n", path);
        return false;
    }
    return true;
}

bool scramble(const std::string& text, int elem, int key, std::string& out)
{
    std::istringstream in(text);
    std::string line;
    int sourceLine = 0;
    size_t lines = 0;
    out.clear();
    while (std::getline(in, line)) {
        ++sourceLine;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::string sjis;
        if (!convert("UTF-8", "CP932", line, sjis)) {
            std::fprintf(stderr, "scramble-script: line %d: text that code page 932 cannot hold: %s\n",
                         sourceLine, line.c_str());
            return false;
        }
        if (sjis.size() > kMaxLineBytes) {
            std::fprintf(stderr, "scramble-script: line %d: %zu bytes, more than the %zu a script line holds\n",
                         sourceLine, sjis.size(), kMaxLineBytes);
            return false;
        }
        if (++lines > kMaxLines) {
            std::fprintf(stderr, "scramble-script: more than %zu lines\n", kMaxLines);
            return false;
        }
        for (size_t p = 0; p < sjis.size(); ++p) {
            unsigned char c = static_cast<unsigned char>(sjis[p]);
            unsigned char s = (p % 2 == 0) ? static_cast<unsigned char>(c + key) : static_cast<unsigned char>(c - elem);
            bool last = p + 1 == sjis.size();
            if (s == '\n' || s == 0x1A || (s == '\r' && last)) {
                std::fprintf(stderr,
                             "scramble-script: line %d, byte %zu (0x%02X) would be stored as 0x%02X, which the "
                             "game reads as a line or file end: choose another elem/key\n",
                             sourceLine, p, c, s);
                return false;
            }
            out.push_back(static_cast<char>(s));
        }
        out.push_back('\n');
    }
    return true;
}

// Undoes the scrambling the way the game reads a script: text mode (CR before LF dropped,
// 0x1A ends the file), the position restarts at every line end, and a byte that restores to a
// line feed ends the line; empty lines are dropped.
bool unscramble(const std::string& data, int elem, int key, std::string& out)
{
    std::string line;
    std::string text;
    size_t p = 0;
    auto endLine = [&]() {
        if (p > 0) {
            text += line;
            text.push_back('\n');
        }
        line.clear();
        p = 0;
    };
    for (size_t i = 0; i < data.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(data[i]);
        if (b == 0x1A)
            break;
        if (b == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
            continue;
        if (b == '\n') {
            endLine();
            continue;
        }
        unsigned char c = (p % 2 == 0) ? static_cast<unsigned char>(b - key) : static_cast<unsigned char>(b + elem);
        if (c == '\n') {
            endLine();
            continue;
        }
        line.push_back(static_cast<char>(c));
        ++p;
    }
    // Bytes after the last line feed are no line for the game.
    if (!convert("CP932", "UTF-8", text, out)) {
        std::fprintf(stderr, "scramble-script: the restored text is not code page 932 (wrong elem/key?)\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int elem = 0;
    int key = 0;
    bool decode = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--decode") {
            decode = true;
        } else if (a == "--elem" || a == "--key") {
            if (i + 1 >= argc || !ParseWholeNumber(argv[i + 1], INT_MIN, INT_MAX, a == "--elem" ? elem : key)) {
                std::fprintf(stderr, "scramble-script: %s takes an integer\n", a.c_str());
                return 2;
            }
            ++i;
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "scramble-script: unknown option %s\n", a.c_str());
            usage();
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) {
        usage();
        return 2;
    }
    std::string in, out;
    if (!readFile(files[0], in))
        return 1;
    bool ok = decode ? unscramble(in, elem, key, out) : scramble(in, elem, key, out);
    if (!ok)
        return 1;
    return writeFile(files[1], out) ? 0 : 1;
}
