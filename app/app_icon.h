// graytop's own icon, built into the binary for its window at 16x16, 32x32
// and 48x48 (the design is data/graytop.svg).
#pragma once

#include <cstddef>

#include "shell/window_identity.h"

constexpr std::size_t app_icon_count = 3;
extern const WindowIcon app_icons[app_icon_count];
