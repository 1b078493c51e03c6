#include "vm/debuginfo.h"
#include "vm/backgroundparse.h"

#include "core/logger.h"
#include "package/ufield.h"
#include "vm/bytecode.h"
#include "vm/compiler/scriptcompiler.h"
#include "vm/expression.h"

#include <memory>

namespace
{
	// The script text of the owner or of the first struct it belongs to that
	// has one.
	UTextBuffer* ScriptTextOf(UStruct* owner)
	{
		uint64_t steps = 0;
		for (UStruct* s = owner; s && steps < 100; s = s->OuterStruct, steps++)
		{
			if (s->ScriptText)
				return s->ScriptText;
		}
		return nullptr;
	}

	// The compiled lines of a text, compiling it the first time.
	ClassDebugInfo* LinesOf(UTextBuffer* text)
	{
		if (!text->CompiledLines)
		{
			ScriptCompiler compiler;
			compiler.AddSource(text->GetText(), text->Name.ToString());
			std::shared_ptr<ClassDebugInfo> lines;
			if (compiler.Compile())
			{
				lines = compiler.TakeDebugInfo(0);
				if (!lines)
					LogMessage("Compiler did not generate any debug info!");
			}
			else
			{
				LogMessage("Could not generate debug info due to compile errors:");
				for (const CompilerMessage& message : compiler.GetMessages())
					LogMessage(message.ToString());
			}
			if (!lines)
				lines = std::make_shared<ClassDebugInfo>();
			text->CompiledLines = lines;
		}
		return static_cast<ClassDebugInfo*>(text->CompiledLines.get());
	}

	// A function of a class, state code, or a class: its own name; a function
	// of a state: the state's name, "." and its own.
	NameString FunctionKey(UStruct* owner)
	{
		UStruct* outer = owner->OuterStruct;
		if (!outer || UObject::TryCast<UClass>(outer))
			return owner->Name;
		return NameString(outer->Name.ToString() + "." + owner->Name.ToString());
	}
}

const FunctionDebugInfo* DebugInfo::Compile(UStruct* owner)
{
	UTextBuffer* text = owner ? ScriptTextOf(owner) : nullptr;
	if (!text)
		return nullptr;
	ClassDebugInfo* lines = LinesOf(text);
	NameString key = FunctionKey(owner);
	if (const FunctionDebugInfo* found = lines->Find(key))
		return found;
	// Operators are found in the text under the symbol they are declared with.
	if (!owner->FriendlyName.IsNone() && owner->FriendlyName != owner->Name)
	{
		UStruct* outer = owner->OuterStruct;
		NameString friendly = (!outer || UObject::TryCast<UClass>(outer)) ? owner->FriendlyName : NameString(outer->Name.ToString() + "." + owner->FriendlyName.ToString());
		if (const FunctionDebugInfo* found = lines->Find(friendly))
			return found;
	}
	LogMessage("Could not find debug info for function: " + key.ToString());
	return nullptr;
}

int32_t DebugInfo::StatementLine(UStruct* owner, Expression* statement)
{
	BackgroundParse::WaitIfPending();
	if (!owner || !owner->Bytecode)
		return Failed;
	const Array<Expression*>& statements = owner->Bytecode->Statements;
	uint64_t index = statements.Count;
	if (statement->StatementIndex >= 0 && uint64_t(statement->StatementIndex) < statements.Count && statements[uint64_t(statement->StatementIndex)] == statement)
		index = uint64_t(statement->StatementIndex);
	const FunctionDebugInfo* lines = Compile(owner);
	if (!lines || index >= lines->Entries.size())
		return Failed;
	int32_t line = lines->Entries[index].Line;
	return line >= 1 ? line : Failed;
}
