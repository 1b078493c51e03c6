#pragma once

// The Harry Potter titles' own physics.
namespace HPPhysics
{
	// Whether the titles run their own physics: true unless the environment
	// variable TARNWICK_QE_PHYSICS is set to a non-empty value whose first
	// character is not the digit 0. Read once per process.
	bool IsEnabled();
}
