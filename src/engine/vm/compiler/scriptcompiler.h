#pragma once

#include "vm/compiler/debuginfo.h"
#include "vm/compiler/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class CompilerMessageType : int32_t
{
	Error = 0,
	Warning = 1
};

// One problem found while compiling.
struct CompilerMessage
{
	CompilerMessageType Kind = CompilerMessageType::Error;
	std::string Text;
	std::string Source; // the name of the source; empty when not known
	int32_t Line = 0;   // from 1; 0 when not known

	// "Source(Line): error: Text", leaving out the source, the line in
	// parentheses, or the ": " after them when they are not known.
	std::string ToString() const;
};

struct CompilerSource
{
	std::string Text;
	std::string Name;
};

// Compiles script sources far enough to know the source line of every bytecode
// statement of their functions and states: the sources are parsed and their
// line tables built, nothing else is generated or checked. One compiler serves
// one request on one thread.
class ScriptCompiler
{
public:
	ScriptCompiler();
	~ScriptCompiler();
	ScriptCompiler(const ScriptCompiler&) = delete;
	ScriptCompiler& operator=(const ScriptCompiler&) = delete;

	// The script text of one class (one byte a character) and the name that
	// messages give it.
	void AddSource(std::string text, std::string name);

	// Parses every source and builds their line tables; false when any source
	// has an error, with the errors added to the messages. The messages of
	// earlier compiles stay.
	bool Compile();

	// Hands over the line tables of a source after a successful compile; null
	// after a failed one, for an index beyond the sources, or when taken
	// before.
	std::unique_ptr<ClassDebugInfo> TakeDebugInfo(size_t sourceIndex);

	const std::vector<CompilerMessage>& GetMessages() const { return messages; }
	const TypeTable& GetTypes() const { return types; }

private:
	void AddError(const std::string& text, const std::string& source, int32_t line);

	std::vector<CompilerSource> sources;
	TypeTable types;
	std::unique_ptr<CompiledDebugInfo> debugInfo;
	std::vector<CompilerMessage> messages;
};
