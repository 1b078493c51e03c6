#include "natives/objectnatives.h"

#include "core/logger.h"
#include "core/namestring.h"
#include "vm/nativefunctions.h"

#include <string>

void RegisterObjectStub(const char* function, int32_t index, const char* text)
{
	std::string logged = text;
	NativeFunctions::RegisterNativeFunc(NameString("Object"), NameString(function), index, [logged](UObject*, ExpressionValue*) { LogUnimplemented(logged); });
}
