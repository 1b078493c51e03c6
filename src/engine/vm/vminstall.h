#pragma once

// The script machine: bytecode trees, values, frames, the evaluator, the
// native-function table with its typed binding, and the source compiler that
// gives call stacks their lines.

// Installs the script runtime and enters the machine's own registrars (the
// clearing of the native tables, the canvas natives and the story titles'
// overrides) into the game natives' table (package/gamenatives.h).
void InstallVmSubsystem();
