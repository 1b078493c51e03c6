#pragma once

#include "level/actors.h"

// The game statistics logs (their natives write the log files).
QE_DECLARE_NATIVE_CLASS(UStatLog, UInfo)
QE_DECLARE_NATIVE_CLASS(UStatLogFile, UStatLog)
