// The log category of the stored records and recording folders, "ostraval.model": warnings and errors go to stderr
// unless QT_LOGGING_RULES turns them off; each line says what was being done.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcModel)
