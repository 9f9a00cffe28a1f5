/*
 * Keeps rasterised soft box images in one process-wide map and hands out references into it. A
 * miss rasterises, may empty the map first, then stores the image with its byte count; hit or
 * miss, the drawing is noted for dropStaleSoftBoxImages to judge by. A returned reference lasts
 * until its entry is erased, by a later miss that empties the map or by a stale sweep, so callers
 * must not hold it across either.
 */
#include "toolkit/soft_box_cache.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toolkit/soft_box_drawn.h"
#include "toolkit/soft_box_raster.h"

namespace {

// Past this many images, or this many bytes of them, the cache starts again
// from empty.
constexpr std::size_t cacheBound = 1024;
constexpr std::size_t cacheByteBound = std::size_t(64) << 20;

struct ParamsHash {
    // Must take in only fields that operator== compares, so that equal keys get equal hashes. A
    // collision merely costs an extra comparison.
    std::size_t operator()(const SoftBoxParams& p) const {
        std::size_t h = std::hash<double>{}(p.shadowStrength);
        auto mix = [&h](int v) {
            h ^= static_cast<std::size_t>(static_cast<unsigned>(v)) + 0x9e3779b97f4a7c15ull +
                 (h << 6) + (h >> 2);
        };
        for (int v : {p.width, p.height, p.radius, p.edgeWidth, p.shadowOffset, p.shadowBlur})
            mix(v);
        for (const Rgb& c : {p.top, p.bottom, p.border, p.backdrop})
            mix((c.red << 16) | (c.green << 8) | c.blue);
        return h;
    }
};

struct CachedImage {
    SoftBoxImage image;
    LastDrawn drawn;
};

struct ImageCache {
    std::unordered_map<SoftBoxParams, CachedImage, ParamsHash> images;
    std::size_t bytes = 0;  // held by the images' pixels and row runs
};

ImageCache& imageCache() {
    static ImageCache cache;
    return cache;
}

std::size_t imageBytes(const SoftBoxImage& image) {
    return image.pixels.size() * sizeof(std::uint32_t) +
           image.rowRuns.size() * sizeof(SoftBoxRowRuns);
}

unsigned long rasterCount = 0;

}  // namespace

const SoftBoxImage& cachedSoftBox(const SoftBoxParams& params, Drawable drawable) {
    ImageCache& cache = imageCache();
    auto found = cache.images.find(params);
    if (found == cache.images.end()) {
        SoftBoxImage image = rasterizeSoftBox(params);
        ++rasterCount;
        // Tested before the new image is counted, so the bounds can be passed by one image: with
        // 1024 entries the next miss makes 1025, and the one after that clears them.
        if (cache.images.size() > cacheBound || cache.bytes > cacheByteBound) {
            cache.images.clear();
            cache.bytes = 0;
        }
        // Counted before the move below, which takes the pixels out of image.
        cache.bytes += imageBytes(image);
        found = cache.images.emplace(params, CachedImage{std::move(image), {}}).first;
    }
    noteDrawn(found->second.drawn, drawable);
    return found->second.image;
}

const SoftBoxImage& cachedSoftBox(const SoftBoxParams& params) {
    // None leaves a new entry without a drawable, so a sweep for a real drawable passes it over.
    return cachedSoftBox(params, None);
}

std::size_t dropStaleSoftBoxImages(Drawable drawable) {
    ImageCache& cache = imageCache();
    std::vector<std::pair<unsigned long, std::size_t>> staleOnes;
    for (const auto& [params, entry] : cache.images)
        if (stale(entry.drawn, drawable))
            staleOnes.emplace_back(entry.drawn.use, imageBytes(entry.image));
    const unsigned long keptFrom = keptStaleFrom(std::move(staleOnes));
    std::size_t freed = 0;
    std::erase_if(cache.images, [&](const auto& entry) {
        const LastDrawn& drawn = entry.second.drawn;
        // Staleness is tested again because a fresh entry may stay whatever its use; a keptFrom of
        // 0 erases nothing.
        if (!stale(drawn, drawable) || drawn.use >= keptFrom) return false;
        freed += imageBytes(entry.second.image);
        return true;
    });
    cache.bytes -= freed;
    return freed;
}

std::size_t softBoxCacheSize() { return imageCache().images.size(); }

std::size_t softBoxCacheBytes() { return imageCache().bytes; }

bool softBoxCacheHolds(const SoftBoxParams& params) {
    return imageCache().images.count(params) != 0;
}

unsigned long softBoxRasterCount() { return rasterCount; }
