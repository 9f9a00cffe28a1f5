/*
 * Writes an RGB picture as a PNG file without compressing it. write_png makes the parent folders,
 * opens a replacement file, sends the chunks through a stdio stream and then has the replacement
 * finished or dropped, removing the folders it made on failure. The image data is built whole in
 * memory first: zlib_stored_image works out the exact stream size, and StoredWriter fills it
 * through a bare pointer, so the size formula and the block headers must agree. Both checksums run
 * piecewise, CRC-32 over each chunk's type and data, Adler-32 over the raw rows.
 */
#include "shell/png_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/files.h"
#include "base/terminal_text.h"

namespace {

// ---- CRC-32, slicing by 8 ----

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// t[0][n] is the CRC step for the single byte n; t[k][n] is the same byte followed by k zero
// bytes, which lets eight bytes be looked up at once. For n = 128, seven shifts bring the bit down
// to 1 and the eighth step yields 0xEDB88320.
constexpr CrcTables make_crc_tables() {
    CrcTables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    // Needs the whole of t[0] finished, since any of its entries may be looked up here.
    for (std::uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

constexpr CrcTables crc_tables = make_crc_tables();

// Built from shifts, so neither the host's byte order nor the alignment of p matters.
std::uint32_t load_le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void put_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// ---- Stored blocks ----

constexpr std::size_t max_block = 65535;
constexpr std::uint32_t adler_base = 65521;
// The most bytes whose sums cannot overflow 32 bits before the modulo.
constexpr std::size_t adler_run = 5552;

// Copies the raw data into the stream, opening a block header at every
// 65535th byte, and keeps the Adler-32 of what it copied.
struct StoredWriter {
    // Next free byte. Nothing checks the end: the buffer must hold all raw bytes plus 5 for each
    // block.
    std::uint8_t* out;
    // Zero makes the first put open a block.
    std::size_t left_in_block = 0;
    std::size_t remaining;  // raw bytes not yet given a block
    std::uint32_t adler = 1;

    // Splits the input wherever a block ends: with 10 bytes left in the block, a put of 30 copies
    // 10, opens the next block and copies 20. The sizes of all puts together must equal the
    // initial value of remaining, because the block lengths are taken from it in advance.
    void put(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            if (left_in_block == 0) open_block();
            const std::size_t n = size < left_in_block ? size : left_in_block;
            std::memcpy(out, data, n);
            // Only copied data is summed; the block headers are not part of the Adler-32.
            adler = adler32_update(adler, out, n);
            out += n;
            data += n;
            size -= n;
            left_in_block -= n;
        }
    }

    // Writes the length and its complement, low byte first. For 70000 raw bytes the first block
    // takes 65535 and leaves 4465, so its final bit stays clear; the second takes those 4465,
    // leaves 0 and is marked final. That is why remaining is reduced before the bit is chosen.
    void open_block() {
        const std::size_t len = remaining < max_block ? remaining : max_block;
        remaining -= len;
        out[0] = remaining == 0 ? 0x01 : 0x00;  // final-block bit, type "stored"
        out[1] = std::uint8_t(len);
        out[2] = std::uint8_t(len >> 8);
        out[3] = std::uint8_t(~len);
        out[4] = std::uint8_t(~len >> 8);
        out += 5;
        left_in_block = len;
    }
};

// An empty write succeeds without calling fwrite, so data may be null when size is 0, as for IEND.
bool write_all(std::FILE* file, const void* data, std::size_t size) {
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

}  // namespace

// The running value is folded into the first four bytes, then each of the eight bytes uses the
// table matching how many bytes follow it: t[7] for the first, t[0] for the last. The leftover
// bytes go one at a time. Splitting the data over several calls gives the same result.
std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
    const auto& t = crc_tables;
    while (size >= 8) {
        const std::uint32_t lo = load_le32(data) ^ crc;
        const std::uint32_t hi = load_le32(data + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^
              t[4][lo >> 24] ^ t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^
              t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        data += 8;
        size -= 8;
    }
    while (size-- > 0) crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size) {
    return crc32_update(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

// The low half sums the bytes and the high half sums the successive low halves. From 1, the single
// byte 0x61 gives a = 98 and b = 98, so 0x00620062.
std::uint32_t adler32_update(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    while (size > 0) {
        std::size_t run = size < adler_run ? size : adler_run;
        size -= run;
        for (; run >= 8; run -= 8, data += 8) {
            a += data[0];
            b += a;
            a += data[1];
            b += a;
            a += data[2];
            b += a;
            a += data[3];
            b += a;
            a += data[4];
            b += a;
            a += data[5];
            b += a;
            a += data[6];
            b += a;
            a += data[7];
            b += a;
        }
        // A full run is 694 groups of eight, so only the last, shorter run leaves bytes here.
        for (; run > 0; --run) {
            a += *data++;
            b += a;
        }
        // Both sums end each run below 65521, which lets the next run start within its limit and
        // each half fit 16 bits in the result.
        a %= adler_base;
        b %= adler_base;
    }
    return b << 16 | a;
}

std::uint32_t adler32_of(const std::uint8_t* data, std::size_t size) {
    return adler32_update(1, data, size);
}

// A 2 by 2 picture has rows of 6 bytes, 14 raw bytes with the filter bytes, one block, and a
// stream of 2 + 5 + 14 + 4 = 25 bytes. rgb must hold at least width * height * 3 bytes.
std::vector<std::uint8_t> zlib_stored_image(int width, int height,
                                            const std::vector<std::uint8_t>& rgb) {
    const std::size_t row = std::size_t(width) * 3;
    const std::size_t raw = std::size_t(height) * (row + 1);
    // Rounds up: 65535 raw bytes need one block, 65536 need two.
    const std::size_t blocks = raw == 0 ? 0 : (raw + max_block - 1) / max_block;
    std::vector<std::uint8_t> stream(2 + blocks * 5 + raw + 4);
    stream[0] = 0x78;
    stream[1] = 0x01;
    StoredWriter writer{stream.data() + 2, 0, raw};
    const std::uint8_t filter_none = 0;
    for (int y = 0; y < height; ++y) {
        writer.put(&filter_none, 1);
        writer.put(rgb.data() + std::size_t(y) * row, row);
    }
    // After the last row, out stands at the four bytes reserved at the end. The checksum is
    // big-endian, unlike the block lengths.
    put_be32(writer.out, writer.adler);
    return stream;
}

bool write_png_chunk(std::FILE* file, const char type[4], const std::uint8_t* data,
                     std::size_t size) {
    std::uint8_t head[8];
    put_be32(head, std::uint32_t(size));
    std::memcpy(head + 4, type, 4);
    // The CRC covers type and data but not the length; it is complemented once, after both parts.
    std::uint32_t crc = crc32_update(0xFFFFFFFFu, head + 4, 4);
    crc = crc32_update(crc, data, size) ^ 0xFFFFFFFFu;
    std::uint8_t tail[4];
    put_be32(tail, crc);
    return write_all(file, head, 8) && write_all(file, data, size) && write_all(file, tail, 4);
}

namespace {

// The message of a picture that could not be written: the system's reason,
// or that of the link not followed; a FIFO or a socket is named by none.
std::string write_error(const std::string& path, ReplacementOpen opened, int failure) {
    std::string error = "cannot write screenshot " + quoted_text(path);
    if (opened == ReplacementOpen::foreign_link) return error + ": " + foreign_link_reason;
    if (opened == ReplacementOpen::fifo_or_socket) return error;
    // A write cut short without a reason of its own is what a full disk does.
    return error + ": " + std::strerror(failure != 0 ? failure : ENOSPC);
}

// Signature, IHDR, IDAT and IEND; false when a write fails.
bool write_png_file(std::FILE* file, int width, int height,
                    const std::vector<std::uint8_t>& rgb) {
    static const std::uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::uint8_t ihdr[13];
    put_be32(ihdr, std::uint32_t(width));
    put_be32(ihdr + 4, std::uint32_t(height));
    ihdr[8] = 8;   // bit depth
    ihdr[9] = 2;   // colour type: truecolour RGB
    ihdr[10] = 0;  // compression
    ihdr[11] = 0;  // filter
    ihdr[12] = 0;  // interlace
    const std::vector<std::uint8_t> idat = zlib_stored_image(width, height, rgb);
    // The flush brings out errors of buffered data here, while the caller can still drop the
    // replacement.
    return write_all(file, signature, sizeof signature) &&
           write_png_chunk(file, "IHDR", ihdr, sizeof ihdr) &&
           write_png_chunk(file, "IDAT", idat.data(), idat.size()) &&
           write_png_chunk(file, "IEND", nullptr, 0) && std::fflush(file) == 0;
}

}  // namespace

bool write_png(const std::string& path, int width, int height,
               const std::vector<std::uint8_t>& rgb, std::string& error) {
    const ParentDirs dirs = make_parent_dirs(path);
    // A folder that could not be made is the reason, not the ENOENT it leads to.
    const auto fail = [&](ReplacementOpen opened, int failure) {
        error = write_error(path, opened, dirs.failure != 0 ? dirs.failure : failure);
        remove_created_dirs(dirs);
        return false;
    };
    ReplacementFile replacement;
    const ReplacementOpen opened = open_replacement(path, replacement);
    if (opened != ReplacementOpen::opened) return fail(opened, errno);
    std::FILE* file = fdopen(replacement.fd, "wb");
    if (file == nullptr) {
        // Saved first, since the cleanup calls may overwrite errno. Without a stream the
        // descriptor must be closed by hand; otherwise fclose does it.
        const int failure = errno;
        close(replacement.fd);
        finish_replacement(replacement, false);
        return fail(opened, failure);
    }
    // Cleared so that a failed write which sets no errno leaves 0, which write_error reports as
    // ENOSPC.
    errno = 0;
    const bool written = write_png_file(file, width, height, rgb);
    int failure = written ? 0 : errno;
    // A picture cut short only ever lands in the temporary file, which goes.
    const bool placed = finish_replacement(replacement, written);
    // Taken only when the writing succeeded, so an earlier write error keeps its own reason.
    if (written && !placed) failure = errno;
    const bool closed = std::fclose(file) == 0;
    if (placed && !closed) failure = errno;
    if (placed && closed) return true;
    return fail(opened, failure);
}
