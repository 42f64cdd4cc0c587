// The cursor track of one recording, ready to be drawn: where the cursor is at any
// time (raw or smoothed), which captured cursor image it shows, the cursor images
// of the three styles at any size, the click ripples and the key-cap pill. The
// export builds one per export and uses it from its task; the editor's preview
// builds its own on the main thread. Not shared between threads.
//
// Times are seconds on the events' time line; positions are video pixels with the
// origin at the bottom-left corner (a recorded (x, y) becomes (x, videoHeight - y));
// image sizes are output pixels.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "export/cursor_smoothing.h"
#include "export/keystroke_overlay.h"
#include "export/placed_image.h"
#include "model/cursor_event.h"
#include "model/cursor_settings.h"
#include "model/geometry.h"

class CursorRenderer {
public:
    // One ripple alive at a time: the click's recorded position (top-left origin, not
    // flipped) and the part of the ripple's life already gone, 0 <= progress < 1.
    struct ClickEffectState {
        Point position;
        double progress = 0;
        bool operator==(const ClickEffectState&) const = default;
    };

    // The ripple an export frame shows: the click's position turned y-up (video
    // pixels) and its progress.
    struct FrameRipple {
        Point position;
        double progress = 0;
    };

    // The part of the track that never changes once built: the events and their
    // smoothed positions. A long recording's track is large (2 million events take
    // some 220 MB), so the renderers of one export share one, read-only.
    struct Track {
        std::vector<CursorEvent> events;
        std::vector<SmoothedCursorSample> smoothedSamples;
    };

    // The tracker records a change of the pointer's place within 16 ms: events this far
    // apart enclose a time the pointer stood still at the earlier one's place.
    static constexpr double kRestGap = 0.1;

    // Largest cursor image side, in output pixels, the renderer draws.
    static constexpr double kMaxImageSide = 4096;

    // Builds a track: events are stably sorted by time (recorded lists can be
    // slightly out of order) and those without a finite time and position are left
    // out; the smoothed track is made from them with `preset`. videoHeight is the
    // recorded screen height.
    static std::shared_ptr<const Track> makeTrack(std::vector<CursorEvent> events, double videoHeight,
                                                  CursorSmoothingPreset preset);

    // A renderer over makeTrack(events, videoHeight, settings' smoothing preset).
    // cursorImages[i] is image number i; a null image marks a number whose file could
    // not be read, and draws as the arrow.
    CursorRenderer(std::vector<CursorEvent> events, double videoHeight, CursorSettings settings,
                   std::vector<QImage> cursorImages, std::vector<CursorImageInfo> cursorImageInfos);
    // A renderer over a track made by makeTrack with the same video height and the
    // settings' smoothing preset.
    static CursorRenderer overTrack(std::shared_ptr<const Track> track, double videoHeight, CursorSettings settings,
                                    std::vector<QImage> cursorImages, std::vector<CursorImageInfo> cursorImageInfos);

    const std::vector<CursorEvent>& events() const { return track_->events; }
    double videoHeight() const { return videoHeight_; }
    const CursorSettings& settings() const { return settings_; }
    const std::vector<QImage>& cursorImages() const { return cursorImages_; }
    const std::vector<CursorImageInfo>& cursorImageInfos() const { return cursorImageInfos_; }
    const std::vector<SmoothedCursorSample>& smoothedSamples() const { return track_->smoothedSamples; }

    // For a frame drawn at `scale` x the output's size: the fixed lengths of the
    // circle cursor (inset, shadow offset and blur) and of the key caps (minimum font,
    // outlines) are multiplied by it, held by checkedDrawingScale. 1 (the export)
    // unless set; not a positive finite number counts as 1.
    void setDrawingScale(double scale);
    double drawingScale() const { return drawingScale_; }

    // --- the track ---
    // The image number shown at t: it changes only at events; 0 without events.
    int cursorImageId(double t) const;
    // The recorded position at t, interpolated between events, held before the first
    // and after the last; none without events.
    std::optional<Point> rawPosition(double t) const;
    // The position to draw: rawPosition with preset none, else the smoothed track.
    // Between samples kRestGap or more apart, before the first and after the last,
    // the pointer stood at an event's place: the cursor settles onto it within the
    // spring's settleSeconds and stays until it leaves, within as long, for the
    // next sample; elsewhere it goes straight from sample to sample.
    std::optional<Point> position(double t) const;
    // The hotspot of an image number as fractions of its width and height from the
    // top-left corner, each within 0...1; (0, 0) when the number has no usable
    // description or is drawn as the arrow (its tip on the pointer's place).
    Point hotspotFraction(int cursorImageId) const;

    // --- cursor images (cached: a steady size redraws nothing) ---
    // Captured image n redrawn at height h, aspect kept; the arrow of height h when n
    // has no image, its description could not be read, or it cannot be drawn.
    QImage scaledCursorImage(int n, double h);
    // The desktop's arrow at height h; the drawn arrow when the theme has none.
    QImage arrowCursorImage(double h);
    // The drawn arrow at height h: 17 x 24 design units of h / 22, tip at (1, 1).
    static QImage fallbackArrowImage(double h);
    // The round dot of the circle style: white at 0.95 with a soft black shadow.
    QImage circleCursorImage(double d);

    // --- click ripples ---
    // Ripples alive at t, in event order; empty while showClickEffect is off. A left
    // click is recorded as leftMouseDown, which counts as a click here.
    std::vector<ClickEffectState> clickEffects(double t) const;
    // The ripple of an export frame: the first click, in event order, younger than
    // kClickRippleDuration at t whose y-up position lies inside `crop` (minX <= x < maxX,
    // minY <= y < maxY); none while showClickEffect is off.
    std::optional<FrameRipple> frameRipple(double t, const Rect& crop) const;
    // One ripple image, placed around `centre` (output pixels, y up).
    static PlacedImage clickEffectImage(Point centre, double progress, double baseRadius);

    // --- key caps ---
    // The key-cap pill at t for an output of W x H pixels and a display duration;
    // none while showKeystrokes is off or when no key press is to be shown.
    std::optional<PlacedImage> keystrokeOverlayImage(double t, double outputWidth, double outputHeight,
                                                     double displayDuration) const;

private:
    struct OverTrack {};
    CursorRenderer(OverTrack, std::shared_ptr<const Track> track, double videoHeight, CursorSettings settings,
                   std::vector<QImage> cursorImages, std::vector<CursorImageInfo> cursorImageInfos);

    bool drawsArrowFor(int n) const;

    // Index lo of the bracketing search: times[lo] <= t < times[lo + 1], for t strictly
    // between the first and the last time of a list of `count` elements.
    template <typename TimeAt>
    static size_t bracket(size_t count, double t, TimeAt timeAt);
    // Index of the first event at or after t.
    size_t firstEventAtOrAfter(double t) const;
    static double checkedSide(double side);

    std::shared_ptr<const Track> track_;  // never null
    double videoHeight_ = 0;
    double drawingScale_ = 1;
    CursorSettings settings_;
    std::vector<QImage> cursorImages_;
    std::vector<CursorImageInfo> cursorImageInfos_;

    struct CachedImage {
        double size = -1;
        QImage image;
    };
    // The last key-cap pill and what it showed: caps, their opacities and the output
    // size. Between key presses and fades the same pill serves frame after frame.
    struct KeyCapCache {
        std::vector<std::string> glyphs;  // modifier glyphs and key glyph of each cap
        std::vector<double> opacities;
        double outputWidth = 0;
        double outputHeight = 0;
        std::optional<PlacedImage> image;
    };
    mutable KeyCapCache keyCapCache_;
    // The pill's shadow and the blur's buffers, kept while the pill keeps its shape
    // (see KeystrokeOverlay::ShadowCache).
    mutable KeystrokeOverlay::ShadowCache keyCapShadowCache_;

    std::map<int, CachedImage> scaledCache_;
    CachedImage arrowCache_;
    CachedImage circleCache_;
};
