// Number text for the export's debug log. Pure functions; any thread.
#pragma once

#include <string>

// Numbers as the debug log writes them: the shortest text that reads back as the
// same double, a whole number keeping ".0" ("2.5", "60.0", "0.1").
std::string logNumber(double value);
// "%.2f"
std::string logFixed2(double value);
