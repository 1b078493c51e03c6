#pragma once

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
};

// The host installed, or null; installing null removes it.
WindowHost* GetWindowHost();
void InstallWindowHost(WindowHost* host);
