// Leak-checker settings of the export tests: fontconfig keeps its configuration
// for the life of the process, which LeakSanitizer would otherwise report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
