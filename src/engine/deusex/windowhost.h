#pragma once

#include <cstdint>

class UObject;
class UProperty;

// What the extension windows ask of the program that runs them. The program
// installs one; tests install a fake.
class WindowHost
{
public:
	virtual ~WindowHost() = default;

	// The free-standing float property that types the references an event
	// passes for its out floats.
	virtual UProperty* FloatRefProperty() = 0;

	// Whether the key of that virtual-key code is held, as the game window
	// reports it (0x12: either Alt).
	virtual bool IsKeyHeld(uint8_t /*virtualKey*/) { return false; }

	// The Engine's graphics context object, or null.
	virtual UObject* GraphicsContext() { return nullptr; }

	// Whether the drawing pass lists the windows ("dxwindowdebug").
	virtual bool WindowDebug() { return false; }
};

// The host installed, or null; installing null removes it.
WindowHost* GetWindowHost();
void InstallWindowHost(WindowHost* host);
