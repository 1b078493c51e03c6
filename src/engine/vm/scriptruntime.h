#pragma once

// Installs the script machine's answers to what the object model asks of it
// (ScriptRuntime in core). It installs itself at static initialisation too;
// programs and tests call this as well, so that a static link never leaves the
// implementation out. Calling it again changes nothing.
void InstallScriptRuntime();
