/*
 * Defines the lcModel category that the header declares.
 */
#include "model/model_log.h"

Q_LOGGING_CATEGORY(lcModel, "ostraval.model")
