// The PNG screenshot file: 8-bit RGB, the image data in DEFLATE stored
// blocks inside one zlib stream in one IDAT chunk. No compression library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// ---- Writing a file ----

// rgb: width * height * 3 bytes, rows top to bottom, red-green-blue. Creates
// missing parent directories, and replaces a file at path only once the new
// picture is whole (a device is written in place; see ReplacementFile).
// False with "cannot write screenshot PATH: REASON" when the file cannot be
// opened or any write or the close fails: the system's reason (that of a
// folder that could not be made, if any), or foreign_link_reason for a link
// follow_owned_links does not follow. A FIFO or a socket is refused without
// waiting, as "cannot write screenshot PATH". An old file at path is then
// left as it was, and the folders this call made are removed again.
bool write_png(const std::string& path, int width, int height,
               const std::vector<std::uint8_t>& rgb, std::string& error);

// Length, type, data and CRC of one chunk; false when a write fails.
bool write_png_chunk(std::FILE* file, const char type[4], const std::uint8_t* data,
                     std::size_t size);

// ---- The bytes (pure) ----

// The zlib stream of the raw image data (a filter byte 0 before every row):
// header 0x78 0x01, stored blocks of at most 65535 bytes, Adler-32.
std::vector<std::uint8_t> zlib_stored_image(int width, int height,
                                            const std::vector<std::uint8_t>& rgb);

// PNG CRC-32 (reflected 0xEDB88320). crc32_update continues a running value
// that starts at 0xFFFFFFFF and is complemented at the end.
std::uint32_t crc32_update(std::uint32_t crc, const std::uint8_t* data, std::size_t size);
std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size);

// zlib Adler-32; adler32_update continues a running value that starts at 1.
std::uint32_t adler32_update(std::uint32_t adler, const std::uint8_t* data, std::size_t size);
std::uint32_t adler32_of(const std::uint8_t* data, std::size_t size);
