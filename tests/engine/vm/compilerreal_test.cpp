// ctest-labels: gamedata
// The script compiler over the script text of every class of the game data:
// every text compiles unless it uses a construct the script grammar lacks, the
// first statement of each function lands on the line the package records for
// it, and each table has one entry per bytecode statement.
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "core/gc.h"
#include "package/ufield.h"
#include "vm/bytecode.h"
#include "vm/compiler/scriptcompiler.h"
#include "vm/expression.h"
#include "gamedata.h"
#include "realgame.h"
#include "scriptpackages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
	struct ClassText
	{
		std::string Package;
		std::string Class;
		const std::string* Text = nullptr;
		UClass* Loaded = nullptr; // null when its package could not load
	};

	struct RealScripts
	{
		std::unique_ptr<enginetest::RealGame> Real;
		enginetest::ScriptPackages Packages;
		std::vector<ClassText> Texts;
	};

	RealScripts* Scripts = nullptr;

	std::string ExportClassName(Package* package, const ExportTableEntry& entry)
	{
		if (entry.ClassRef < 0)
			return package->GetName(package->GetImport(entry.ClassRef)->ObjectName).ToString();
		if (entry.ClassRef > 0)
			return package->GetName(package->GetExport(entry.ClassRef - 1).ObjectName).ToString();
		return "Class";
	}

	// The script texts of a package that cannot load (a package it needs is
	// not in the data), read from its TextBuffer exports alone.
	void ReadTextsOnly(PackageManager& manager, const std::string& name, UClass* textBufferClass)
	{
		Package* package = manager.GetPackage(NameString(name), NameString());
		for (int32_t i = 0; i < (int32_t)package->exports.Count; i++)
		{
			const ExportTableEntry& entry = package->GetExport(i);
			if (entry.OuterRef <= 0 || ExportClassName(package, entry) != "TextBuffer")
				continue;
			NameString objectName = package->GetName(entry.ObjectName);
			UTextBuffer* buffer = GC::New<UTextBuffer>(objectName, textBufferClass, ObjectFlags(0));
			std::shared_ptr<ObjectStream> stream = package->OpenObjectStream(i, objectName, textBufferClass);
			buffer->Load(stream.get());
			std::string className = package->GetName(package->GetExport(entry.OuterRef - 1).ObjectName).ToString();
			Scripts->Texts.push_back(ClassText{ name, className, &buffer->Text, nullptr });
		}
	}

	class RealCompiler : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			std::unique_ptr<enginetest::RealGame> real = enginetest::RealGame::FromGameData();
			if (!real)
				return;
			Scripts = new RealScripts;
			Scripts->Real = std::move(real);
			PackageManager& manager = Scripts->Real->Start();
			Scripts->Packages = enginetest::LoadScriptPackages(manager, Scripts->Real->GameFolder());

			for (const enginetest::ScriptPackageLoad& load : Scripts->Packages.Loads)
			{
				if (!load.Loaded)
					continue;
				for (UObject* object : load.Loaded->objects)
				{
					UClass* cls = UObject::TryCast<UClass>(object);
					if (cls && cls->ScriptText && cls->Package == load.Loaded)
						Scripts->Texts.push_back(ClassText{ load.Name, cls->Name.ToString(), &cls->ScriptText->Text, cls });
				}
			}
			UClass* textBufferClass = manager.GetPackage(NameString("Core"), NameString())->GetUClass(NameString("TextBuffer"));
			for (const auto& [name, absent] : Scripts->Packages.Skipped)
				ReadTextsOnly(manager, name, textBufferClass);
		}

		void SetUp() override
		{
			if (!Scripts)
				QE_GAMEDATA_UNAVAILABLE();
		}

		// Compiles one class's text; null (with the messages) when it fails.
		static std::unique_ptr<ClassDebugInfo> Compile(const ClassText& text, std::vector<CompilerMessage>* messages = nullptr)
		{
			ScriptCompiler compiler;
			compiler.AddSource(*text.Text, text.Class);
			if (!compiler.Compile())
			{
				if (messages)
					*messages = compiler.GetMessages();
				return nullptr;
			}
			return compiler.TakeDebugInfo(0);
		}

		// Calls visit with every function and state of a loaded class and its
		// key in the class's tables.
		static void ForEachCodeOwner(UClass* cls, const std::function<void(UStruct*, const std::string&)>& visit)
		{
			cls->ForEachChild([&](UField* child) {
				if (UState* state = UObject::TryCast<UState>(child))
				{
					visit(state, state->Name.ToString());
					state->ForEachChild([&](UField* member) {
						if (UFunction* function = UObject::TryCast<UFunction>(member))
							visit(function, state->Name.ToString() + "." + function->Name.ToString());
					});
				}
				else if (UFunction* function = UObject::TryCast<UFunction>(child))
				{
					visit(function, function->Name.ToString());
				}
			});
		}
	};

	std::string SourceLine(const std::string& text, int32_t line)
	{
		size_t start = 0;
		for (int32_t i = 1; i < line && start != std::string::npos; i++)
		{
			start = text.find('\n', start);
			if (start != std::string::npos)
				start++;
		}
		if (start == std::string::npos)
			return {};
		return text.substr(start, text.find('\n', start) - start);
	}

	// The constructs of the games' scripts that the script grammar does not
	// have, with the error each one gives: the "$=" assignment (lexed as "$"
	// and "="), the array<...> types of fields and return types, and array
	// sizes given by ArrayCount(...) rather than a number.
	bool IsGrammarRejection(const std::string& line, const std::string& message)
	{
		if (line.find("$=") != std::string::npos)
			return message == "syntax error";
		if (line.find("array<") != std::string::npos)
			return message == "( expected" || message == "identifier expected";
		if (line.find("ArrayCount(") != std::string::npos)
			return message == "integer expected";
		return false;
	}

	TEST_F(RealCompiler, EveryClassTextCompiles)
	{
		ASSERT_GT(Scripts->Texts.size(), 250u);
		size_t rejected = 0;
		std::map<std::string, bool> compiled;
		for (const ClassText& text : Scripts->Texts)
		{
			std::vector<CompilerMessage> messages;
			std::unique_ptr<ClassDebugInfo> info = Compile(text, &messages);
			compiled[text.Class] = info != nullptr;
			if (!info)
			{
				ASSERT_EQ(messages.size(), 1u) << text.Class;
				const CompilerMessage& message = messages[0];
				EXPECT_EQ(message.Source, text.Class);
				std::string line = SourceLine(*text.Text, message.Line);
				std::cout << text.Package << ": " << message.ToString() << "  [" << line << "]\n";
				EXPECT_TRUE(IsGrammarRejection(line, message.Text))
					<< text.Package << "." << text.Class << ": " << message.ToString() << " at: " << line;
				rejected++;
				continue;
			}

			EXPECT_EQ(info->ClassName, NameString(text.Class));
			int32_t lines = 1 + (int32_t)std::count(text.Text->begin(), text.Text->end(), '\n');
			for (const auto& [key, table] : info->Functions)
			{
				ASSERT_FALSE(table.Entries.empty()) << text.Class << "." << key.ToString();
				LineEntryOpcode closing = table.Entries.back().Opcode;
				EXPECT_TRUE(closing == LineEntryOpcode::Return || closing == LineEntryOpcode::Stop) << text.Class << "." << key.ToString();
				for (const LineEntry& entry : table.Entries)
				{
					EXPECT_GE(entry.Line, 1) << text.Class << "." << key.ToString();
					EXPECT_LE(entry.Line, lines) << text.Class << "." << key.ToString();
				}
			}
		}
		std::cout << Scripts->Texts.size() << " class texts, " << rejected << " use constructs the grammar lacks\n";
		for (const char* name : { "Object", "Pawn", "Inventory", "Mover", "UWindowBase", "UBrowserMainWindow" })
			EXPECT_TRUE(compiled[name]) << name;
	}

	TEST_F(RealCompiler, FirstStatementIsOnTheLineThePackageRecords)
	{
		// A package records for each function the line of its first statement.
		size_t checked = 0;
		for (const ClassText& text : Scripts->Texts)
		{
			if (!text.Loaded)
				continue;
			std::unique_ptr<ClassDebugInfo> info = Compile(text);
			if (!info)
				continue;
			ForEachCodeOwner(text.Loaded, [&](UStruct* owner, const std::string& key) {
				const FunctionDebugInfo* table = info->Find(NameString(key));
				if (!UObject::TryCast<UFunction>(owner) || owner->Code.Count == 0 || !table || table->Entries.size() < 2)
					return;
				EXPECT_EQ(table->Entries[0].Line, owner->Line) << text.Class << "." << key;
				checked++;
			});
		}
		std::cout << checked << " functions checked\n";
		EXPECT_GT(checked, 1000u);
	}

	// Each function's table has one entry per statement of its bytecode, and
	// its returns are the bytecode's returns. State code ends in a stop, after
	// which the bytecode has only padding and the label table: the table ends
	// at the stop. Native functions run no script and are left out.
	TEST_F(RealCompiler, OneEntryPerBytecodeStatement)
	{
		size_t checked = 0;
		size_t withoutStatements = 0;
		for (const ClassText& text : Scripts->Texts)
		{
			if (!text.Loaded)
				continue;
			std::unique_ptr<ClassDebugInfo> info = Compile(text);
			if (!info)
				continue;
			ForEachCodeOwner(text.Loaded, [&](UStruct* owner, const std::string& key) {
				const FunctionDebugInfo* table = info->Find(NameString(key));
				UFunction* function = UObject::TryCast<UFunction>(owner);
				if (!table || owner->Code.Count == 0 || (function && (function->FunctionFlags & FunctionFlag::Native)))
					return;
				if (!owner->Bytecode || owner->Bytecode->Statements.Count == 0)
				{
					withoutStatements++;
					return;
				}
				const Array<Expression*>& statements = owner->Bytecode->Statements;
				const std::vector<LineEntry>& entries = table->Entries;
				std::string where = text.Class + "." + key;
				if (function)
				{
					EXPECT_EQ(entries.size(), (size_t)statements.Count) << where;
				}
				else
				{
					size_t stop = entries.size() - 1;
					EXPECT_EQ(entries[stop].Opcode, LineEntryOpcode::Stop) << where;
					ASSERT_LT(stop, (size_t)statements.Count) << where;
					EXPECT_EQ(statements[stop]->Kind, StopExpression::KindNumber) << where;
					for (uint64_t i = stop + 1; i < statements.Count; i++)
					{
						uint8_t kind = statements[i]->Kind;
						EXPECT_TRUE(kind == NothingExpression::KindNumber || kind == LabelTableExpression::KindNumber)
							<< where << " statement " << i << " kind " << int(kind);
					}
				}
				for (size_t i = 0; i < entries.size() && i < (size_t)statements.Count; i++)
				{
					bool isReturn = statements[i]->Kind == ReturnExpression::KindNumber;
					EXPECT_EQ(entries[i].Opcode == LineEntryOpcode::Return, isReturn) << where << " statement " << i;
				}
				checked++;
			});
		}
		std::cout << checked << " functions and states checked\n";
		if (checked == 0)
			GTEST_SKIP() << "the loaded scripts have no parsed statements (" << withoutStatements << " with code)";
		EXPECT_EQ(withoutStatements, 0u);
	}
}
