// ctest-labels: gamedata
// The script compiler over the games' own script texts: the largest class of
// Engine.u, and every class of every script package of the game data, each
// compiled to its line tables the way a call stack asks for them.
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "core/gc.h"
#include "package/ufield.h"
#include "vm/compiler/scriptcompiler.h"

#include "benchcheck.h"
#include "gamepackagefiles.h"
#include "realgame.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
	struct ClassText
	{
		std::string Package;
		std::string Class;
		std::string Text;
	};

	// The script text of every class of every script package, read from the
	// packages' TextBuffer exports (so that packages whose imports the data
	// lacks count too) as a call stack reads them: the loaded buffer keeps
	// where its text lies and reads it from the file when asked. Empty
	// without game data.
	const std::vector<ClassText>& Texts()
	{
		static std::vector<ClassText> texts = [] {
			std::vector<ClassText> result;
			static std::unique_ptr<enginetest::RealGame> real = enginetest::RealGame::FromGameData();
			if (!real || !real->TryStart())
				return result;
			PackageManager& manager = real->Manager();
			std::vector<std::string> scripts;
			for (const auto& [name, path] : enginetest::GamePackageFiles(real->GameFolder()))
			{
				manager.AddPackageFile(NameString(name), path.string());
				if (path.parent_path().filename() == "System" && path.extension() == ".u")
					scripts.push_back(name);
			}
			UClass* textBufferClass = manager.GetPackage(NameString("Core"), NameString())->GetUClass(NameString("TextBuffer"));
			for (const std::string& name : scripts)
			{
				Package* package = manager.GetPackage(NameString(name), NameString());
				for (int32_t i = 0; i < (int32_t)package->exports.Count; i++)
				{
					const ExportTableEntry& entry = package->GetExport(i);
					if (entry.OuterRef <= 0 || entry.ClassRef >= 0 ||
						package->GetName(package->GetImport(entry.ClassRef)->ObjectName) != "TextBuffer")
						continue;
					NameString objectName = package->GetName(entry.ObjectName);
					UTextBuffer* buffer = GC::New<UTextBuffer>(objectName, textBufferClass, ObjectFlags(0));
					buffer->Load(package->OpenObjectStream(i, objectName, textBufferClass).get());
					std::string className = package->GetName(package->GetExport(entry.OuterRef - 1).ObjectName).ToString();
					result.push_back(ClassText{ name, className, buffer->GetText() });
				}
			}
			return result;
		}();
		return texts;
	}

	int64_t TotalBytes()
	{
		int64_t bytes = 0;
		for (const ClassText& text : Texts())
			bytes += int64_t(text.Text.size());
		return bytes;
	}

	bool Compiles(const ClassText& text)
	{
		ScriptCompiler compiler;
		compiler.AddSource(text.Text, text.Class);
		return compiler.Compile();
	}

	// The largest class text of Engine.u (every one compiles; one that did not
	// would stop early and measure less).
	void BM_CompileLargestEngineClass(benchmark::State& state)
	{
		const ClassText* largest = nullptr;
		for (const ClassText& text : Texts())
		{
			if (text.Package == "Engine" && (!largest || text.Text.size() > largest->Text.size()) && Compiles(text))
				largest = &text;
		}
		if (!largest)
		{
			qebench::NoGameData(state, "no class text of Engine.u was read, or none compiles");
			return;
		}
		int64_t compiled = 0;
		for (auto _ : state)
		{
			ScriptCompiler compiler;
			compiler.AddSource(largest->Text, largest->Class);
			bool ok = compiler.Compile();
			compiled += ok;
			benchmark::DoNotOptimize(ok);
		}
		state.SetLabel(largest->Class);
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(largest->Text.size()));
		qebench::Work(state, "bytes", double(compiled) * double(largest->Text.size()));
		if (compiled != int64_t(state.iterations()))
			qebench::Fail(state, largest->Class + " compiled once and then failed to");
	}
	BENCHMARK(BM_CompileLargestEngineClass)->Unit(benchmark::kMillisecond);

	// Every class, one compiler each, as each class compiles on its first call
	// stack.
	void BM_CompileEveryClass(benchmark::State& state)
	{
		if (Texts().empty())
		{
			qebench::NoGameData(state, "no script package's class text was read");
			return;
		}
		const int64_t bytes = TotalBytes();
		int64_t compiled = 0;
		for (auto _ : state)
		{
			compiled = 0;
			for (const ClassText& text : Texts())
			{
				ScriptCompiler compiler;
				compiler.AddSource(text.Text, text.Class);
				bool ok = compiler.Compile();
				compiled += ok;
				benchmark::DoNotOptimize(compiler.TakeDebugInfo(0));
			}
		}
		state.counters["classes"] = double(Texts().size());
		state.counters["compiled"] = double(compiled);
		state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
		// Texts that all came back empty would "compile" in no time.
		if (qebench::Work(state, "bytes", double(state.iterations()) * double(bytes)))
		{
			if (compiled == 0)
				qebench::Fail(state, "no class text compiles");
		}
	}
	BENCHMARK(BM_CompileEveryClass)->Unit(benchmark::kMillisecond);
}
