/*
 * Tests the background presets: the gradient table of eight entries with distinct ids and two
 * colours each, the clamped lookup that AppearanceSettings::gradient() makes from any stored
 * index, the wallpaper palettes with their stored strings, and animatedBlobs, which moves a
 * palette's blobs over time in seconds. Each test builds its own values, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/appearance_settings.h"
#include "model/gradient_preset.h"
#include "model/wallpaper_preset.h"

TEST(GradientPreset, TableAndClampedLookup) {
    const auto& presets = GradientPreset::presets();
    ASSERT_EQ(presets.size(), 8u);
    std::set<std::string> ids;
    for (const auto& p : presets) {
        ids.insert(p.id);
        EXPECT_EQ(p.colors.size(), 2u) << p.id;
    }
    EXPECT_EQ(ids.size(), 8u);
    EXPECT_EQ(presets[2].id, "ocean");
    EXPECT_EQ(presets[2].angle, 160);
    // The colour is compared as a whole CodableColor of red, green, blue and alpha, so a change to
    // any channel of the ocean preset's second colour fails here.
    EXPECT_EQ(presets[2].colors[1], (CodableColor{0, 0.6, 0.5, 1}));

    struct Case {
        std::int64_t index;
        const char* id;
    } cases[] = {{-3, "midnight"}, {0, "midnight"},         {4, "moss"},         {7, "candy"}, {8, "candy"},
                 {1000, "candy"},  {INT64_MIN, "midnight"}, {INT64_MAX, "candy"}};
    // The lookup clamps the index into the table: -3 and INT64_MIN give entry 0, while 8, 1000 and
    // INT64_MAX give entry 7, the last of eight. The extreme int64 values check that no arithmetic
    // on the index overflows before the clamp.
    for (const Case& c : cases) {
        AppearanceSettings a;
        a.gradientPresetIndex = c.index;
        EXPECT_EQ(a.gradient().id, c.id) << c.index;
        EXPECT_EQ(a.gradientPresetIndex, c.index);  // the lookup never changes the stored index
    }
}

TEST(WallpaperPreset, PalettesAndStoredStrings) {
    for (const auto& [preset, name] : kWallpaperPresets) {
        const auto& palette = WallpaperPreset(preset).palette();
        // Every palette's base must be fully opaque and hold three blobs, and its stored string
        // must be the name kWallpaperPresets pairs with it.
        EXPECT_EQ(palette.base.alpha, 1) << name;
        EXPECT_EQ(palette.blobs.size(), 3u) << name;
        EXPECT_EQ(storedString(WallpaperPreset(preset)), name);
    }
    const auto& ember = WallpaperPreset(WallpaperPreset::ember).palette();
    EXPECT_EQ(ember.base, (CodableColor{0.1, 0.03, 0.02, 1}));
    EXPECT_EQ(ember.blobs[1], (WallpaperPreset::Blob{0.7, 0.3, 0.5, {0.95, 0.5, 0, 0.6}}));
}

TEST(WallpaperPreset, AnimatedBlobs) {
    const auto& aurora = WallpaperPreset(WallpaperPreset::aurora).palette().blobs;
    // These are the aurora blobs' centres and radius fractions at time 0, given to four decimals,
    // which is why the tolerance is 5e-5.
    struct Expected {
        double cx, cy, radiusFraction;
    } atZero[] = {{0.2, 0.35, 0.6}, {0.8433, 0.6543, 0.5346}, {0.4567, 0.5335, 0.3723}};
    auto moved = WallpaperPreset::animatedBlobs(aurora, 0);
    ASSERT_EQ(moved.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(moved[i].cx, atZero[i].cx, 5e-5) << i;
        EXPECT_NEAR(moved[i].cy, atZero[i].cy, 5e-5) << i;
        EXPECT_NEAR(moved[i].radiusFraction, atZero[i].radiusFraction, 5e-5) << i;
        EXPECT_EQ(moved[i].color, aurora[i].color) << i;
    }

    // One 20-second cycle brings the centres back; the radius has its own, longer period.
    auto later = WallpaperPreset::animatedBlobs(aurora, 20);
    // 20 / 0.7 is about 28.57 seconds, so the radius is expected to cycle 0.7 times as fast as the
    // centres, which repeat every 20 seconds.
    auto radiusPeriod = WallpaperPreset::animatedBlobs(aurora, 20 / 0.7);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(later[i].cx, moved[i].cx, 1e-12) << i;
        EXPECT_NEAR(later[i].cy, moved[i].cy, 1e-12) << i;
        EXPECT_NEAR(radiusPeriod[i].radiusFraction, moved[i].radiusFraction, 1e-12) << i;
        EXPECT_EQ(later[i].color, aurora[i].color) << i;
    }
    // Blob 1's radius at 20 seconds differs from its radius at 0 by more than 1e-3, so the
    // centres' period does not also close the radius cycle.
    EXPECT_GT(std::abs(later[1].radiusFraction - moved[1].radiusFraction), 1e-3);

    // An empty blob list gives an empty result for any time.
    EXPECT_TRUE(WallpaperPreset::animatedBlobs({}, 12.5).empty());
}
