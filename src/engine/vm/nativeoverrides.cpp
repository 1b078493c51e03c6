#include "vm/nativefunctions.h"

void NativeFunctions::RegisterOverrides()
{
	// The two Harry Potter titles replace no native yet.
}
