/*
 * Defines the logging category that the editor's warnings and notices go to.
 */
#include "editor/editor_log.h"

Q_LOGGING_CATEGORY(lcEditor, "ostraval.editor")
