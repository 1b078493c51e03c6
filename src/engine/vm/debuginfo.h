#pragma once

#include <cstdint>

class UStruct;
class Expression;
struct FunctionDebugInfo;

// Source lines of script statements for call stacks. A class's script text is
// compiled on the first call stack that needs one of its lines, at most once
// per run: a text that does not compile logs its messages once and its lines
// fall back to the declared line of their function.
namespace DebugInfo
{
	// The line of a statement could not be made.
	constexpr int32_t Failed = -1;

	// The line table of the code owner (a function, or state code); null when
	// none could be made ("Could not find debug info for function: " is logged
	// for a key the compiled text lacks).
	const FunctionDebugInfo* Compile(UStruct* owner);

	// The source line (from 1) of a statement of the code owner, or Failed.
	int32_t StatementLine(UStruct* owner, Expression* statement);
}
