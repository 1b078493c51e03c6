#pragma once

// The Harry Potter titles' own physics.
namespace HPPhysics
{
	// Whether the titles' own physics runs: true unless the environment
	// variable TARNWICK_QE_PHYSICS holds a value whose first character is not
	// the digit 0. Read once per process.
	bool IsEnabled();
}
