// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/many_scan_jpeg.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace vellumark::testing_support {
namespace {

// Bits into bytes, most significant first, with the 0x00 a JPEG decoder expects after each
// 0xFF of compressed data.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}

    void Put(unsigned bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<unsigned char>((byte_ << 1) | ((bits >> i) & 1u));
            if (++filled_ == 8) Flush();
        }
    }
    // Pads the last byte with ones, as the standard asks.
    void Finish() {
        while (filled_ != 0)
            Put(1, 1);
    }

private:
    void Flush() {
        out_.push_back(static_cast<char>(byte_));
        if (byte_ == 0xFF) out_.push_back('\0');
        byte_ = 0;
        filled_ = 0;
    }

    std::string& out_;
    unsigned char byte_ = 0;
    int filled_ = 0;
};

void PutSegment(std::string& out, unsigned char marker, const std::string& body) {
    out += '\xFF';
    out += static_cast<char>(marker);
    const std::size_t length = body.size() + 2;
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xFF);
    out += body;
}

std::string Big16(int value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

constexpr int kHighestBit = 10;  // AC coefficients sent from bit 10 down to bit 0: 11 passes

}  // namespace

void WriteManyScanJpeg(const std::string& path, int width, int height, int scans) {
    if (scans < 2 || scans > kMostValidScans || width < 1 || height < 1 || width > 65535 ||
        height > 65535) {
        throw std::invalid_argument("WriteManyScanJpeg: no such picture");
    }
    std::string out = "\xFF\xD8";
    PutSegment(out, 0xDB, std::string(1, '\0') + std::string(64, '\1'));  // quantisation: all 1
    // SOF2, progressive: 8 bits, one component (id 1, 1x1 sampling, quantisation table 0).
    PutSegment(out, 0xC2,
               "\x08" + Big16(height) + Big16(width) + std::string("\x01\x01\x11\x00", 4));
    // DC table 0: category 0 (no difference) as the one-bit code 0.
    std::string dc_table("\x00\x01", 2);
    dc_table += std::string(15, '\0') + std::string(1, '\0');
    // AC table 0: the end-of-band runs EOB0 to EOB14 (symbols 0x00, 0x10 ... 0xE0), four bits
    // each.
    std::string ac_table(1, '\x10');
    ac_table += std::string(3, '\0') + std::string(1, '\x0F') + std::string(12, '\0');
    for (int run = 0; run <= 14; ++run)
        ac_table += static_cast<char>(run << 4);
    PutSegment(out, 0xC4, dc_table + ac_table);

    const long blocks = ((width + 7L) / 8) * ((height + 7L) / 8);
    const auto put_scan = [&](int first, int last, int high_bit, int low_bit) {
        PutSegment(out, 0xDA,
                   std::string("\x01\x01\x00", 3) + static_cast<char>(first) +
                       static_cast<char>(last) + static_cast<char>((high_bit << 4) | low_bit));
        BitWriter bits(out);
        if (first == 0) {
            for (long i = 0; i < blocks; ++i)
                bits.Put(0, 1);  // DC: no difference to the block before
        } else {
            // EOBr codes a run of 2^r + (r extra bits) blocks, at most 32767.
            for (long left = blocks; left > 0;) {
                const long run = left < 32767 ? left : 32767;
                int r = 0;
                while ((2L << r) <= run)
                    ++r;
                bits.Put(static_cast<unsigned>(r), 4);  // EOBr's code is r in four bits
                bits.Put(static_cast<unsigned>(run - (1L << r)), r);
                left -= run;
            }
        }
        bits.Finish();
    };
    put_scan(0, 0, 0, 0);
    int written = 1;
    for (int bit = kHighestBit; bit >= 0 && written < scans; --bit) {
        for (int coefficient = 1; coefficient <= 63 && written < scans; ++coefficient, ++written)
            put_scan(coefficient, coefficient, bit == kHighestBit ? 0 : bit + 1, bit);
    }
    out += "\xFF\xD9";
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace vellumark::testing_support
