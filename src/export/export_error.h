// Why an export stopped: the export's own cases with the message the export card
// shows, or a media failure carrying the platform's text.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "export/log_number.h"
#include "model/output_settings.h"
#include "support/clock_time.h"
#include "support/result.h"

struct ExportError {
    enum class Code {
        noVideoTrack,  // no video track, or a video of no length
        nothingKept,   // the trim, held to the video, keeps none of it
        cancelled,
        invalidFrameRate,   // the project's fps cannot be exported
        invalidOutputSize,  // the project's output size is odd, zero or too large
        videoEndsEarly,     // the screen recording's pictures stop before the time the export needs
        videoDamaged,       // a picture the export needs is damaged in the screen recording
        platform,           // a reader, the writer or the file system failed
    };
    Code code = Code::platform;
    std::string detail;  // the platform's text, or the rejected value
    // The whole story with the paths involved, for the card's tooltip and the log,
    // when `detail` gives only the cause in plain words; empty otherwise. For
    // videoEndsEarly: the reader's reason, when it stopped on damaged data.
    std::string fullText;

    static ExportError noVideoTrack() { return {Code::noVideoTrack, {}, {}}; }
    static ExportError nothingKept() { return {Code::nothingKept, {}, {}}; }
    static ExportError cancelled() { return {Code::cancelled, {}, {}}; }
    static ExportError platform(std::string message) { return {Code::platform, std::move(message), {}}; }
    // A platform failure told in plain words, with the full text kept beside it.
    static ExportError platform(std::string message, std::string fullText) {
        return {Code::platform, std::move(message), std::move(fullText)};
    }

    // The output size asked for, `width` x `height`, is none the export writes.
    static ExportError invalidOutputSize(double width, double height) {
        return {Code::invalidOutputSize, logNumber(width) + " x " + logNumber(height), {}};
    }

    // The pictures stop at `seconds`; `reason`, when there is one, is the reader's
    // text for why (damaged data), kept in the message.
    static ExportError videoEndsEarly(double seconds, std::string reason = {}) {
        return {Code::videoEndsEarly, movieTimeText(seconds), std::move(reason)};
    }

    // The pictures the export would show from `seconds` on are damaged (or stand in
    // for ones that were lost), up to `goodAgainAt`, where they are whole again (or
    // where they end). The end is named rounded up to the hundredth, the start
    // rounded down: a cut of the times as named takes the whole stretch out.
    static ExportError videoDamaged(double seconds, double goodAgainAt) {
        const double end = std::max(seconds, std::ceil(goodAgainAt * 100 - 1e-6) / 100);
        return {Code::videoDamaged, movieTimeText(seconds) + " to " + movieTimeText(end), {}};
    }

    // A time in a movie as the messages give it: minutes, seconds and hundredths, "1:05.20".
    // The text shown under "Export Failed".
    std::string errorDescription() const {
        switch (code) {
        case Code::noVideoTrack: return "No video track found in recording.";
        case Code::nothingKept: return "Nothing to export: the trim keeps no video.";
        case Code::cancelled: return "Export was cancelled.";
        case Code::invalidFrameRate:
            return "The export frame rate must be a whole number from 1 to 120 (it is " + detail + ").";
        case Code::invalidOutputSize:
            return "The export size must be even on both sides and between 2 and 8192 pixels (it is " + detail + ").";
        case Code::videoEndsEarly:
            return "The recording's video ends at " + detail + ", before the end of the export." +
                   (fullText.empty() ? "" : " " + fullText);
        case Code::videoDamaged:
            return "The recording's video is damaged from " + detail +
                   ", inside the export. Trim the damaged part out to export the rest.";
        case Code::platform: return detail;
        }
        return detail;
    }
    // The text for the tooltip and the log: the full text when there is one.
    std::string fullDescription() const {
        return fullText.empty() || code == Code::videoEndsEarly ? errorDescription() : fullText;
    }
};

// The frame size the export writes for `settings` over a source of the given size
// (OutputSettings::exportSize), or why it writes none: the export's own refusal,
// which the editor's preview and automatic zoom show in its place.
inline Result<Size, ExportError> exportOutputSize(const OutputSettings& settings, double sourceWidth,
                                                  double sourceHeight) {
    if (const std::optional<Size> size = settings.exportSize(sourceWidth, sourceHeight)) return *size;
    return fail(
        ExportError::invalidOutputSize(settings.outputWidth(sourceWidth, sourceHeight), settings.resolution.height));
}
