/*
 * Checks every YUY2 packing path against the per-pixel ReferenceYuy2 from the shared test helpers:
 * plain, SSE2, the PackYuy2 dispatcher, and AVX2 when the CPU has it. Random planes with optional
 * stride padding are packed into a destination with guard bytes. The output must match the
 * reference and must leave the guards untouched. Separate tests pin the exact byte order on a 3x3
 * picture and check that empty or null input writes nothing.
 */
#include "media/codec/yuy2_pack.h"
#include "media_test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace lp {
namespace {

using PackFn = void (*)(const uint8_t*, int, const uint8_t*, const uint8_t*, int, uint8_t*, int, int, int);

// Luma stride is w+pad and chroma stride is (w+1)/2+pad. Chroma has (h+1)/2 rows, so odd sizes get
// a half-used last chroma column or row.
struct Planes {
    int w, h, ys, cs;
    std::vector<uint8_t> y, u, v;
    Planes(int w_, int h_, int pad, unsigned seed) : w(w_), h(h_), ys(w_ + pad), cs((w_ + 1) / 2 + pad) {
        std::mt19937 rng(seed);
        auto fill = [&](std::vector<uint8_t>& p, size_t n) {
            p.resize(n);
            for (auto& b : p) b = static_cast<uint8_t>(rng());
        };
        fill(y, static_cast<size_t>(ys) * h);
        fill(u, static_cast<size_t>(cs) * ((h + 1) / 2));
        fill(v, static_cast<size_t>(cs) * ((h + 1) / 2));
    }
};

// Packs into a destination with a guard band right of every row and after the last one; the guard
// must stay untouched (no write past width * 2 bytes or past height rows).
std::vector<uint8_t> PackGuarded(PackFn fn, const Planes& p, int& dstStride) {
    // 64 guard bytes follow each row, and one extra row follows the last, all filled with 0xEE.
    dstStride = p.w * 2 + 64;
    std::vector<uint8_t> dst(static_cast<size_t>(dstStride) * (p.h + 1), 0xEE);
    fn(p.y.data(), p.ys, p.u.data(), p.v.data(), p.cs, dst.data(), p.w, p.h, dstStride);
    return dst;
}

void ExpectMatchesReference(PackFn fn, const char* name, int w, int h, int pad) {
    SCOPED_TRACE(testing::Message() << name << " " << w << "x" << h << " pad " << pad);
    // The seed comes from the size, so a failing size always reproduces the same planes.
    Planes p(w, h, pad, static_cast<unsigned>(w * 7919 + h));
    int stride = 0;
    auto dst = PackGuarded(fn, p, stride);
    auto ref = test::ReferenceYuy2(p.y.data(), p.ys, p.u.data(), p.v.data(), p.cs, w, h);
    // Row h is the extra guard row; packed is 0 there, so the whole row must still be 0xEE.
    for (int r = 0; r <= h; ++r) {
        const uint8_t* row = &dst[static_cast<size_t>(r) * stride];
        const int packed = r < h ? w * 2 : 0;
        if (r < h) {
            ASSERT_EQ(0, memcmp(row, &ref[static_cast<size_t>(r) * w * 2], static_cast<size_t>(packed))) << "row " << r;
        }
        for (int i = packed; i < stride; ++i) ASSERT_EQ(0xEE, row[i]) << "guard overwritten, row " << r << " byte " << i;
    }
}

TEST(Yuy2Pack, EveryPathEqualsTheReferenceOnAwkwardSizes) {
    // Multiples of the block sizes, one off either side, odd widths and heights, tiny pictures,
    // and padded strides.
    const int sizes[][2] = {{1, 1},   {2, 2},   {3, 3},   {15, 7},   {16, 2},   {17, 5},  {31, 3},  {32, 4},
                            {33, 33}, {63, 9},  {64, 64}, {65, 1},   {127, 11}, {129, 6}, {330, 186}, {362, 202},
                            {704, 576}, {705, 577}, {1280, 720}, {1919, 3}};
    std::vector<std::pair<PackFn, const char*>> paths = {
        {&PackYuy2Plain, "plain"}, {&PackYuy2Sse2, "sse2"}, {&PackYuy2, "dispatch"}};
    // AVX2 runs only where the CPU reports it.
    if (Yuy2HasAvx2()) paths.push_back({&PackYuy2Avx2, "avx2"});
    for (auto [fn, name] : paths)
        for (auto [w, h] : sizes)
            for (int pad : {0, 13}) ExpectMatchesReference(fn, name, w, h, pad);
}

// The destination stride of 6 is exactly 3*2, so the rows are contiguous. x=2 is even, so its byte
// 5 is U (101, 111 on row 3). Row 3 is r=2, which uses chroma row 1: 110/210/111.
TEST(Yuy2Pack, ByteOrderIsY0UY1VAndOddEdgesUseTheirChroma) {
    // 3 x 3: the odd last column keeps Y U, the odd last row uses chroma row 1.
    const uint8_t y[9] = {10, 11, 12, 20, 21, 22, 30, 31, 32};
    const uint8_t u[4] = {100, 101, 110, 111};
    const uint8_t v[4] = {200, 201, 210, 211};
    uint8_t dst[18] = {};
    PackYuy2(y, 3, u, v, 2, dst, 3, 3, 6);
    const uint8_t want[18] = {10, 100, 11, 200, 12, 101, 20, 100, 21, 200, 22, 101, 30, 110, 31, 210, 32, 111};
    EXPECT_EQ(0, memcmp(dst, want, sizeof want));
}

// Width 0, height 0 and a null luma plane are each tried, and no destination byte may change.
TEST(Yuy2Pack, EmptyOrNullPictureWritesNothing) {
    uint8_t plane[64] = {};
    uint8_t dst[64];
    memset(dst, 0xEE, sizeof dst);
    PackYuy2(plane, 8, plane, plane, 4, dst, 0, 4, 16);
    PackYuy2(plane, 8, plane, plane, 4, dst, 4, 0, 16);
    PackYuy2(nullptr, 8, plane, plane, 4, dst, 4, 4, 16);
    for (uint8_t b : dst) EXPECT_EQ(0xEE, b);
}

}  // namespace
}  // namespace lp
