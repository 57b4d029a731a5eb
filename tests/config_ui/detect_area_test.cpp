// Drawing detection areas on the picture: what is stored, what outlines are drawn, what is sent.
#include "config_ui/detect_area_editor.h"
#include "config_ui/param_sets.h"

#include <gtest/gtest.h>

#include <map>

namespace lp {
namespace {

struct Outlines {
    std::map<int, AreaRect> last;
    int clears = 0;
    DetectAreaEditor Make(int w, int h) {
        return DetectAreaEditor(w, h, [this](const AreaRect& r, int i) { last[i] = r; }, [this] {
            ++clears;
            last.clear();
        });
    }
};

void Drag(DetectAreaEditor& e, int x0, int y0, int x1, int y1, bool* stored = nullptr) {
    e.MouseDown(x0, y0);
    e.MouseMove((x0 + x1) / 2, (y0 + y1) / 2);
    e.MouseMove(x1, y1);
    bool s = e.MouseUp(x1, y1);
    if (stored) *stored = s;
}

TEST(config_ui_Areas, DragsStoreNormalisedClampedAreasAndTheFifthReplacesTheFirst) {
    Outlines o;
    DetectAreaEditor e = o.Make(400, 300);
    bool stored = false;
    Drag(e, 100, 100, 10, 20, &stored);  // dragged up and left: normalised
    EXPECT_TRUE(stored);
    EXPECT_EQ(e.areas()[0], (AreaRect{10, 20, 100, 100}));
    Drag(e, 200, 200, 900, -50, &stored);  // clamped to 1 ... size - 1
    EXPECT_EQ(e.areas()[1], (AreaRect{200, 1, 399, 200}));
    EXPECT_EQ(o.last[1], (AreaRect{200, 1, 399, 200}));
    // 2 pixels or less in either direction: nothing stored, the outline erased
    Drag(e, 50, 50, 52, 150, &stored);
    EXPECT_FALSE(stored);
    Drag(e, 50, 50, 150, 48, &stored);
    EXPECT_FALSE(stored);
    EXPECT_EQ(e.count(), 2);
    EXPECT_EQ(o.last[2], AreaRect{});
    Drag(e, 0, 0, 40, 40);
    Drag(e, 300, 250, 340, 290);
    EXPECT_EQ(e.count(), 4);
    DetectAreas sent = e.Fractions();  // sending resets the count: the next area replaces area 0
    EXPECT_EQ(e.count(), 0);
    EXPECT_FLOAT_EQ(sent.areas[3].right, 340.0f / 400);
    Drag(e, 5, 5, 105, 55, &stored);
    EXPECT_TRUE(stored);
    EXPECT_EQ(e.areas()[0], (AreaRect{5, 5, 105, 55}));
    EXPECT_EQ(e.areas()[1], (AreaRect{200, 1, 399, 200}));
    SetFrame f = AreasSet(false, e.Fractions());
    DetectAreas back;
    ASSERT_TRUE(Decode(f.payload, back));
    EXPECT_FLOAT_EQ(back.areas[0].left, 5.0f / 400);
    EXPECT_FLOAT_EQ(back.areas[0].bottom, 55.0f / 300);
    EXPECT_EQ(f.command->name, "SetMotionAreas");
    EXPECT_EQ(AreasSet(true, back).command->name, "SetCoverAreas");
}

TEST(config_ui_Areas, AllAreaClearAndLoad) {
    Outlines o;
    DetectAreaEditor e = o.Make(400, 300);
    Drag(e, 10, 10, 60, 60);
    e.AllArea();
    EXPECT_EQ(o.clears, 1);
    EXPECT_EQ(e.count(), 1);
    EXPECT_EQ(e.areas()[0], (AreaRect{1, 1, 397, 297}));
    EXPECT_EQ(e.areas()[1], AreaRect{});
    EXPECT_EQ(o.last[0], (AreaRect{1, 1, 397, 297}));
    DetectAreas all = e.Fractions();
    EXPECT_FLOAT_EQ(all.areas[0].right, 397.0f / 400);

    e.Clear();
    EXPECT_EQ(e.count(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o.last[i], AreaRect{});
    EXPECT_EQ(e.Fractions(), DetectAreas{});

    // A loaded reply: fractions to pixels, only non-empty ones count; four start over at 0
    DetectAreas reply;
    reply.areas[0] = {0.1f, 0.1f, 0.5f, 0.5f};
    reply.areas[2] = {0.5f, 0.5f, 0.5f, 0.9f};  // no width: not counted, still drawn as given
    e.Load(reply);
    EXPECT_EQ(e.count(), 1);
    EXPECT_EQ(e.areas()[0], (AreaRect{40, 30, 200, 150}));
    for (auto& a : reply.areas) a = {0.1f, 0.1f, 0.2f, 0.2f};
    e.Load(reply);
    EXPECT_EQ(e.count(), 0);
    e.Load(std::nullopt);
    EXPECT_EQ(e.areas()[0], AreaRect{});
}

}  // namespace
}  // namespace lp
