// Xft, fontconfig and FriBidi are not linked: text_libraries.cpp defines
// the few of their functions the toolkit calls, under their own names and
// signatures, each forwarding to the library opened with dlopen the first
// time one of them is called. A run whose texts the core fonts draw (every
// ASCII text at scale 1, and no window at all) never opens them, so it pays
// neither their loading nor their memory.
//
// Xft comes with fontconfig (one opens the other, and both are opened at
// once); FriBidi only for right-to-left text. When a library cannot be
// opened, or lacks one of the functions, one warning goes to stderr and its
// calls fail as they would for an installed library with no faces: no
// outline face opens, so the core fonts draw what they can and the rest
// shows as "?", and right-to-left text keeps its logical order.
#pragma once

// The libraries that text can need, and their sonames.
enum class TextLibrary { outline, bidi };

// Whether the library has been opened with every function found. It is
// never opened here: false until text needed it.
bool textLibraryLoaded(TextLibrary library);

// For tests, before any call needs the library: load it by this soname (a
// missing one stands for a library that is not installed). For outline, the
// soname replaces Xft's; fontconfig is opened by its own.
void setTextLibrarySoname(TextLibrary library, const char* soname);
