// The PNG writer, checked byte by byte and by independent decoders (zlib and
// libpng) reading the files back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "shell/png_writer.h"
#include "support/as_user.h"
#include "support/files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string scratch_dir() { return makeScratchDir("graytop-png"); }

Bytes read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A picture whose every byte depends on its position.
Bytes pattern(int width, int height) {
    Bytes rgb(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 7 + i / 1000);
    return rgb;
}

struct Chunk {
    std::string type;
    Bytes data;
};

// Splits a PNG file into chunks, checking every CRC with zlib's own.
std::vector<Chunk> chunks_of(const Bytes& file) {
    static const Bytes signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<Chunk> chunks;
    EXPECT_TRUE(file.size() >= 8 && Bytes(file.begin(), file.begin() + 8) == signature);
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::uint32_t length = be32(file, at);
        if (at + 12 + length > file.size()) break;
        Chunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        chunk.data.assign(file.begin() + at + 8, file.begin() + at + 8 + length);
        const uLong crc = crc32(0, &file[at + 4], 4 + length);
        EXPECT_EQ(be32(file, at + 8 + length), crc) << chunk.type;
        chunks.push_back(chunk);
        at += 12 + length;
    }
    EXPECT_EQ(at, file.size()) << "no bytes after the last whole chunk";
    return chunks;
}

// (header byte, LEN) of every stored block; checks NLEN on the way.
std::vector<std::pair<int, int>> stored_blocks(const Bytes& zlib) {
    std::vector<std::pair<int, int>> blocks;
    std::size_t at = 2;
    while (at + 5 <= zlib.size() - 4) {
        const int len = zlib[at + 1] | zlib[at + 2] << 8;
        const int nlen = zlib[at + 3] | zlib[at + 4] << 8;
        EXPECT_EQ(len ^ 0xFFFF, nlen);
        blocks.emplace_back(zlib[at], len);
        at += 5 + std::size_t(len);
    }
    EXPECT_EQ(at, zlib.size() - 4) << "the Adler-32 follows the last block";
    return blocks;
}

Bytes raw_image(int width, int height, const Bytes& rgb) {
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + std::size_t(y) * width * 3,
                   rgb.begin() + std::size_t(y + 1) * width * 3);
    }
    return raw;
}

TEST(PngFile, OnePixelIsSeventyTwoBytes) {
    const std::string path = scratch_dir() + "/one.png";
    std::string error;
    ASSERT_TRUE(write_png(path, 1, 1, {0x12, 0x34, 0x56}, error)) << error;
    const Bytes file = read_all(path);
    ASSERT_EQ(file.size(), 72u);
    const std::vector<Chunk> chunks = chunks_of(file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
    EXPECT_EQ(chunks[1].type, "IDAT");
    // zlib header, final stored block of 4 bytes, filter 0 + RGB, Adler-32
    // (a = 1 + 0x12 + 0x34 + 0x56 = 0x9D, b = 0x01 + 0x13 + 0x47 + 0x9D = 0xF8).
    EXPECT_EQ(chunks[1].data, (Bytes{0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0x12, 0x34,
                                     0x56, 0x00, 0xF8, 0x00, 0x9D}));
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());
}

TEST(PngFile, StoredBlocksSplitAt65535Bytes) {
    struct Case {
        int width, height;
        std::vector<std::pair<int, int>> blocks;
    };
    // clang-format off
    const Case cases[] = {
        {160, 137, {{0x00, 65535}, {0x01, 362}}},      // 137 * 481 raw bytes
        {1456, 15, {{0x01, 65535}}},                    // exactly one block
        {1456, 30, {{0x00, 65535}, {0x01, 65535}}},     // exactly two, no empty third
        {3, 2, {{0x01, 20}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string path = scratch_dir() + "/shots/today/win.png";
        const Bytes rgb = pattern(c.width, c.height);
        std::string error;
        ASSERT_TRUE(write_png(path, c.width, c.height, rgb, error)) << error;
        const std::vector<Chunk> chunks = chunks_of(read_all(path));
        ASSERT_EQ(chunks.size(), 3u);
        const Bytes& zlib = chunks[1].data;
        EXPECT_EQ(stored_blocks(zlib), c.blocks);

        // zlib inflates it back to the raw rows.
        const Bytes raw = raw_image(c.width, c.height, rgb);
        Bytes inflated(raw.size() + 16);
        uLongf size = inflated.size();
        ASSERT_EQ(uncompress(inflated.data(), &size, zlib.data(), zlib.size()), Z_OK);
        inflated.resize(size);
        EXPECT_EQ(inflated, raw);
    }
}

TEST(PngFile, LibpngReadsBackTheSamePixels) {
    const int width = 160, height = 137;
    const std::string path = scratch_dir() + "/win.png";
    const Bytes rgb = pattern(width, height);
    std::string error;
    ASSERT_TRUE(write_png(path, width, height, rgb, error)) << error;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, 160u);
    EXPECT_EQ(image.height, 137u);
    image.format = PNG_FORMAT_RGB;
    Bytes decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr))
        << image.message;
    EXPECT_EQ(decoded, rgb);
}

// The definitions the fast versions must agree with: one bit, one byte at a time.
std::uint32_t plain_crc32(const Bytes& data) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint8_t byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

std::uint32_t plain_adler32(const Bytes& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

TEST(PngChecksums, FastVersionsMatchTheDefinitions) {
    auto text = [](const char* s) { return Bytes(s, s + std::strlen(s)); };
    std::vector<Bytes> inputs = {{}, text("a"), text("123456789"), text("Wikipedia")};
    for (std::size_t n : {7u, 8u, 9u, 15u, 16u, 17u, 5551u, 5552u, 5553u, 65539u, 200000u}) {
        inputs.push_back(Bytes(n, 0xFF));  // the largest sums Adler-32 can meet
        Bytes mixed(n);
        for (std::size_t i = 0; i < n; ++i) mixed[i] = std::uint8_t((i * 2654435761u) >> 13);
        inputs.push_back(mixed);
    }
    EXPECT_EQ(crc32_of(inputs[2].data(), 9), 0xCBF43926u);  // the published check value
    EXPECT_EQ(adler32_of(inputs[3].data(), 9), 0x11E60398u);
    for (const Bytes& in : inputs) {
        SCOPED_TRACE(in.size());
        EXPECT_EQ(crc32_of(in.data(), in.size()), plain_crc32(in));
        EXPECT_EQ(adler32_of(in.data(), in.size()), plain_adler32(in));
        // Split at an odd place, the running values continue unchanged.
        const std::size_t cut = in.size() / 3;
        const std::uint32_t crc = crc32_update(crc32_update(0xFFFFFFFF, in.data(), cut),
                                               in.data() + cut, in.size() - cut);
        EXPECT_EQ(crc ^ 0xFFFFFFFF, plain_crc32(in));
        EXPECT_EQ(
            adler32_update(adler32_update(1, in.data(), cut), in.data() + cut, in.size() - cut),
            plain_adler32(in));
    }
}

// The largest sums Adler-32 can meet: both halves of the running value at
// their top, then a run of 0xFF. 5552 such bytes are the most whose sums fit
// 32 bits before the modulo; one more must already be reduced.
TEST(PngChecksums, AdlerFromItsLargestRunningValueMatchesZlib) {
    for (std::uint32_t start : {0xFFF0FFF0u, 0xFFF00001u, 0x0001FFF0u}) {
        for (std::size_t n : {5551u, 5552u, 5553u, 5554u, 11104u, 11105u, 65536u, 1u << 20}) {
            SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(n));
            const Bytes ones(n, 0xFF);
            EXPECT_EQ(adler32_update(start, ones.data(), n),
                      ::adler32(start, ones.data(), uInt(n)));
        }
    }
}

// A white row of 1851 pixels or more is one call of more than 5552 bytes of
// 0xFF; a few hundred rows in, the running value comes near its top.
TEST(PngFile, WideWhitePicturesInflateWithTheirChecksum) {
    for (int width : {1851, 1920}) {
        SCOPED_TRACE(width);
        const int height = 1080;
        const std::string path = scratch_dir() + "/white.png";
        const Bytes rgb(std::size_t(width) * height * 3, 0xFF);
        std::string error;
        ASSERT_TRUE(write_png(path, width, height, rgb, error)) << error;
        const std::vector<Chunk> chunks = chunks_of(read_all(path));
        ASSERT_EQ(chunks.size(), 3u);
        const Bytes& zlib = chunks[1].data;
        const Bytes raw = raw_image(width, height, rgb);
        Bytes inflated(raw.size());
        uLongf size = inflated.size();
        // uncompress checks the stream's Adler-32.
        ASSERT_EQ(uncompress(inflated.data(), &size, zlib.data(), zlib.size()), Z_OK);
        EXPECT_EQ(size, raw.size());
        EXPECT_EQ(inflated, raw);
    }
}

// A FIFO would keep open() waiting for a reader, and the worker with it.
TEST(PngFailures, FifosAndSocketsAreRefusedWithoutWaiting) {
    alarm(20);  // a wait that never ends fails the test instead of hanging it
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        const std::string path = scratch_dir() + "/shot.png";
        if (kind == 2)
            ASSERT_TRUE(makeSocketFile(path));
        else
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        const int reader = kind == 1 ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        std::string error;
        EXPECT_FALSE(write_png(path, 2, 2, pattern(2, 2), error));
        EXPECT_EQ(error, "cannot write screenshot " + path);
        if (reader >= 0) {
            char byte;
            EXPECT_EQ(read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
            close(reader);
        }
    }
    alarm(0);
}

TEST(PngFailures, DeviceFullReportsAndKeepsTheDevice) {
    for (int side : {1, 400}) {  // buffered until fclose; failing in fwrite
        SCOPED_TRACE(side);
        std::string error;
        EXPECT_FALSE(write_png("/dev/full", side, side, pattern(side, side), error));
        EXPECT_EQ(error, "cannot write screenshot /dev/full: No space left on device");
        struct stat st {};
        ASSERT_EQ(stat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

// On a full file system the new picture cannot be whole: the old one at the
// path stays as it was, and no temporary file is left beside it.
TEST(PngFailures, FullFileSystemKeepsTheOldPicture) {
    const std::string fs = scratch_dir();
    if (mount("tmpfs", fs.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    const std::string path = fs + "/old.png";
    std::string error;
    const bool old_written = write_png(path, 8, 8, pattern(8, 8), error);
    const Bytes old = read_all(path);
    // Fill what is left.
    {
        std::FILE* filler = std::fopen((fs + "/filler").c_str(), "wb");
        const std::string block(4096, 'x');
        while (filler != nullptr &&
               std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
               std::fflush(filler) == 0) {
        }
        if (filler != nullptr) std::fclose(filler);
    }
    const bool big_written = write_png(path, 100, 100, pattern(100, 100), error);
    const Bytes after = read_all(path);
    DIR* d = opendir(fs.c_str());
    std::vector<std::string> names;
    while (dirent* e = d != nullptr ? readdir(d) : nullptr)
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    if (d != nullptr) closedir(d);
    std::sort(names.begin(), names.end());
    // With room again, the new picture takes the old one's place.
    unlink((fs + "/filler").c_str());
    const bool later_written = write_png(path, 100, 100, pattern(100, 100), error);
    const std::size_t later_size = read_all(path).size();
    umount(fs.c_str());

    ASSERT_TRUE(old_written);
    EXPECT_FALSE(big_written);
    EXPECT_EQ(error, "cannot write screenshot " + path + ": No space left on device");
    EXPECT_EQ(after, old) << "the old picture is whole";
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "old.png"}));
    EXPECT_TRUE(later_written);
    EXPECT_GT(later_size, std::size_t(30000));
}

TEST(PngFailures, PartialRegularFileIsRemoved) {
    const std::string path = scratch_dir() + "/cut.png";
    std::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG instead
    rlimit limit{4096, 4096};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string error;
    EXPECT_FALSE(write_png(path, 160, 137, pattern(160, 137), error));
    EXPECT_EQ(error, "cannot write screenshot " + path + ": File too large");
    struct stat st {};
    EXPECT_NE(stat(path.c_str(), &st), 0) << "the truncated file is gone";
}

TEST(PngFailures, UnopenablePathWritesNothing) {
    const std::string dir = scratch_dir();
    std::FILE* f = std::fopen((dir + "/FILE").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::string error;
    EXPECT_FALSE(write_png(dir + "/FILE/x.png", 1, 1, {1, 2, 3}, error));
    EXPECT_EQ(error, "cannot write screenshot " + dir + "/FILE/x.png: Not a directory");
    EXPECT_FALSE(write_png(dir + "/FILE/\x1b[2J\xc2\x9b.png", 1, 1, {1, 2, 3}, error));
    EXPECT_EQ(error, "cannot write screenshot " + dir + "/FILE/?[2J?.png: Not a directory");
}

// Fills a file system with one file until a write fails.
void fill(const std::string& path) {
    std::FILE* filler = std::fopen(path.c_str(), "wb");
    const std::string block(4096, 'x');
    while (filler != nullptr &&
           std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    if (filler != nullptr) std::fclose(filler);
}

// Every failure says the system's reason (that of the folder that could not
// be made, when one could not), and leaves none of the folders it made.
TEST(PngFailures, FailureGivesTheSystemsReasonAndRemovesTheFoldersItMade) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount and to become uid 65534";
    const std::string dir = scratch_dir();
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const std::string full = dir + "/full", ro = dir + "/ro", locked = dir + "/locked";
    for (const std::string& folder : {full, ro, locked})
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    fill(full + "/filler");
    const bool read_only =
        mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    struct Case {
        std::string path;
        std::string reason;
        std::string made;  // the outermost folder the call makes
        bool as_nobody;
    };
    const Case cases[] = {
        {full + "/new/deeper/shot.png", "No space left on device", full + "/new", false},
        {ro + "/shot.png", "Read-only file system", "", false},
        {ro + "/new/shot.png", "Read-only file system", "", false},
        {locked + "/shot.png", "Permission denied", "", true},
        {locked + "/new/shot.png", "Permission denied", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (!read_only && c.path.rfind(ro, 0) == 0) continue;
        const std::string expected = "cannot write screenshot " + c.path + ": " + c.reason;
        const auto attempt = [&] {
            std::string error;
            if (!write_png(c.path, 100, 100, pattern(100, 100), error) && error == expected)
                return 0;
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        };
        EXPECT_EQ(c.as_nobody ? exitCodeAsUser(65534, attempt) : attempt(), 0) << expected;
        EXPECT_FALSE(fileExists(c.path));
        if (!c.made.empty()) {
            EXPECT_FALSE(fileExists(c.made)) << "made, then removed";
        }
    }
    umount(full.c_str());
    if (read_only) umount(ro.c_str());
    EXPECT_TRUE(read_only) << "no read-only bind mount here";
}

}  // namespace
