/*
 * Registers placeholder natives that log their text when called and can store a fixed result.
 */
#include "natives/objectnatives.h"

#include "core/logger.h"
#include "core/namestring.h"
#include "vm/nativefunctions.h"

#include <string>

void RegisterObjectStub(const char* function, int32_t index, const char* text)
{
	RegisterObjectStub("Object", function, index, text);
}

void RegisterObjectStub(const char* className, const char* function, int32_t index, const char* text, const StubResult& result)
{
	// Copied because the registered closure outlives this call.
	std::string logged = text;
	NativeFunctions::RegisterNativeFunc(NameString(className), NameString(function), index, [logged, result](UObject*, ExpressionValue* values) {
		LogUnimplemented(logged);
		// A negative slot stores nothing; slot 2 writes values[2].
		if (result.Slot >= 0)
			values[result.Slot].Store(result.Value);
	});
}
