// The picture sizes libx265 encodes without harm. Below them a video is written in
// H.264, and the encoder refuses HEVC (VideoEncoderInput::create).
#pragma once

// Whether libx265 encodes pictures of width x height (even sizes) safely, with
// either of the settings it is used with (the recording's and the export's).
bool libx265HandlesSize(int width, int height);
