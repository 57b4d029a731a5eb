/*
 * Scales each plane of a 4:2:0 picture to the destination size and converts the three results to
 * RGB32, one destination row at a time. Setup precomputes, per plane, how many times rows and
 * columns are halved, the horizontal taps of each group of 8 outputs, and each destination row's
 * source row and blend weight. Row asks Reduced for at most two reduced rows and blends them.
 * Reduced keeps its last two results, so a reduced row shared by neighbouring destination rows is
 * built once per picture. Every step calls through a PlanarKernels table, plain or AVX2, chosen by
 * the constructor or UsePlain.
 */
#include "media/render/planar_scaler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace lp {
namespace {

// Clamps to int16 so each plain step saturates like the AVX2 adds_epi16 and subs_epi16.
int16_t Sat(int x) { return int16_t(std::clamp(x, -32768, 32767)); }
// Same rounding as _mm256_mulhrs_epi16, so both paths give identical bytes.
int16_t MulHrs(int a, int b) { return int16_t((a * b + 16384) >> 15); }

void Avg2(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = uint8_t((a[i] + b[i] + 1) >> 1);
}

void Halve(uint8_t* buf, int n) {
    // In place works because output i is written only after bytes 2i and 2i+1 are read, and i
    // never exceeds 2i.
    for (int i = 0; i < n / 2; ++i) buf[i] = uint8_t((buf[2 * i] + buf[2 * i + 1] + 1) >> 1);
}

void HScale(const uint8_t* src, const int32_t* start, const uint8_t* shuf, const int8_t* wt, int groups,
            int16_t* out) {
    for (int g = 0; g < groups; ++g) {
        // Each group's taps are offsets from its own start, kept below 16 by Setup.
        const uint8_t* s = src + start[g];
        for (int k = 0; k < 8; ++k) {
            const int i = 16 * g + 2 * k;
            out[8 * g + k] = int16_t(s[shuf[i]] * wt[i] + s[shuf[i + 1]] * wt[i + 1]);
        }
    }
}

void VBlend(const int16_t* a, const int16_t* b, int w512, int16_t* out, int n) {
    // Runs to n rounded up to 16 (n = 100 gives 112), like the AVX2 version; the buffers are
    // padded for this.
    const int n16 = (n + 15) / 16 * 16;
    for (int i = 0; i < n16; ++i) out[i] = int16_t(a[i] + MulHrs(b[i] - a[i], w512));
}

void Convert(const int16_t* y, const int16_t* u, const int16_t* v, uint32_t* out, int n) {
    // Adds 32 and shifts by 6 to round from 64ths back to a byte, then clamps to 0..255.
    auto fin = [](int x) { return uint32_t(std::clamp(Sat(x + 32) >> 6, 0, 255)); };
    for (int i = 0; i < n; ++i) {
        const int c = y[i] - 1024, up = u[i] - 8192, vp = v[i] - 8192;
        // The order of the saturating steps matches Convert16 step for step; reordering them
        // changes results.
        const int cy = Sat(c + MulHrs(c, 5374));
        int r = Sat(cy + vp);
        r = Sat(r + MulHrs(vp, 19530));
        int g = Sat(cy - MulHrs(vp, 26640));
        g = Sat(g - MulHrs(up, 12812));
        int b = Sat(cy + up);
        b = Sat(b + up);
        b = Sat(b + MulHrs(up, 590));
        out[i] = 0xFF000000u | fin(r) << 16 | fin(g) << 8 | fin(b);
    }
}

// Where destination sample j of n_dst falls among n_src samples (centres aligned): the sample
// below and the weight of the one after it, in 64ths (0..63).
void Map(int j, int n_src, int n_dst, int* index, int* weight) {
    // Example: j = 0, 4 source and 2 destination samples: num = (4 - 2) * 64 = 128, pos = 128 / 4
    // = 32, so index 0 and weight 32 (halfway).
    const int64_t num = (int64_t(2 * j + 1) * n_src - n_dst) * 64;
    int64_t pos = num <= 0 ? 0 : num / (2 * int64_t(n_dst));
    // At the far edge the clamp gives index n_src - 1 with weight 0, so no sample past the end is
    // blended in.
    pos = std::min<int64_t>(pos, int64_t(n_src - 1) * 64);
    *index = int(pos >> 6);
    *weight = int(pos & 63);
}

}  // namespace

const PlanarKernels& PlainPlanarKernels() {
    static const PlanarKernels k{Avg2, Halve, HScale, VBlend, Convert};
    return k;
}

bool PlanarScaler::HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// Uses the AVX2 kernels only where the CPU reports AVX2.
PlanarScaler::PlanarScaler() : kernels_(HasAvx2() ? &Avx2PlanarKernels() : &PlainPlanarKernels()) {}

void PlanarScaler::UsePlain(bool on) { kernels_ = on || !HasAvx2() ? &PlainPlanarKernels() : &Avx2PlanarKernels(); }

void PlanarScaler::Reset() {
    y_ = Plane{};
    u_ = Plane{};
    v_ = Plane{};
}

void PlanarScaler::Plane::Setup(int src_w, int src_h, int dst_w, int dst_h) {
    sw = src_w, sh = src_h, dw = dst_w, dh = dst_h;
    // Halve while the plane is at least twice the destination: what is left is less than 2 : 1,
    // so the 8 outputs of a group read at most 16 neighbouring bytes (one 16-byte window).
    ky = 0;
    while ((sh >> ky) >= 2 * dh) ++ky;
    // Rows are halved by plain shifts, because Reduced averages whole source rows; e.g. 576 rows
    // to 100 halve twice, leaving 144.
    rh = sh >> ky;
    kx = 0;
    rw = sw;
    while (rw >= 2 * dw) {
        // Columns round up, matching Reduced's duplicated last column; 704 to 100 gives 352, then
        // 176, with kx = 2.
        rw = (rw + 1) / 2;
        ++kx;
    }
    groups = (dw + 7) / 8;
    // Made even because the AVX2 HScale handles two groups at a time; dw = 100 gives 13, then 14.
    groups += groups & 1;
    start.assign(groups, 0);
    shuf.assign(size_t(groups) * 16, 0);
    wt.assign(size_t(groups) * 16, 0);
    for (int g = 0; g < groups; ++g) {
        for (int k = 0; k < 8; ++k) {
            int xi = 0, w = 0;
            // Outputs past dw - 1 in the last group repeat the last destination sample instead of
            // mapping beyond it.
            Map(std::min(8 * g + k, dw - 1), rw, dw, &xi, &w);
            if (k == 0) start[g] = xi;
            const size_t i = size_t(16 * g + 2 * k);
            // Tap indices stay within the 16-byte window loaded at start[g], which the AVX2
            // shuffle requires.
            shuf[i] = uint8_t(std::min(xi - start[g], 15));
            shuf[i + 1] = uint8_t(std::min(xi + 1 - start[g], 15));
            // The weights sum to 64, so hscale yields 64 times the sample; at most 255 * 64 =
            // 16320, which fits int16.
            wt[i] = int8_t(64 - w);
            wt[i + 1] = int8_t(w);
        }
    }
    row.assign(dh, 0);
    w512.assign(dh, 0);
    for (int j = 0; j < dh; ++j) {
        int yi = 0, w = 0;
        Map(j, rh, dh, &yi, &w);
        row[j] = yi;
        // Turns 64ths into 32768ths for the MulHrs-style blend: weight 32 becomes 16384, an even
        // mix.
        w512[j] = int16_t(w << 9);
    }
    // The kPad spare bytes take the duplicated odd column and the 16-byte edge fill written by
    // Reduced.
    work.assign(size_t(sw) + kPad, 0);
    work2.assign(size_t(sw) + kPad, 0);
    // Padded because vblend and convert handle values up to n rounded up to 16.
    for (auto& k : kept) k.assign(size_t(groups) * 8 + kPad, 0);
    out.assign(size_t(groups) * 8 + kPad, 0);
    // Marks both kept slots empty so no stale row from an older setup is reused.
    kept_row[0] = kept_row[1] = -1;
}

const int16_t* PlanarScaler::Plane::Reduced(const PlanarKernels& k, const uint8_t* plane, int stride, int r,
                                            int avoid) {
    int slot = 0;
    if (kept_row[0] == r) return kept[0].data();
    if (kept_row[1] == r) return kept[1].data();
    // When fetching row r + 1 for a blend, the slot holding r is never overwritten, because Row
    // still needs it.
    if (avoid >= 0)
        slot = kept_row[0] == avoid ? 1 : 0;
    else
        slot = kept_row[0] <= kept_row[1] ? 0 : 1;

    auto src_row = [&](int i) { return plane + ptrdiff_t(i) * stride; };
    uint8_t* buf = work.data();
    if (ky == 0) {
        std::memcpy(buf, src_row(r), size_t(sw));
    } else {
        // The reduced row stands for rows base .. base + span - 1; up to 4 of them are averaged.
        const int span = 1 << ky, n = std::min(span, 4), step = span / n, base = r << ky;
        k.avg2(src_row(base), src_row(base + step), buf, sw);
        if (n == 4) {
            k.avg2(src_row(base + 2 * step), src_row(base + 3 * step), work2.data(), sw);
            // Writing into buf while reading it is allowed by the avg2 contract.
            k.avg2(buf, work2.data(), buf, sw);
        }
    }
    int w = sw;
    for (int i = 0; i < kx; ++i) {
        // Duplicating the last byte makes the width even, so w ends equal to rw from Setup.
        if (w & 1) buf[w] = buf[w - 1], ++w;  // an odd last column pairs with itself
        k.halve(buf, w);
        w /= 2;
    }
    // Repeating the last sample over 16 bytes gives the edge taps and the 16-byte window load
    // defined bytes to read.
    std::memset(buf + w, buf[w - 1], 16);
    k.hscale(buf, start.data(), shuf.data(), wt.data(), groups, kept[slot].data());
    kept_row[slot] = r;
    return kept[slot].data();
}

const int16_t* PlanarScaler::Plane::Row(const PlanarKernels& k, const uint8_t* plane, int stride, int j) {
    const int r = row[j];
    const int16_t* a = Reduced(k, plane, stride, r, -1);
    // A zero weight needs only row r; this also holds at the bottom, where Map's clamp gives
    // weight 0, so row r + 1 is never asked for.
    if (w512[j] == 0) return a;
    const int16_t* b = Reduced(k, plane, stride, r + 1, r);
    k.vblend(a, b, w512[j], out.data(), dw);
    return out.data();
}

bool PlanarScaler::Scale(const uint8_t* y, const uint8_t* u, const uint8_t* v, int y_stride, int c_stride, int src_w,
                         int src_h, uint32_t* dst, int dst_w, int dst_h, int dst_stride) {
    if (!y || !u || !v || !dst || src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0) return false;
    if (y_stride < 0 || c_stride < 0 || dst_stride < dst_w) return false;
    // The luma plane's sizes stand for all three planes, because all three are always set up
    // together.
    if (y_.sw != src_w || y_.sh != src_h || y_.dw != dst_w || y_.dh != dst_h) {
        // Chroma rounds up, so a 5 x 3 picture has 3 x 2 chroma samples.
        const int cw = (src_w + 1) / 2, ch = (src_h + 1) / 2;
        // Chroma samples are taken to sit at the centre of their 2 x 2 pixels.
        y_.Setup(src_w, src_h, dst_w, dst_h);
        u_.Setup(cw, ch, dst_w, dst_h);
        v_.Setup(cw, ch, dst_w, dst_h);
    }
    // Kept rows belong to the previous picture's data and must not be reused.
    y_.NewPicture();
    u_.NewPicture();
    v_.NewPicture();
    const PlanarKernels& k = *kernels_;
    for (int j = 0; j < dst_h; ++j)
        k.convert(y_.Row(k, y, y_stride, j), u_.Row(k, u, c_stride, j), v_.Row(k, v, c_stride, j),
                  dst + ptrdiff_t(j) * dst_stride, dst_w);
    return true;
}

}  // namespace lp
