// A buffer reused from call to call that lets go of what it no longer
// needs: it remembers the most it held since it was last fitted, and
// fitScratch frees the capacity beyond that. The frame's end fits them, so
// that one frame of a large window leaves no buffers of its size behind.
#pragma once

#include <cstddef>
#include <vector>

template <typename T>
struct Scratch {
    std::vector<T> items;
    std::size_t most = 0;  // the largest size since the last fit
};

// Notes the size the buffer holds now (for one grown by the caller).
template <typename T>
void noteScratch(Scratch<T>& s) {
    if (s.items.size() > s.most) s.most = s.items.size();
}

// The buffer resized to count items. It grows to exactly that, not to
// twice its capacity, so that the fit after a growing frame frees nothing.
template <typename T>
std::vector<T>& sizedScratch(Scratch<T>& s, std::size_t count) {
    if (count > s.items.capacity()) s.items.reserve(count);
    s.items.resize(count);
    noteScratch(s);
    return s.items;
}

// When the capacity past the most held since the last fit is a quarter of
// it or more, and at least 64 KB, the buffer is made again, empty, with room
// for that most; the bytes freed. Smaller changes keep it, so that frames of
// nearly one size do not make it again and again.
template <typename T>
std::size_t fitScratch(Scratch<T>& s) {
    const std::size_t capacity = s.items.capacity();
    const std::size_t most = s.most;
    s.most = 0;
    const std::size_t spare = capacity > most ? capacity - most : 0;
    if (spare * sizeof(T) < (std::size_t(64) << 10) || spare * 4 < capacity) return 0;
    std::vector<T>().swap(s.items);
    s.items.reserve(most);
    return spare * sizeof(T);
}
