/*
 * Collects script sources, parses them and builds their line tables, turning parse and compiler
 * exceptions into messages. Sources are added first, then compiled, and the tables taken last. A
 * source's index in the list ties the steps together: the parser gets it, and TakeDebugInfo uses
 * it to pick the class.
 */
#include "vm/compiler/scriptcompiler.h"

#include "vm/compiler/exceptions.h"
#include "vm/compiler/parser.h"

std::string CompilerMessage::ToString() const
{
	std::string text = Source;
	if (Line != 0)
		text += "(" + std::to_string(Line) + ")";
	if (!text.empty())
		text += ": ";
	if (Kind == CompilerMessageType::Error)
		text += "error: ";
	else if (Kind == CompilerMessageType::Warning)
		text += "warning: ";
	text += Text;
	return text;
}

ScriptCompiler::ScriptCompiler() = default;
ScriptCompiler::~ScriptCompiler() = default;

void ScriptCompiler::AddSource(std::string text, std::string name)
{
	sources.push_back(CompilerSource{ std::move(text), std::move(name) });
}

void ScriptCompiler::AddError(const std::string& text, const std::string& source, int32_t line)
{
	messages.push_back(CompilerMessage{ CompilerMessageType::Error, text, source, line });
}

bool ScriptCompiler::Compile()
{
	try
	{
		std::vector<std::shared_ptr<AstCompilationUnit>> units;
		bool failed = false;
		// A failed source does not stop the loop, so one run can report errors from several
		// sources. Line tables are generated only when all of them parsed.
		for (size_t i = 0; i < sources.size(); i++)
		{
			try
			{
				ScriptParser parser(sources[i].Text, (int32_t)i);
				units.push_back(parser.Parse());
			}
			catch (const ParseException& e)
			{
				AddError(e.what(), sources[i].Name, e.Position.Line);
				failed = true;
			}
		}
		if (failed)
			return false;

		auto generated = std::make_unique<CompiledDebugInfo>(&types);
		generated->Generate(std::move(units));
		debugInfo = std::move(generated);
		return true;
	}
	catch (const CompilerException& e)
	{
		AddError(e.what(), std::string(), 0);
		return false;
	}
}

std::unique_ptr<ClassDebugInfo> ScriptCompiler::TakeDebugInfo(size_t sourceIndex)
{
	if (!debugInfo || sourceIndex >= debugInfo->classes.size())
		return nullptr;
	return std::move(debugInfo->classes[sourceIndex]);
}
