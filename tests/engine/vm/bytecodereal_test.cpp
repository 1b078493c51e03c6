// ctest-labels: gamedata
// The script code of the real game data parsed whole: every function, state
// and class of every script package whose imports exist, and the level
// scripts of the maps; each statement printed. The counts asserted are those of
// the game data, the set that UnrealTournament.sha256 lists, checked before
// any test here runs.

#include "package/ufield.h"
#include "package/package.h"
#include "vm/bytecode.h"
#include "vm/expression.h"
#include "vm/expressionprinter.h"
#include "vm/nativefunctions.h"

#include "gamedata.h"
#include "gamelaunch.h"
#include "realgame.h"
#include "scriptpackages.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace
{
	// The structs with script code of the script packages that load, their
	// statements, and the calls of natives by index among them.
	constexpr uint64_t DataScripts = 3109;
	constexpr uint64_t DataStatements = 21862;
	constexpr uint64_t DataNativeCalls = 12372;
	// The exports of the three maps (Entry, DM-Fetid, CTF-Coret); none of
	// them is script code of its own.
	constexpr uint64_t DataMapExports = 38 + 693 + 4406;
	constexpr uint64_t DataMapScripts = 0;

	struct LoadedGame
	{
		std::unique_ptr<enginetest::RealGame> Real;
		enginetest::ScriptPackages Packages;
	};

	LoadedGame* Game = nullptr;

	class RealBytecode : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			std::unique_ptr<enginetest::RealGame> real = enginetest::RealGame::FromGameData();
			if (!real)
				return;
			Game = new LoadedGame;
			Game->Real = std::move(real);
			PackageManager& manager = Game->Real->Start();
			Game->Packages = enginetest::LoadScriptPackages(manager, Game->Real->GameFolder(), true);
		}

		void SetUp() override
		{
			if (!Game)
				QE_GAMEDATA_UNAVAILABLE();
		}

		// Every struct with script code of every package that loaded.
		template<typename F>
		void ForEachScript(F&& visit)
		{
			for (const enginetest::ScriptPackageLoad& load : Game->Packages.Loads)
			{
				if (!load.Loaded)
					continue;
				for (UObject* object : load.Loaded->objects)
				{
					UStruct* code = UObject::TryCast<UStruct>(object);
					if (code && code->Bytecode)
						visit(load.Loaded, code);
				}
			}
		}

		static std::string NameOf(Package* package, UStruct* code)
		{
			return package->GetPackageName().ToString() + "." + code->Name.ToString();
		}
	};

	TEST_F(RealBytecode, EveryScriptParsesIntoIndexedStatements)
	{
		for (const enginetest::ScriptPackageLoad& load : Game->Packages.Loads)
			EXPECT_EQ(load.Error, "") << load.Name;
		// The maps and three script packages need Botpack, which the data
		// lacks: they cannot load whole (the maps' own exports are read one by
		// one below).
		const std::map<std::string, std::string> skipped = { { "CTF-Coret", "Botpack" }, { "DM-Fetid", "Botpack" }, { "Entry", "Botpack" },
			{ "IpServer", "Botpack" }, { "UTServerAdmin", "Botpack" }, { "relics", "Botpack" } };
		EXPECT_EQ(Game->Packages.Skipped, skipped);

		uint64_t scripts = 0, statements = 0;
		ForEachScript([&](Package* package, UStruct* code) {
			SCOPED_TRACE(NameOf(package, code));
			const Bytecode& bytecode = *code->Bytecode;
			scripts++;
			statements += bytecode.Statements.Count;
			EXPECT_EQ(bytecode.Statements.Count == 0, code->Code.Count == 0);
			if (code->Code.Count > 0xFFFF)
				return; // offsets are kept in 16 bits
			// The statements follow each other from offset 0: each begins after
			// the one before, so together they cover exactly the script's bytes
			// (the reader stops at its end and raises past it).
			int32_t previous = -1;
			for (uint64_t i = 0; i < bytecode.Statements.Count; i++)
			{
				ASSERT_EQ(bytecode.Statements[i]->StatementIndex, int32_t(i));
				int32_t offset = bytecode.StatementOffset(int64_t(i));
				ASSERT_GT(offset, previous) << "statement " << i;
				if (i == 0)
				{
					EXPECT_EQ(offset, 0);
				}
				previous = offset;
			}
			// Jumps and case labels land on statements.
			auto target = [&](uint16_t offset, const char* what, uint64_t i) {
				EXPECT_GE(bytecode.StatementIndexAt(offset), 0) << what << " of statement " << i << " goes to " << offset;
			};
			for (uint64_t i = 0; i < bytecode.Statements.Count; i++)
			{
				Expression* s = bytecode.Statements[i];
				if (s->Kind == JumpExpression::KindNumber)
					target(static_cast<JumpExpression*>(s)->Offset, "jump", i);
				else if (s->Kind == JumpIfNotExpression::KindNumber)
					target(static_cast<JumpIfNotExpression*>(s)->Offset, "if", i);
				else if (s->Kind == CaseExpression::KindNumber && static_cast<CaseExpression*>(s)->NextOffset != 0xFFFF)
					target(static_cast<CaseExpression*>(s)->NextOffset, "case", i);
				else if (s->Kind == IteratorExpression::KindNumber)
					target(static_cast<IteratorExpression*>(s)->EndOffset, "foreach end", i);
			}
		});
		std::cout << scripts << " scripts, " << statements << " statements\n";
		EXPECT_EQ(scripts, DataScripts);
		EXPECT_EQ(statements, DataStatements);
	}

	TEST_F(RealBytecode, EveryStatementPrintsAndUnknownNativesAreTheUndeclaredOnes)
	{
		// The native indices that loaded functions declare.
		std::set<int32_t> declared;
		for (const enginetest::ScriptPackageLoad& load : Game->Packages.Loads)
		{
			if (!load.Loaded)
				continue;
			for (UObject* object : load.Loaded->objects)
			{
				UFunction* function = UObject::TryCast<UFunction>(object);
				if (function && (function->FunctionFlags & FunctionFlag::Native) && function->NativeIndex > 0)
					declared.insert(function->NativeIndex);
			}
		}
		ASSERT_FALSE(declared.empty());

		uint64_t calls = 0;
		ForEachScript([&](Package* package, UStruct* code) {
			SCOPED_TRACE(NameOf(package, code));
			for (uint64_t i = 0; i < code->Bytecode->Statements.Count; i++)
				EXPECT_FALSE(PrintPrettyExpression::ToString(code->Bytecode->Statements[i]).empty());
			for (const auto& [offset, node] : code->Bytecode->OffsetMap)
			{
				if (node->Kind != NativeFunctionExpression::KindNumber)
					continue;
				calls++;
				auto* call = static_cast<NativeFunctionExpression*>(node);
				std::string text = PrintPrettyExpression::ToString(call);
				bool unknown = text.rfind("UnknownNative" + std::to_string(call->NativeIndex) + "(", 0) == 0;
				EXPECT_EQ(unknown, declared.count(call->NativeIndex) == 0) << text;
			}
		});
		std::cout << calls << " calls of natives by index\n";
		EXPECT_EQ(calls, DataNativeCalls);
	}

	// The maps need packages the game data lacks, so they cannot load whole;
	// their own script code (the level's functions, states and classes) is
	// loaded export by export.
	TEST_F(RealBytecode, LevelScriptsOfTheMapsParse)
	{
		PackageManager& manager = Game->Real->Manager();
		uint64_t scripts = 0;
		uint64_t exports = 0;
		for (const char* map : { "Entry", "DM-Fetid", "CTF-Coret" })
		{
			SCOPED_TRACE(map);
			ASSERT_TRUE(manager.HasPackage(NameString(map))) << "the game data has the map";
			Package* package = manager.GetPackage(NameString(map), NameString());
			exports += package->exports.Count;
			for (uint64_t i = 0; i < package->exports.Count; i++)
			{
				const ExportTableEntry& entry = package->exports[i];
				std::string cls = "Class";
				if (entry.ClassRef < 0)
					cls = package->GetName(package->imports[uint64_t(-int64_t(entry.ClassRef) - 1)].ObjectName).ToString();
				else if (entry.ClassRef > 0)
					cls = package->GetName(package->exports[uint64_t(entry.ClassRef - 1)].ObjectName).ToString();
				if (cls != "Function" && cls != "State" && cls != "Class")
					continue;
				std::string what = package->GetName(entry.ObjectName).ToString();
				try
				{
					UStruct* code = UObject::TryCast<UStruct>(package->GetObjectByRef(int32_t(i) + 1));
					ASSERT_NE(code, nullptr) << what;
					ASSERT_NE(code->Bytecode, nullptr) << what;
					scripts++;
				}
				catch (const std::exception& e)
				{
					std::string text = e.what();
					ADD_FAILURE() << what << ": " << text.substr(0, text.find('\n'));
					manager.pendingLoads = Array<UObject*>();
				}
			}
		}
		std::cout << exports << " exports, " << scripts << " scripts in the maps\n";
		EXPECT_EQ(exports, DataMapExports);
		EXPECT_EQ(scripts, DataMapScripts);
	}

	// A script read outside a load that names a function not yet loaded has
	// the function loaded, and its script read, in the middle of its own
	// read: each of the two maps holds its own nodes and no other's.
	TEST_F(RealBytecode, AScriptReadInsideTheReadOfAnotherKeepsItsOwnMap)
	{
		// The natives of the loaded game hold their indices process-wide: this
		// second load of Core has a table of its own while it runs.
		struct OwnNativeTable
		{
			Array<UFunction*> Saved = std::exchange(NativeFunctions::FunctionTable(), Array<UFunction*>());
			~OwnNativeTable() { NativeFunctions::FunctionTable() = std::move(Saved); }
		} ownTable;
		PackageManager manager(enginetest::UT469dLaunch(Game->Real->GameFolder()));
		manager.AddPackageFile("Core", (Game->Real->GameFolder() / "System" / "Core.u").string());
		Package* core = manager.GetPackage(NameString("Core"), NameString());
		uint64_t nested = 0;
		for (uint64_t i = 0; i < core->exports.Count && nested < 3; i++)
		{
			const ExportTableEntry& entry = core->exports[i];
			if (entry.ClassRef >= 0 || core->GetName(core->imports[uint64_t(-int64_t(entry.ClassRef) - 1)].ObjectName).ToString() != "Function")
				continue;
			if (!core->objects.empty() && core->objects[i])
				continue;
			SCOPED_TRACE(core->GetName(entry.ObjectName).ToString());
			// 0: an int constant; 5: a call of the function, with no
			// arguments (its end token at 10); 11: true.
			std::vector<uint8_t> script = { 29, 1, 0, 0, 0, 28 };
			const int32_t ref = int32_t(i) + 1;
			for (int shift : { 0, 8, 16, 24 })
				script.push_back(uint8_t(ref >> shift));
			script.push_back(22);
			script.push_back(39);
			Bytecode outer(script.data(), uint32_t(script.size()), core);
			ASSERT_EQ(outer.Statements.Count, 3u);
			auto* call = static_cast<FinalFunctionExpression*>(outer.Statements[1]);
			ASSERT_NE(call->CalledFunction, nullptr);
			ASSERT_EQ(outer.OffsetMap.size(), 3u);
			for (const auto& [offset, index] : { std::pair<uint16_t, uint64_t>{ 0, 0 }, { 5, 1 }, { 11, 2 } })
				EXPECT_EQ(outer.OffsetMap.Find(offset), outer.Statements[index]) << offset;
			const std::shared_ptr<Bytecode>& inner = call->CalledFunction->Bytecode;
			if (!inner || inner->Statements.Count == 0)
				continue;
			nested++;
			for (uint64_t s = 0; s < inner->Statements.Count; s++)
			{
				const int32_t offset = inner->StatementOffset(int64_t(s));
				ASSERT_GE(offset, 0) << "statement " << s;
				EXPECT_EQ(inner->OffsetMap.Find(uint16_t(offset)), inner->Statements[s]) << "statement " << s;
			}
		}
		EXPECT_EQ(nested, 3u);
	}
}
