// The microphones a PulseAudio (or PipeWire-Pulse) server offers: its sources,
// without the monitors of its outputs. Each call connects, reads and disconnects.
#pragma once

#include <string>
#include <vector>

#include "support/result.h"

struct MicrophoneDevice {
    std::string name;         // the server's source name, used to open it
    std::string description;  // what a person reads, e.g. "Built-in Audio Analog Stereo"
};

// The server's sources in its order, monitors of sinks left out.
Result<std::vector<MicrophoneDevice>, std::string> listPulseSources();

// Whether a sound server answers (the closest thing to microphone permission).
bool canConnectToPulse();
