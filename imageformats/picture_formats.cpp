/*
 * Row converters that turn decoded picture samples into the 8-bit blue-green-red(-alpha) byte
 * order of bitmap rows, plus byte-order swaps and in-place undoing of byte prediction. Samples may
 * be 8 or 16 bits, interleaved or planar, and RGB, RGBA, CMYK, Lab or gray. Each converter takes a
 * count of samples and works on count / channels whole pixels, and 16-bit samples are native words
 * of which only the high byte is kept. The 8-bit RGB and planar paths hand whole blocks of sixteen
 * pixels to SSSE3 or SSE2 shuffles chosen at run time, then finish the rest one pixel at a time.
 * The same unit registers the format readers with the picture class by file extension at start-up
 * and unregisters them at exit, through an init and finalize pair guarded by one flag.
 */
#include "imageformats/picture_formats.h"

#include "platform/picture.h"

#include "imageformats/gif_graphic.h"
#include "imageformats/pcd_graphic.h"
#include "imageformats/pcx_graphic.h"
#include "imageformats/ppm_graphic.h"
#include "imageformats/psd_graphic.h"
#include "imageformats/rla_graphic.h"
#include "imageformats/sgi_graphic.h"
#include "imageformats/targa_graphic.h"
#include "imageformats/tiff_graphic.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// Reverses the two bytes of each of count 16-bit words in place, a byte at a time, so data needs
// no alignment; a count of zero or less leaves it untouched.
void SwapWordArray(void* data, int count)
{
    auto* p = static_cast<uint8_t*>(data);
    for (int i = 0; i < count; ++i, p += 2)
        std::swap(p[0], p[1]);
}

// Reverses the four bytes of each of count 32-bit words in place: bytes 0 and 3 trade, then bytes
// 1 and 2.
void SwapDWordArray(void* data, int count)
{
    auto* p = static_cast<uint8_t*>(data);
    for (int i = 0; i < count; ++i, p += 4) {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
}

// The same reversal for one value, by shifts and masks: 0x11223344 becomes 0x44332211.
uint32_t SwapDWord(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

namespace {

// Keeps 0..255 as it is and pins anything outside to the nearer end, so -3 gives 0 and 300 gives
// 255.
inline uint8_t Clamp8(int v)
{
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Sample i of a row as 8 bits: 16-bit samples are native words whose high byte is kept.
inline uint8_t Sample(const void* row, int bitsPerSample, int i)
{
    if (bitsPerSample == 16)
        return uint8_t(static_cast<const uint16_t*>(row)[i] >> 8);
    return static_cast<const uint8_t*>(row)[i];
}

#if defined(__x86_64__) || defined(__i386__)
// Byte shuffles that make three 16-byte outputs of three 16-byte inputs: Mask[out][in] picks,
// for each byte of output out, its byte of input in (-128 for a byte another input gives).
struct TShuffleMasks {
    // A mask byte with its high bit set makes _mm_shuffle_epi8 write zero there, so ORing the
    // shuffles of all inputs yields each output byte from exactly one input.
    alignas(16) int8_t Mask[3][3][16];
};

// source(j) is the input and the byte of it that output byte j (of the 48) comes from.
template <class Source>
constexpr TShuffleMasks MakeShuffleMasks(Source source)
{
    // Every byte of every mask is written: the chosen byte where source names that input, -128
    // elsewhere. Used to initialise constexpr tables, so they are built at compile time.
    TShuffleMasks m{};
    for (int out = 0; out < 3; ++out)
        for (int in = 0; in < 3; ++in)
            for (int b = 0; b < 16; ++b) {
                const auto [from, at] = source(out * 16 + b);
                m.Mask[out][in][b] = from == in ? int8_t(at) : int8_t(-128);
            }
    return m;
}

// Input is which 16-byte input (0 to 2), Byte the byte within it.
struct TByteSource {
    int Input, Byte;
};

// Sixteen pixels of three bytes at a time, each of the three 16-byte outputs picked from the
// inputs by byte shuffles; a byte at a time this is the slowest step of reading an RGB picture.
// Output byte j is byte 3 * (j / 3) + 2 - j % 3 of the 48 input bytes.
constexpr TShuffleMasks kSwapMasks = MakeShuffleMasks([](int j) {
    // Reverses each three-byte group: j = 0 takes byte 2, j = 2 takes byte 0, and j = 15 takes
    // byte 17, which is byte 1 of input 1, so an output can draw on two inputs.
    const int from = 3 * (j / 3) + 2 - j % 3;
    return TByteSource{from / 16, from % 16};
});

// Stream: stores that bypass the caches (d on a 16-byte boundary).
template <bool Stream>
__attribute__((target("ssse3"))) int SwapRedBlueSSSE3(const uint8_t* s, uint8_t* d, int pixels)
{
    const auto mask = [](int out, int in) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(kSwapMasks.Mask[out][in]));
    };
    // Output 0 draws only on a and b, output 2 only on b and c, so masks (0,2) and (2,0) would be
    // all -128 and are not loaded. Output 1 needs all three: its byte 0 (j = 16) is b[0], byte 1
    // (j = 17) is a[15], byte 14 (j = 30) is c[0].
    const __m128i m00 = mask(0, 0), m01 = mask(0, 1), m10 = mask(1, 0), m11 = mask(1, 1), m12 = mask(1, 2),
                  m21 = mask(2, 1), m22 = mask(2, 2);
    int i = 0;
    // Only whole blocks of sixteen pixels, 48 bytes each; the returned count tells the caller
    // where its byte loop must start.
    for (; i + 16 <= pixels; i += 16, s += 48, d += 48) {
        // All three inputs are loaded before any store, which is what lets s and d be the same
        // row.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        const __m128i out[3] = {_mm_or_si128(_mm_shuffle_epi8(a, m00), _mm_shuffle_epi8(b, m01)),
                                _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m10), _mm_shuffle_epi8(b, m11)),
                                             _mm_shuffle_epi8(c, m12)),
                                _mm_or_si128(_mm_shuffle_epi8(b, m21), _mm_shuffle_epi8(c, m22))};
        // The streaming store needs an address on a 16-byte boundary; with d on one, d + 16 * k
        // stays on one.
        for (int k = 0; k < 3; ++k) {
            if constexpr (Stream)
                _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16 * k), out[k]);
            else
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), out[k]);
        }
    }
    // Pixels done: a multiple of sixteen, never more than pixels.
    return i;
}
#endif

// Swaps red and blue of the first whole blocks of pixels, where the processor has a fast way;
// returns the pixels done. Source and destination are the same or do not overlap.
int SwapRedBlueBlocks(const uint8_t* s, uint8_t* d, int pixels, bool bypassCache)
{
#if defined(__x86_64__) || defined(__i386__)
    // The processor is asked once, at the first call, and the answer holds for the rest of the
    // run.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    // An unaligned destination falls through to ordinary stores rather than streaming.
    if (ssse3 && bypassCache && (reinterpret_cast<uintptr_t>(d) & 15) == 0) {
        const int done = SwapRedBlueSSSE3<true>(s, d, pixels);
        // _mm_sfence orders the weakly ordered streaming stores before any store that follows it.
        _mm_sfence();
        return done;
    }
    if (ssse3)
        return SwapRedBlueSSSE3<false>(s, d, pixels);
#endif
    // Without SSSE3, or off x86, no pixels are done and the caller's byte loop handles the whole
    // row.
    return 0;
}

}   // namespace

// The third argument is not read: the source is always count 16-bit words, each cut to its high
// byte, so 0xABCD gives 0xAB.
void ConvertGray16To8(const void* source, void* dest, int, int count)
{
    const auto* s = static_cast<const uint16_t*>(source);
    auto* d = static_cast<uint8_t*>(dest);
    for (int i = 0; i < count; ++i)
        d[i] = uint8_t(s[i] >> 8);
}

// Source samples run red, green, blue and the output runs blue, green, red. count is in samples,
// so samples that make no whole pixel are skipped: count 10 gives 3 pixels.
void ConvertRGBRow(const void* source, void* dest, int bitsPerSample, int count, bool bypassCache)
{
    auto* d = static_cast<uint8_t*>(dest);
    const int pixels = count / 3;
    // 16-bit rows go pixel by pixel through Sample, and bypassCache plays no part there.
    if (bitsPerSample == 16) {
        for (int i = 0; i < pixels; ++i, d += 3) {
            d[0] = Sample(source, 16, 3 * i + 2);
            d[1] = Sample(source, 16, 3 * i + 1);
            d[2] = Sample(source, 16, 3 * i);
        }
        return;
    }
    const auto* s = static_cast<const uint8_t*>(source);
    // The byte loop advances s and d, so afterwards they point at the next pixel still to do.
    const auto swap = [&](int n) {
        for (int i = 0; i < n; ++i, s += 3, d += 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    };
    int left = pixels;
    if (bypassCache) {
        // Stores that bypass the caches take 16-byte boundaries: the pixels up to one first
        // (3 * 11 is 1 more than 32).
        const int lead = std::min(left, int(((16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15) * 11 % 16));
        // Example: d ending in hex 4 needs (12 * 11) % 16 = 4 pixels, 12 bytes, to reach the
        // boundary, while an aligned d needs none. A row shorter than that is done entirely here.
        swap(lead);
        left -= lead;
    }
    // s and d now sit past the lead, so with bypassCache the block step finds d aligned and
    // streams.
    const int done = SwapRedBlueBlocks(s, d, left, bypassCache);
    s += 3 * done;
    d += 3 * done;
    // The tail of fewer than sixteen pixels, or the whole rest of the row when no fast way was
    // found.
    swap(left - done);
}

// As ConvertRGBRow with alpha carried along: red and blue trade places, green and alpha keep
// theirs, and there is no block path.
void ConvertRGBARow(const void* source, void* dest, int bitsPerSample, int count)
{
    auto* d = static_cast<uint8_t*>(dest);
    const int pixels = count / 4;
    if (bitsPerSample == 16) {
        for (int i = 0; i < pixels; ++i, d += 4) {
            d[0] = Sample(source, 16, 4 * i + 2);
            d[1] = Sample(source, 16, 4 * i + 1);
            d[2] = Sample(source, 16, 4 * i);
            d[3] = Sample(source, 16, 4 * i + 3);
        }
        return;
    }
    const auto* s = static_cast<const uint8_t*>(source);
    for (int i = 0; i < pixels; ++i, s += 4, d += 4) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = s[3];
    }
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Sixteen blue-green-red pixels from the blue, green and red planes (the inputs, in that
// order): output byte j is pixel j / 3 of plane j % 3.
constexpr TShuffleMasks kInterleaveMasks = MakeShuffleMasks([](int j) { return TByteSource{j % 3, j / 3}; });

// Reads 16 bytes of each plane per block and writes 48. With blue, green and red as inputs 0, 1
// and 2, output byte 0 is blue[0], byte 1 green[0], and byte 16 green[5], since 16 % 3 = 1 and 16
// / 3 = 5. Every output draws on all three planes, so all nine masks are loaded.
__attribute__((target("ssse3"))) size_t InterleaveThreeSSSE3(const uint8_t* r, const uint8_t* g,
                                                             const uint8_t* b, size_t width, uint8_t* d)
{
    const auto mask = [](int out, int plane) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleaveMasks.Mask[out][plane]));
    };
    const __m128i m[3][3] = {{mask(0, 0), mask(0, 1), mask(0, 2)},
                             {mask(1, 0), mask(1, 1), mask(1, 2)},
                             {mask(2, 0), mask(2, 1), mask(2, 2)}};
    size_t x = 0;
    for (; x + 16 <= width; x += 16, d += 48) {
        // Blue is loaded first so that a plane's index equals its place within a pixel, as the
        // masks assume.
        const __m128i planes[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x))};
        for (int k = 0; k < 3; ++k) {
            const __m128i out = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(planes[0], m[k][0]), _mm_shuffle_epi8(planes[1], m[k][1])),
                _mm_shuffle_epi8(planes[2], m[k][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), out);
        }
    }
    return x;
}

__attribute__((target("sse2"))) size_t InterleaveFourSSE2(const uint8_t* r, const uint8_t* g,
                                                          const uint8_t* b, const uint8_t* a, size_t width,
                                                          uint8_t* d)
{
    size_t x = 0;
    for (; x + 16 <= width; x += 16, d += 64) {
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
        const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        // Byte unpacks pair blue with green and red with alpha, and 16-bit unpacks then join each
        // blue-green pair to its red-alpha pair. d thus receives pixels 0-3, 4-7, 8-11 and 12-15
        // in turn, 64 bytes per block.
        const __m128i bgLow = _mm_unpacklo_epi8(vb, vg), bgHigh = _mm_unpackhi_epi8(vb, vg);
        const __m128i raLow = _mm_unpacklo_epi8(vr, va), raHigh = _mm_unpackhi_epi8(vr, va);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(bgLow, raLow));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(bgLow, raLow));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_unpacklo_epi16(bgHigh, raHigh));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), _mm_unpackhi_epi16(bgHigh, raHigh));
    }
    return x;
}
#endif

// Red, green, blue (and alpha, when a is given) rows of width samples to blue-green-red(-alpha)
// pixels; sixteen at a time where the processor has a fast way.
void InterleavePlanes(const uint8_t* r, const uint8_t* g, const uint8_t* b, const uint8_t* a, size_t width,
                      uint8_t* d)
{
    // x counts the pixels already written by the block step.
    size_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    // The four-plane path runs with no processor check; the three-plane path runs only when SSSE3
    // is present.
    if (a)
        x = InterleaveFourSSE2(r, g, b, a, width, d);
    else if (ssse3)
        x = InterleaveThreeSSSE3(r, g, b, width, d);
#endif
    // Output moves 3 or 4 bytes per pixel done, so the byte loop resumes right after the blocks.
    d += x * (a ? 4 : 3);
    for (; x < width; ++x) {
        *d++ = b[x];
        *d++ = g[x];
        *d++ = r[x];
        if (a)
            *d++ = a[x];
    }
}

} // namespace

// source[0], source[1] and source[2] are the red, green and blue planes, each holding count / 3
// samples.
void ConvertRGBPlanarRow(const void* const source[3], void* dest, int bitsPerSample, int count)
{
    auto* d = static_cast<uint8_t*>(dest);
    const int pixels = count / 3;
    // The max with 0 keeps a negative count from turning into a huge size_t width.
    if (bitsPerSample == 8) {
        InterleavePlanes(static_cast<const uint8_t*>(source[0]), static_cast<const uint8_t*>(source[1]),
                         static_cast<const uint8_t*>(source[2]), nullptr, size_t(std::max(pixels, 0)), d);
        return;
    }
    // Other depths go through Sample: 16 keeps each word's high byte, and any other value reads
    // bytes.
    for (int i = 0; i < pixels; ++i, d += 3) {
        d[0] = Sample(source[2], bitsPerSample, i);
        d[1] = Sample(source[1], bitsPerSample, i);
        d[2] = Sample(source[0], bitsPerSample, i);
    }
}

// The planes sit one after another in one buffer, stride bytes apart, ordered red, green, blue and
// then alpha. channels of 4 adds alpha, and any other value gives three-byte pixels.
void InterleavePlaneRows(const uint8_t* planes, size_t stride, size_t width, int channels, uint8_t* dest)
{
    InterleavePlanes(planes, planes + stride, planes + 2 * stride,
                     channels == 4 ? planes + 3 * stride : nullptr, width, dest);
}

// Each ink is spread over what black leaves, c - c * k / 255 + k, and then inverted. Taking MulDiv
// as c * k / 255, c = 255 with k = 0 gives red 0, and k = 255 gives 0 for every channel whatever
// the inks.
void CMYKToBGR(int c, int m, int y, int k, uint8_t* bgr)
{
    bgr[2] = Clamp8(255 - (c - MulDiv(c, k, 255) + k));
    bgr[1] = Clamp8(255 - (m - MulDiv(m, k, 255) + k));
    bgr[0] = Clamp8(255 - (y - MulDiv(y, k, 255) + k));
}

namespace {

// The same with inks and black on 0..65535; the sum is brought to 8 bits by dropping its low byte,
// so c = 65535 with k = 0 gives 255 and red 0.
inline void CMYK16ToBGR(int c, int m, int y, int k, uint8_t* bgr)
{
    bgr[2] = Clamp8(255 - ((c - MulDiv(c, k, 65535) + k) >> 8));
    bgr[1] = Clamp8(255 - ((m - MulDiv(m, k, 65535) + k) >> 8));
    bgr[0] = Clamp8(255 - ((y - MulDiv(y, k, 65535) + k) >> 8));
}

}   // namespace

// Four samples in, three bytes out: any alpha is dropped, and count / 4 pixels are done.
void ConvertCMYKRow(const void* source, void* dest, int bitsPerSample, int count)
{
    auto* d = static_cast<uint8_t*>(dest);
    const int pixels = count / 4;
    if (bitsPerSample == 16) {
        const auto* s = static_cast<const uint16_t*>(source);
        for (int i = 0; i < pixels; ++i, s += 4, d += 3)
            CMYK16ToBGR(s[0], s[1], s[2], s[3], d);
        return;
    }
    const auto* s = static_cast<const uint8_t*>(source);
    for (int i = 0; i < pixels; ++i, s += 4, d += 3)
        CMYKToBGR(s[0], s[1], s[2], s[3], d);
}

// source[0] to source[3] are the cyan, magenta, yellow and black planes; for 16 bits the same
// pointers are read as word planes.
void ConvertCMYKPlanarRow(const void* const source[4], void* dest, int bitsPerSample, int count)
{
    auto* d = static_cast<uint8_t*>(dest);
    const int pixels = count / 4;
    if (bitsPerSample == 16) {
        const auto* const* s = reinterpret_cast<const uint16_t* const*>(source);
        for (int i = 0; i < pixels; ++i, d += 3)
            CMYK16ToBGR(s[0][i], s[1][i], s[2][i], s[3][i], d);
        return;
    }
    const auto* const* s = reinterpret_cast<const uint8_t* const*>(source);
    for (int i = 0; i < pixels; ++i, d += 3)
        CMYKToBGR(s[0][i], s[1][i], s[2][i], s[3][i], d);
}

// l spans 0..255 for lightness 0..100, and a, b are signed. Lightness below about 8 takes the
// linear branch, the rest the cube branch. x, y and z then go through a 3x3 matrix, scaled to 255,
// rounded and clamped. Example: l = 255 and a = b = 0 give fy = 1 and x = y = z = 1, so red is 255
// * 0.999, which rounds to 255, as do green and blue.
void LabToBGR(uint8_t l, int8_t a, int8_t b, uint8_t* bgr)
{
    const long double lStar = l / 2.55l;
    const long double fy = (lStar + 16) / 116;
    long double x, y, z;
    if (lStar < 7.9996l) {
        y = lStar / 903.3l;
        x = a / 3893.5l + y;
        z = y - b / 1557.4l;
    } else {
        x = std::pow(a / 500.0l + fy, 3);
        y = fy * fy * fy;
        z = std::pow(fy - b / 200.0l, 3);
    }
    const auto channel = [](long double v) { return Clamp8(int(std::lround(double(255 * v)))); };
    bgr[2] = channel(2.998l * x - 1.458l * y - 0.541l * z);
    bgr[1] = channel(-0.952l * x + 1.893l * y + 0.059l * z);
    bgr[0] = channel(0.099l * x - 0.198l * y + 1.099l * z);
}

// a and b are 8-bit samples reinterpreted as signed, so 0x80 and above are negative; with 16-bit
// samples each word's high byte is used the same way.
void ConvertLabRow(const void* source, void* dest, int bitsPerSample, int count)
{
    auto* d = static_cast<uint8_t*>(dest);
    const int pixels = count / 3;
    for (int i = 0; i < pixels; ++i, d += 3)
        LabToBGR(Sample(source, bitsPerSample, 3 * i), int8_t(Sample(source, bitsPerSample, 3 * i + 1)),
                 int8_t(Sample(source, bitsPerSample, 3 * i + 2)), d);
}

// As ConvertLabRow, with L, a and b in the planes source[0], source[1] and source[2].
void ConvertLabPlanarRow(const void* const source[3], void* dest, int bitsPerSample, int count)
{
    auto* d = static_cast<uint8_t*>(dest);
    const int pixels = count / 3;
    for (int i = 0; i < pixels; ++i, d += 3)
        LabToBGR(Sample(source[0], bitsPerSample, i), int8_t(Sample(source[1], bitsPerSample, i)),
                 int8_t(Sample(source[2], bitsPerSample, i)), d);
}

// The running sums stay in registers: adding each byte to the one stored just before it
// would wait on that store for every byte.
void UndoPredictor1(void* row, int count)
{
    auto* p = static_cast<uint8_t*>(row);
    // p[0] stays as it is and count bytes follow, so the row holds count + 1 bytes. Each becomes
    // the sum of itself and all before it, modulo 256: 10, 5, 250 gives 10, 15, 9.
    uint8_t a = p[0];
    for (int i = 1; i <= count; ++i)
        p[i] = a = uint8_t(a + p[i]);
}

// Three running sums, one per channel of three-byte pixels: the first pixel stays as it is and
// count pixels follow, 3 * (count + 1) bytes in all.
void UndoPredictor3(void* row, int count)
{
    auto* p = static_cast<uint8_t*>(row);
    uint8_t a = p[0], b = p[1], c = p[2];
    for (int i = 1; i <= count; ++i) {
        p += 3;
        p[0] = a = uint8_t(a + p[0]);
        p[1] = b = uint8_t(b + p[1]);
        p[2] = c = uint8_t(c + p[2]);
    }
}

// The same with four channels, 4 * (count + 1) bytes in all.
void UndoPredictor4(void* row, int count)
{
    auto* p = static_cast<uint8_t*>(row);
    uint8_t a = p[0], b = p[1], c = p[2], d = p[3];
    for (int i = 1; i <= count; ++i) {
        p += 4;
        p[0] = a = uint8_t(a + p[0]);
        p[1] = b = uint8_t(b + p[1]);
        p[2] = c = uint8_t(c + p[2]);
        p[3] = d = uint8_t(d + p[3]);
    }
}

// Sixteen colors: black, six half-intensity colors and mid gray at 0 to 7, light gray at 8, six
// full-intensity colors at 9 to 14, and white at 15.
QList<QRgb> SystemPalette16()
{
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(128, 128, 128),
            qRgb(192, 192, 192), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// ---------------------------------------------------------------------------------------
// Registration

namespace {

// True from InitPictureFormats until FinalizePictureFormats, so that neither one runs twice in a
// row.
bool Registered = false;

template <class T>
void Register(const char* extension, const char* description)
{
    // Extension and description are plain literals turned into QString as Latin-1.
    TPicture::RegisterFileFormat<T>(QString::fromLatin1(extension), QString::fromLatin1(description));
}

// The order of the rows is the order of the picture class's file filter.
void RegisterAll()
{
    // Several extensions share a class; each is its own row, repeating the description.
    Register<TTargaGraphic>("win", "Truevision images");
    Register<TTargaGraphic>("vst", "Truevision images");
    Register<TTargaGraphic>("vda", "Truevision images");
    Register<TTIFFGraphic>("tiff", "TIFF images");
    Register<TTIFFGraphic>("tif", "TIFF images");
    Register<TTargaGraphic>("tga", "Truevision images");
    Register<TSGIGraphic>("sgi", "SGI true color images");
    Register<TPCXGraphic>("scr", "Word 5.x screen capture images");
    Register<TRLAGraphic>("rpf", "SGI Wavefront images");
    Register<TBitmap>("rle", "Windows bitmap");
    Register<TRLAGraphic>("rla", "SGI Wavefront images");
    Register<TSGIGraphic>("rgba", "SGI true color images");
    Register<TSGIGraphic>("rgb", "SGI true color images");
    Register<TPSDGraphic>("psd", "Photoshop images");
    Register<TPPMGraphic>("ppm", "Portable pixel map images");
    Register<TPPMGraphic>("pgm", "Portable grayscale images");
    Register<TPPMGraphic>("pbm", "Portable b&w images");
    Register<TAutodeskGraphic>("pic", "Autodesk images");
    Register<TPCXGraphic>("pcx", "ZSoft PCX images");
    Register<TPSDGraphic>("pdd", "Photoshop images");
    Register<TPCDGraphic>("pcd", "Kodak Photo-CD images");
    Register<TPCXGraphic>("pcc", "ZSoft PCC images");
    Register<TTargaGraphic>("icb", "Truevision images");
    Register<TGIFGraphic>("gif", "CompuServe images");
    Register<TBitmap>("dib", "Windows bitmap");
    Register<TCUTGraphic>("cut", "Dr. Halo images");
    Register<TAutodeskGraphic>("cel", "Autodesk images");
    Register<TSGIGraphic>("bw", "SGI black/white images");
}

// Works by class rather than extension: every class registered above appears here once, except
// TBitmap.
void UnregisterAll()
{
    TPicture::UnregisterGraphicClass<TTargaGraphic>();
    TPicture::UnregisterGraphicClass<TTIFFGraphic>();
    TPicture::UnregisterGraphicClass<TSGIGraphic>();
    TPicture::UnregisterGraphicClass<TPCXGraphic>();
    TPicture::UnregisterGraphicClass<TAutodeskGraphic>();
    TPicture::UnregisterGraphicClass<TPCDGraphic>();
    TPicture::UnregisterGraphicClass<TPPMGraphic>();
    TPicture::UnregisterGraphicClass<TCUTGraphic>();
    TPicture::UnregisterGraphicClass<TGIFGraphic>();
    TPicture::UnregisterGraphicClass<TRLAGraphic>();
    TPicture::UnregisterGraphicClass<TPSDGraphic>();
}

// Registration at start-up; the picture class keeps its registry in a function-local
// static, so it is built before and destroyed after this object.
struct TPictureFormatsUnit {
    // Runs while the program's static objects are built, before main; the destructor runs at exit.
    TPictureFormatsUnit() { InitPictureFormats(); }
    ~TPictureFormatsUnit() { FinalizePictureFormats(); }
} PictureFormatsUnit;

}   // namespace

// A second call does nothing, and a call after FinalizePictureFormats registers everything again.
void InitPictureFormats()
{
    if (Registered)
        return;
    Registered = true;
    RegisterAll();
}

// Does nothing unless registration is in place.
void FinalizePictureFormats()
{
    if (!Registered)
        return;
    Registered = false;
    UnregisterAll();
}

void FakeInitPictureFormatsLib()
{
    // Nothing to do: calling it links this unit, whose start-up registers the readers.
    // Registering again here is harmless and covers a start-up order that ran it too early.
    InitPictureFormats();
}
