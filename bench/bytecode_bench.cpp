// ctest-labels: gamedata
// Parsing the script code of every real script package into expression trees
// (with the arena bytes that takes), and printing every statement.
#include "benchcheck.h"
#include "package/ufield.h"
#include "package/package.h"
#include "vm/bytecode.h"
#include "vm/expressionarena.h"
#include "vm/expressionprinter.h"

#include "realgame.h"
#include "scriptpackages.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
	// Neither pointer owns its object. Owner is kept because Bytecode needs the package along with
	// the raw code when BM_ParseAllScripts parses it again.
	struct Script
	{
		UStruct* Code;
		Package* Owner;
	};

	// The structs with script code of every script package that loads, loaded
	// once for the program.
	const std::vector<Script>* Scripts()
	{
		// Initialised on the first call only, so a failed load is remembered and later calls
		// return null at once. Being static, the game also outlives the raw pointers gathered
		// below.
		static std::unique_ptr<enginetest::RealGame> game = enginetest::RealGame::FromGameData();
		static std::vector<Script> scripts;
		if (!game)
			return nullptr;
		if (scripts.empty())
		{
			enginetest::ScriptPackages packages = enginetest::LoadScriptPackages(game->Start(), game->GameFolder());
			for (const enginetest::ScriptPackageLoad& load : packages.Loads)
			{
				if (!load.Loaded)
					continue;
				for (UObject* object : load.Loaded->objects)
				{
					UStruct* code = UObject::TryCast<UStruct>(object);
					// BM_PrintAllStatements follows Bytecode without a null check and relies on
					// this filter.
					if (code && code->Bytecode)
						scripts.push_back({ code, load.Loaded });
				}
			}
		}
		return &scripts;
	}

	void BM_ParseAllScripts(benchmark::State& state)
	{
		const std::vector<Script>* scripts = Scripts();
		if (!scripts)
		{
			qebench::NoGameData(state, "the game data could not be loaded");
			return;
		}
		// The arena is shared by the whole program, so only the growth from this reading on
		// belongs to the passes below.
		uint64_t bytes = 0, before = ExpressionArena::Get().BytesUsed(), code = 0;
		for (auto _ : state)
		{
			for (const Script& s : *scripts)
			{
				// Parses afresh from the raw code bytes and leaves the struct's own Bytecode
				// alone. The local object dies each turn, but its nodes stay in the arena.
				Bytecode parsed(s.Code->Code, s.Owner);
				benchmark::DoNotOptimize(parsed.Statements.Data);
			}
		}
		bytes = ExpressionArena::Get().BytesUsed() - before;
		for (const Script& s : *scripts)
			code += s.Code->Code.Count;
		// The arena growth covers all passes and is divided by them, while script_bytes is the sum
		// of one pass and is multiplied by them for the throughput.
		state.counters["arena_bytes_per_pass"] = double(bytes) / double(state.iterations());
		state.counters["script_bytes"] = double(code);
		state.SetBytesProcessed(int64_t(code) * int64_t(state.iterations()));
	}
	// Nodes are never freed, so a few passes are enough.
	BENCHMARK(BM_ParseAllScripts)->Unit(benchmark::kMillisecond)->Iterations(10);

	void BM_PrintAllStatements(benchmark::State& state)
	{
		const std::vector<Script>* scripts = Scripts();
		if (!scripts)
		{
			qebench::NoGameData(state, "the game data could not be loaded");
			return;
		}
		uint64_t characters = 0;
		for (auto _ : state)
		{
			for (const Script& s : *scripts)
			{
				// Prints the statements already parsed at load, so no parsing is timed. Summing
				// the string lengths gives the printed text a use.
				for (uint64_t i = 0; i < s.Code->Bytecode->Statements.Count; i++)
					characters += PrintPrettyExpression::ToString(s.Code->Bytecode->Statements[i]).size();
			}
		}
		state.counters["characters_per_pass"] = double(characters) / double(state.iterations());
	}
	BENCHMARK(BM_PrintAllStatements)->Unit(benchmark::kMillisecond);
}
