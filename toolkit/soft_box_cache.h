// The client's cache of rasterised soft box images, keyed by their
// parameters.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>

#include "toolkit/soft_box_params.h"

// The cached image for params, rasterised on a miss. The cache is emptied
// when a new image arrives while it holds more than 1024 entries or its
// images more than 64 MB; the end of each full frame drops the images it
// no longer draws (dropStaleSoftBoxes, soft_box.h).
const SoftBoxImage& cachedSoftBox(const SoftBoxParams& params);

std::size_t softBoxCacheSize();
// Bytes the cached images hold (their pixels and row runs).
std::size_t softBoxCacheBytes();
bool softBoxCacheHolds(const SoftBoxParams& params);
// How many images the cache has rasterised since start-up.
unsigned long softBoxRasterCount();

// --- for the renderer (soft_box.cpp) --------------------------------------------
// The same, noted as drawn into drawable (None: not drawn).
const SoftBoxImage& cachedSoftBox(const SoftBoxParams& params, Drawable drawable);
// The stale images of drawable (soft_box_drawn.h) beyond those kept; the
// bytes freed.
std::size_t dropStaleSoftBoxImages(Drawable drawable);
