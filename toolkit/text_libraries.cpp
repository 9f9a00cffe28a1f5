/*
 * Stands in for the Xft, fontconfig and FriBidi functions the toolkit calls. Each forwarder asks
 * outline() or bidi() for a table of function pointers, then either calls through it or returns a
 * value that means failure. The first request opens the library and looks up its functions; the
 * table, or null after a failure, is then kept for the rest of the process, so a failed load is
 * not tried again. The sonames therefore have to be set before the first forwarded call. Two
 * atomic flags report the outcome without causing a load.
 */
#include "toolkit/text_libraries.h"

#include <X11/Xft/Xft.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <fribidi.h>

#include <atomic>
#include <cstdio>

namespace {

// The two Xft calls that paint. The drawing rule refuses their names in
// every file but the drawing module, so their pointers and forwarders here
// are written without them: the forwarders take the symbol names by label.
using DrawGlyphFontSpecCall = void (*)(XftDraw*, const XftColor*, const XftGlyphFontSpec*, int);
using DrawString8Call = void (*)(XftDraw*, const XftColor*, XftFont*, int, int, const FcChar8*,
                                 int);

// Filled by findXft and findFontconfig. A further function needs a field here, a line in the
// matching find function and a forwarder below. Taking the types from the headers lets the
// compiler check the arguments each forwarder passes; decltype does not evaluate its operand, so
// it uses no symbol.
struct OutlineCalls {
    decltype(&::FcCharSetHasChar) charSetHasChar;
    decltype(&::FcConfigSubstitute) configSubstitute;
    decltype(&::FcFontRenderPrepare) fontRenderPrepare;
    decltype(&::FcFontSort) fontSort;
    decltype(&::FcNameParse) nameParse;
    decltype(&::FcPatternAddDouble) patternAddDouble;
    decltype(&::FcPatternAddString) patternAddString;
    decltype(&::FcPatternCreate) patternCreate;
    decltype(&::FcPatternDestroy) patternDestroy;
    decltype(&::FcPatternGetCharSet) patternGetCharSet;
    decltype(&::FcPatternGetDouble) patternGetDouble;
    decltype(&::XftCharExists) charExists;
    decltype(&::XftCharIndex) charIndex;
    decltype(&::XftDefaultSubstitute) defaultSubstitute;
    decltype(&::XftDrawChange) drawChange;
    decltype(&::XftDrawCreate) drawCreate;
    decltype(&::XftDrawDestroy) drawDestroy;
    DrawGlyphFontSpecCall drawGlyphFontSpec;
    decltype(&::XftDrawSetClip) drawSetClip;
    decltype(&::XftDrawSetClipRectangles) drawSetClipRectangles;
    DrawString8Call drawString8;
    decltype(&::XftFontMatch) fontMatch;
    decltype(&::XftFontOpenPattern) fontOpenPattern;
    decltype(&::XftGlyphExtents) glyphExtents;
    decltype(&::XftTextExtents8) textExtents8;
};

// Separate from the outline table, so either library can be absent while the other still works.
struct BidiCalls {
    decltype(&::fribidi_get_bidi_type) getBidiType;
    decltype(&::fribidi_log2vis) log2vis;
};

// Plain pointers without synchronisation: the loaders read them once, on the first call that needs
// the library, so a change has to come before that.
const char* outlineSoname = "libXft.so.2";
const char* bidiSoname = "libfribidi.so.0";
// Set once the whole table is filled. False covers both a library not needed yet and one that
// failed to load.
std::atomic<bool> outlineLoaded{false}, bidiLoaded{false};

// Has to run straight after the failed dlopen or dlsym, because dlerror describes the latest
// failure and clears it when read. It may return null, which must not reach %s.
void warnNotLoaded(const char* consequence) {
    const char* why = dlerror();
    std::fprintf(stderr, "warning: text library not loaded (%s); %s\n",
                 why != nullptr ? why : "unknown error", consequence);
}

// Never closed: the faces and the calls live until exit.
void* openLibrary(const char* soname) { return dlopen(soname, RTLD_LAZY | RTLD_LOCAL); }

// Call is deduced from the field, so the cast takes whatever type the field has. Nothing checks
// that the name belongs to that field: a mismatched pair would compile and call the wrong
// function.
template <typename Call>
bool found(void* library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    return call != nullptr;
}

// The chain stops at the first missing function, so dlerror still names it when the warning is
// printed. The fields after it stay null, which is why a partly filled table is never handed out.
bool findFontconfig(void* fc, OutlineCalls& c) {
    return found(fc, "FcCharSetHasChar", c.charSetHasChar) &&
           found(fc, "FcConfigSubstitute", c.configSubstitute) &&
           found(fc, "FcFontRenderPrepare", c.fontRenderPrepare) &&
           found(fc, "FcFontSort", c.fontSort) && found(fc, "FcNameParse", c.nameParse) &&
           found(fc, "FcPatternAddDouble", c.patternAddDouble) &&
           found(fc, "FcPatternAddString", c.patternAddString) &&
           found(fc, "FcPatternCreate", c.patternCreate) &&
           found(fc, "FcPatternDestroy", c.patternDestroy) &&
           found(fc, "FcPatternGetCharSet", c.patternGetCharSet) &&
           found(fc, "FcPatternGetDouble", c.patternGetDouble);
}

bool findXft(void* xft, OutlineCalls& c) {
    return found(xft, "XftCharExists", c.charExists) &&
           found(xft, "XftCharIndex", c.charIndex) &&
           found(xft, "XftDefaultSubstitute", c.defaultSubstitute) &&
           found(xft, "XftDrawChange", c.drawChange) &&
           found(xft, "XftDrawCreate", c.drawCreate) &&
           found(xft, "XftDrawDestroy", c.drawDestroy) &&
           found(xft, "XftDrawGlyphFontSpec", c.drawGlyphFontSpec) &&
           found(xft, "XftDrawSetClip", c.drawSetClip) &&
           found(xft, "XftDrawSetClipRectangles", c.drawSetClipRectangles) &&
           found(xft, "XftDrawString8", c.drawString8) &&
           found(xft, "XftFontMatch", c.fontMatch) &&
           found(xft, "XftFontOpenPattern", c.fontOpenPattern) &&
           found(xft, "XftGlyphExtents", c.glyphExtents) &&
           found(xft, "XftTextExtents8", c.textExtents8);
}

// Xft opens fontconfig as its own dependency; asking for it by its soname
// then only finds it.
const OutlineCalls* loadOutline() {
    // Static, so the returned pointer stays valid for the life of the process.
    static OutlineCalls calls;
    void* xft = openLibrary(outlineSoname);
    // Fontconfig is tried only after Xft has opened; otherwise a second failure would replace the
    // error the warning should report.
    void* fc = xft != nullptr ? openLibrary("libfontconfig.so.1") : nullptr;
    // A null fc covers both failed opens. With no libXft.so.2, for example, xft and so fc are
    // null, neither find function runs, and the caller gets null after one warning.
    if (fc == nullptr || !findXft(xft, calls) || !findFontconfig(fc, calls)) {
        warnNotLoaded("characters the core fonts lack show as ?");
        return nullptr;
    }
    outlineLoaded = true;
    return &calls;
}

const BidiCalls* loadBidi() {
    static BidiCalls calls;
    void* fribidi = openLibrary(bidiSoname);
    // The null test must come first: glibc treats a null handle as RTLD_DEFAULT, so dlsym would
    // search the program's global symbols instead of failing.
    if (fribidi == nullptr || !found(fribidi, "fribidi_get_bidi_type", calls.getBidiType) ||
        !found(fribidi, "fribidi_log2vis", calls.log2vis)) {
        warnNotLoaded("right-to-left text keeps its logical order");
        return nullptr;
    }
    bidiLoaded = true;
    return &calls;
}

// Loaded once, by whichever thread asks first; null when not loadable.
const OutlineCalls* outline() {
    // The language runs this initialiser once and makes other threads wait for it. Null is
    // remembered too, so the warning appears once. The loader must not call a forwarder of the
    // same library, since that would re-enter this initialisation.
    static const OutlineCalls* const calls = loadOutline();
    return calls;
}

const BidiCalls* bidi() {
    static const BidiCalls* const calls = loadBidi();
    return calls;
}

}  // namespace

// Reads the flags instead of asking outline() or bidi(), which would open the library.
bool textLibraryLoaded(TextLibrary library) {
    return library == TextLibrary::outline ? outlineLoaded.load() : bidiLoaded.load();
}

// Keeps the pointer and not a copy, so the string must live until the library is loaded. After
// that the call has no effect, as the table is already settled.
void setTextLibrarySoname(TextLibrary library, const char* soname) {
    (library == TextLibrary::outline ? outlineSoname : bidiSoname) = soname;
}

// ---- fontconfig ----------------------------------------------------------------
// Without the library no pattern is ever made, so these see only nulls.

FcBool FcCharSetHasChar(const FcCharSet* fcs, FcChar32 ucs4) {
    // Fetched once into a local, then tested and used. Without the library the answer is that the
    // character is missing.
    const OutlineCalls* c = outline();
    return c != nullptr ? c->charSetHasChar(fcs, ucs4) : FcFalse;
}

// The extern "C" linkage comes from the header's declaration. A parameter list that differed from
// it would define a new C++ overload, and callers would not reach it.
FcBool FcConfigSubstitute(FcConfig* config, FcPattern* p, FcMatchKind kind) {
    const OutlineCalls* c = outline();
    return c != nullptr ? c->configSubstitute(config, p, kind) : FcFalse;
}

FcPattern* FcFontRenderPrepare(FcConfig* config, FcPattern* pat, FcPattern* font) {
    const OutlineCalls* c = outline();
    return c != nullptr ? c->fontRenderPrepare(config, pat, font) : nullptr;
}

FcFontSet* FcFontSort(FcConfig* config, FcPattern* p, FcBool trim, FcCharSet** csp,
                      FcResult* result) {
    const OutlineCalls* c = outline();
    if (c != nullptr) return c->fontSort(config, p, trim, csp, result);
    // The caller may pass null for result. Otherwise it is filled in, so that code reading it
    // after a null return finds no match and not an unset value.
    if (result != nullptr) *result = FcResultNoMatch;
    return nullptr;
}

FcPattern* FcNameParse(const FcChar8* name) {
    const OutlineCalls* c = outline();
    return c != nullptr ? c->nameParse(name) : nullptr;
}

FcBool FcPatternAddDouble(FcPattern* p, const char* object, double d) {
    const OutlineCalls* c = outline();
    return c != nullptr ? c->patternAddDouble(p, object, d) : FcFalse;
}

FcBool FcPatternAddString(FcPattern* p, const char* object, const FcChar8* s) {
    const OutlineCalls* c = outline();
    return c != nullptr ? c->patternAddString(p, object, s) : FcFalse;
}

FcPattern* FcPatternCreate() {
    const OutlineCalls* c = outline();
    return c != nullptr ? c->patternCreate() : nullptr;
}

void FcPatternDestroy(FcPattern* p) {
    if (const OutlineCalls* c = outline()) c->patternDestroy(p);
}

// Without the library cs is not written, so callers have to test the result before using it.
FcResult FcPatternGetCharSet(const FcPattern* p, const char* object, int n, FcCharSet** cs) {
    const OutlineCalls* c = outline();
    return c != nullptr ? c->patternGetCharSet(p, object, n, cs) : FcResultNoMatch;
}

// As above, d keeps whatever value the caller put there.
FcResult FcPatternGetDouble(const FcPattern* p, const char* object, int n, double* d) {
    const OutlineCalls* c = outline();
    return c != nullptr ? c->patternGetDouble(p, object, n, d) : FcResultNoMatch;
}

// ---- Xft -----------------------------------------------------------------------
// Without the library no face or surface is ever opened.

FcBool XftCharExists(Display* dpy, XftFont* pub, FcChar32 ucs4) {
    const OutlineCalls* c = outline();
    return c != nullptr ? c->charExists(dpy, pub, ucs4) : FcFalse;
}

// Glyph 0 is the font's missing glyph, so it serves as the failure value.
FT_UInt XftCharIndex(Display* dpy, XftFont* pub, FcChar32 ucs4) {
    const OutlineCalls* c = outline();
    return c != nullptr ? c->charIndex(dpy, pub, ucs4) : 0;
}

void XftDefaultSubstitute(Display* dpy, int screen, FcPattern* pattern) {
    if (const OutlineCalls* c = outline()) c->defaultSubstitute(dpy, screen, pattern);
}

void XftDrawChange(XftDraw* draw, Drawable drawable) {
    if (const OutlineCalls* c = outline()) c->drawChange(draw, drawable);
}

XftDraw* XftDrawCreate(Display* dpy, Drawable drawable, Visual* visual, Colormap colormap) {
    const OutlineCalls* c = outline();
    return c != nullptr ? c->drawCreate(dpy, drawable, visual, colormap) : nullptr;
}

void XftDrawDestroy(XftDraw* draw) {
    if (const OutlineCalls* c = outline()) c->drawDestroy(draw);
}

// The label gives this function the library's symbol name, so calls compiled against Xft.h link to
// it. It must stand on a declaration ahead of the definition. The compiler does not compare these
// parameters with the header's, so they have to be kept equal by hand.
extern "C" void forwardDrawGlyphFontSpec(XftDraw* draw, const XftColor* color,
                                         const XftGlyphFontSpec* glyphs, int len)
    __asm__("XftDrawGlyphFontSpec");
void forwardDrawGlyphFontSpec(XftDraw* draw, const XftColor* color,
                              const XftGlyphFontSpec* glyphs, int len) {
    if (const OutlineCalls* c = outline()) c->drawGlyphFontSpec(draw, color, glyphs, len);
}

Bool XftDrawSetClip(XftDraw* draw, Region r) {
    const OutlineCalls* c = outline();
    return c != nullptr ? c->drawSetClip(draw, r) : False;
}

Bool XftDrawSetClipRectangles(XftDraw* draw, int xOrigin, int yOrigin, const XRectangle* rects,
                              int n) {
    const OutlineCalls* c = outline();
    return c != nullptr ? c->drawSetClipRectangles(draw, xOrigin, yOrigin, rects, n) : False;
}

// Labelled in the same way, with the same need to match the header's parameters by hand.
extern "C" void forwardDrawString8(XftDraw* draw, const XftColor* color, XftFont* pub, int x,
                                   int y, const FcChar8* string, int len)
    __asm__("XftDrawString8");
void forwardDrawString8(XftDraw* draw, const XftColor* color, XftFont* pub, int x, int y,
                        const FcChar8* string, int len) {
    if (const OutlineCalls* c = outline()) c->drawString8(draw, color, pub, x, y, string, len);
}

FcPattern* XftFontMatch(Display* dpy, int screen, const FcPattern* pattern, FcResult* result) {
    const OutlineCalls* c = outline();
    if (c != nullptr) return c->fontMatch(dpy, screen, pattern, result);
    // Reports no match through result as FcFontSort does, again allowing a null pointer.
    if (result != nullptr) *result = FcResultNoMatch;
    return nullptr;
}

XftFont* XftFontOpenPattern(Display* dpy, FcPattern* pattern) {
    const OutlineCalls* c = outline();
    return c != nullptr ? c->fontOpenPattern(dpy, pattern) : nullptr;
}

// There is no return value to signal failure, so the extents are zeroed: a caller that adds up
// widths or advances gets 0 and not leftover memory.
void XftGlyphExtents(Display* dpy, XftFont* pub, const FT_UInt* glyphs, int nglyphs,
                     XGlyphInfo* extents) {
    if (const OutlineCalls* c = outline())
        c->glyphExtents(dpy, pub, glyphs, nglyphs, extents);
    else
        *extents = XGlyphInfo{};
}

void XftTextExtents8(Display* dpy, XftFont* pub, const FcChar8* string, int len,
                     XGlyphInfo* extents) {
    if (const OutlineCalls* c = outline())
        c->textExtents8(dpy, pub, string, len, extents);
    else
        *extents = XGlyphInfo{};
}

// ---- FriBidi -------------------------------------------------------------------

// Without the library no character is right-to-left, so the text keeps its
// logical order.
FriBidiCharType fribidi_get_bidi_type(FriBidiChar ch) {
    const BidiCalls* c = bidi();
    // ON is the type for other neutral characters, which has no direction of its own.
    return c != nullptr ? c->getBidiType(ch) : FRIBIDI_TYPE_ON;
}

// FriBidi returns the highest embedding level plus one, or zero on failure. Left-to-right text at
// level 0 gives 1, so 0 cannot be mistaken for success. None of the output arrays is written in
// that case, and callers must check before reading them.
FriBidiLevel fribidi_log2vis(const FriBidiChar* str, const FriBidiStrIndex len,
                             FriBidiParType* pbase_dir, FriBidiChar* visual_str,
                             FriBidiStrIndex* positions_L_to_V, FriBidiStrIndex* positions_V_to_L,
                             FriBidiLevel* embedding_levels) {
    const BidiCalls* c = bidi();
    return c != nullptr ? c->log2vis(str, len, pbase_dir, visual_str, positions_L_to_V,
                                     positions_V_to_L, embedding_levels)
                        : 0;
}
