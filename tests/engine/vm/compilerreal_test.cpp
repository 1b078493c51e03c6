// ctest-labels: gamedata
// The script compiler over the script text of every class of the game data:
// every text compiles, the first statement of each function lands on the line
// the package records for it, and each table has one entry per bytecode
// statement.
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "core/gc.h"
#include "package/ufield.h"
#include "vm/bytecode.h"
#include "vm/compiler/parser.h"
#include "vm/compiler/scriptcompiler.h"
#include "vm/expression.h"
#include "gamedata.h"
#include "realgame.h"
#include "scriptpackages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
	// What the game data holds: the set that UnrealTournament.sha256 lists,
	// checked before any test here runs, so these counts are the data's own.
	// The class texts of its script packages; of the classes that load (the
	// packages that need the absent Botpack do not), the script functions with
	// statements, whose first line the package records, and the functions and
	// states with script code.
	constexpr size_t DataClassTexts = 297;
	constexpr size_t DataFunctionsWithStatements = 2046;
	constexpr size_t DataScriptCode = 2454;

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
		// The class texts of the script packages' export tables, counted apart
		// from the way Texts is gathered.
		size_t TextsInExportTables = 0;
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
			Scripts->Texts.push_back(ClassText{ name, className, &buffer->GetText(), nullptr });
		}
	}

	// The TextBuffer exports of a package that belong to a class.
	size_t CountClassTexts(PackageManager& manager, const std::string& name)
	{
		Package* package = manager.GetPackage(NameString(name), NameString());
		size_t count = 0;
		for (int32_t i = 0; i < (int32_t)package->exports.Count; i++)
		{
			const ExportTableEntry& entry = package->GetExport(i);
			if (entry.OuterRef > 0 && ExportClassName(package, entry) == "TextBuffer" &&
				ExportClassName(package, package->GetExport(entry.OuterRef - 1)) == "Class")
				count++;
		}
		return count;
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
						Scripts->Texts.push_back(ClassText{ load.Name, cls->Name.ToString(), &cls->ScriptText->GetText(), cls });
				}
			}
			UClass* textBufferClass = manager.GetPackage(NameString("Core"), NameString())->GetUClass(NameString("TextBuffer"));
			for (const auto& [name, absent] : Scripts->Packages.Skipped)
				ReadTextsOnly(manager, name, textBufferClass);

			for (const enginetest::ScriptPackageLoad& load : Scripts->Packages.Loads)
				Scripts->TextsInExportTables += CountClassTexts(manager, load.Name);
			for (const auto& [name, absent] : Scripts->Packages.Skipped)
				Scripts->TextsInExportTables += CountClassTexts(manager, name);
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

		static const ClassText* Find(const std::string& package, const std::string& cls)
		{
			for (const ClassText& text : Scripts->Texts)
			{
				if (text.Package == package && text.Class == cls)
					return &text;
			}
			return nullptr;
		}

		// Calls visit with every function and state of a loaded class that runs
		// script code, and its table, found as call stacks find it: under its
		// key, an operator under its symbol. Native functions run none, and
		// neither do the functions that a state makes of the events it
		// ignores (each a bare return on the line of its "ignores"): the text
		// has no code for them.
		static void ForEachScriptCode(const ClassText& text, const ClassDebugInfo& info,
			const std::function<void(UStruct*, const std::string&, const FunctionDebugInfo*)>& visit)
		{
			std::set<NameString> ignored = IgnoredEvents(*text.Text);
			auto visitCode = [&](UStruct* owner, const std::string& prefix) {
				UFunction* function = UObject::TryCast<UFunction>(owner);
				std::string key = prefix + owner->Name.ToString();
				if (owner->Code.Count == 0 || (function && (function->FunctionFlags & FunctionFlag::Native)))
					return;
				if (!prefix.empty() && ignored.count(NameString(key)))
					return;
				const FunctionDebugInfo* table = info.Find(NameString(key));
				if (!table && !owner->FriendlyName.IsNone())
					table = info.Find(NameString(prefix + owner->FriendlyName.ToString()));
				visit(owner, key, table);
			};
			text.Loaded->ForEachChild([&](UField* child) {
				if (UState* state = UObject::TryCast<UState>(child))
				{
					visitCode(state, "");
					state->ForEachChild([&](UField* member) {
						if (UFunction* function = UObject::TryCast<UFunction>(member))
							visitCode(function, state->Name.ToString() + ".");
					});
				}
				else if (UFunction* function = UObject::TryCast<UFunction>(child))
				{
					visitCode(function, "");
				}
			});
		}

		// "State.Event" for every event that a state of the text ignores.
		static std::set<NameString> IgnoredEvents(const std::string& text)
		{
			std::set<NameString> keys;
			ScriptParser parser(text, 0);
			std::shared_ptr<AstCompilationUnit> unit = parser.Parse();
			for (AstNode* member : unit->Class->Members)
			{
				auto* state = dynamic_cast<AstStateDeclaration*>(member);
				if (!state || !state->Body)
					continue;
				for (AstIgnoreEventsDeclaration* ignores : state->Body->Ignores)
				{
					for (const std::string& name : ignores->Names)
						keys.insert(NameString(state->Name + "." + name));
				}
			}
			return keys;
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
		std::string found = text.substr(start, text.find('\n', start) - start);
		if (!found.empty() && found.back() == '\r')
			found.pop_back();
		return found;
	}

	TEST_F(RealCompiler, EveryClassTextCompiles)
	{
		for (const enginetest::ScriptPackageLoad& load : Scripts->Packages.Loads)
			EXPECT_EQ(load.Error, "") << load.Name;
		EXPECT_EQ(Scripts->TextsInExportTables, DataClassTexts);
		ASSERT_EQ(Scripts->Texts.size(), Scripts->TextsInExportTables) << "every class text of the data is gathered";

		size_t compiled = 0;
		std::string failed;
		for (const ClassText& text : Scripts->Texts)
		{
			std::vector<CompilerMessage> messages;
			std::unique_ptr<ClassDebugInfo> info = Compile(text, &messages);
			if (!info)
			{
				failed += "\n  " + text.Package + "." + text.Class + ":";
				for (const CompilerMessage& message : messages)
					failed += " " + message.ToString() + " [" + SourceLine(*text.Text, message.Line) + "]";
				continue;
			}
			compiled++;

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
		std::cout << Scripts->Texts.size() << " class texts, " << compiled << " compiled\n";
		EXPECT_TRUE(failed.empty()) << "class texts that do not compile:" << failed;
		EXPECT_EQ(compiled, DataClassTexts);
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
			ASSERT_NE(info, nullptr) << text.Class;
			ForEachScriptCode(text, *info, [&](UStruct* owner, const std::string& key, const FunctionDebugInfo* table) {
				if (!UObject::TryCast<UFunction>(owner))
					return;
				ASSERT_NE(table, nullptr) << text.Class << "." << key;
				if (table->Entries.size() < 2)
					return; // no statement before the closing return
				EXPECT_EQ(table->Entries[0].Line, owner->Line) << text.Class << "." << key;
				checked++;
			});
		}
		std::cout << checked << " functions checked\n";
		EXPECT_EQ(checked, DataFunctionsWithStatements);
	}

	// A return whose value starts on the line after the keyword: the package
	// records the line of the keyword.
	TEST_F(RealCompiler, AReturnIsOnTheLineOfItsKeyword)
	{
		const ClassText* gameInfo = Find("Engine", "GameInfo");
		ASSERT_NE(gameInfo, nullptr);
		ASSERT_NE(gameInfo->Loaded, nullptr);
		UFunction* function = gameInfo->Loaded->ClassFunctions[NameString("GetBeaconText")];
		ASSERT_NE(function, nullptr);
		std::string keyword = SourceLine(*gameInfo->Text, function->Line);
		ASSERT_EQ(keyword.substr(keyword.find_first_not_of(" \t")), "return") << "the value is on the lines after";

		std::unique_ptr<ClassDebugInfo> info = Compile(*gameInfo);
		ASSERT_NE(info, nullptr);
		const FunctionDebugInfo* table = info->Find(NameString("GetBeaconText"));
		ASSERT_NE(table, nullptr);
		ASSERT_EQ(table->Entries.size(), 2u);
		EXPECT_EQ(table->Entries[0], (LineEntry{ LineEntryOpcode::Return, function->Line }));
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
			ASSERT_NE(info, nullptr) << text.Class;
			ForEachScriptCode(text, *info, [&](UStruct* owner, const std::string& key, const FunctionDebugInfo* table) {
				UFunction* function = UObject::TryCast<UFunction>(owner);
				ASSERT_NE(table, nullptr) << text.Class << "." << key;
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
		EXPECT_EQ(withoutStatements, 0u) << "script code without parsed statements";
		EXPECT_EQ(checked, DataScriptCode);
	}
}
