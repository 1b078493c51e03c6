// ctest-labels: gamedata
// Ini parsing speed in MB/s of file bytes: a large generated file in each of
// the encodings a file may come in, the game's own DefUser.ini and Default.ini
// when the game data is there, and a merge back into a large file.
#include "benchcheck.h"
#include "core/textencoding.h"
#include "package/inifile.h"

#include "gamedata.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
	// A folder of generated files, removed when the program ends.
	class BenchFolder
	{
	public:
		BenchFolder()
		{
			std::string pattern = (std::filesystem::temp_directory_path() / "qe-inibench-XXXXXX").string();
			if (mkdtemp(pattern.data()))
				path = pattern;
		}
		~BenchFolder()
		{
			std::error_code ec;
			if (!path.empty())
				std::filesystem::remove_all(path, ec);
		}
		std::filesystem::path path;
	};

	BenchFolder& Folder()
	{
		static BenchFolder folder;
		return folder;
	}

	// About 4.5 MB: 2000 sections of 50 keys, comments and blank lines between,
	// with accented letters (UTF-8) so each encoding has real work to do.
	std::string GeneratedText()
	{
		std::string text;
		for (int s = 0; s < 2000; s++)
		{
			text += "; section number " + std::to_string(s) + "\r\n";
			text += "[Package" + std::to_string(s % 97) + ".Class" + std::to_string(s) + "]\r\n";
			for (int k = 0; k < 50; k++)
			{
				text += "SettingName" + std::to_string(k) + "=";
				if (k % 5 == 0)
					text += "Caf\xC3\xA9 " + std::to_string(s * 50 + k) + " d\xC3\xA9j\xC3\xA0 vu";
				else
					text += "Value" + std::to_string(s * 131 + k * 7) + ",Other=True";
				text += "\r\n";
			}
			text += "\r\n";
		}
		return text;
	}

	std::string Latin1(const std::string& utf8)
	{
		std::u16string units = ToUtf16(utf8);
		std::string out;
		for (char16_t c : units)
			out.push_back((char)c);
		return out;
	}

	std::string Utf16WithMark(const std::string& utf8)
	{
		std::u16string units = ToUtf16(utf8);
		std::string out = "\xFF\xFE";
		for (char16_t c : units)
		{
			out.push_back((char)(c & 0xFF));
			out.push_back((char)(c >> 8));
		}
		return out;
	}

	std::string WriteGenerated(const std::string& name, const std::string& bytes)
	{
		std::filesystem::path file = Folder().path / name;
		std::ofstream out(file, std::ios::binary);
		out.write(bytes.data(), (std::streamsize)bytes.size());
		return file.string();
	}

	void ParseFile(benchmark::State& state, const std::string& path)
	{
		std::error_code ec;
		uint64_t size = std::filesystem::file_size(path, ec);
		if (ec)
		{
			qebench::NoGameData(state, "missing " + path);
			return;
		}
		uint64_t sections = 0;
		for (auto _ : state)
		{
			IniFile ini(path);
			sections += ini.Sections().Count;
			benchmark::DoNotOptimize(sections);
		}
		state.SetBytesProcessed(int64_t(size) * state.iterations());
	}

	void BM_ParseGeneratedUtf8(benchmark::State& state)
	{
		static std::string path = WriteGenerated("utf8.ini", GeneratedText());
		ParseFile(state, path);
		qebench::Work(state, "files", double(state.iterations()));
	}

	void BM_ParseGeneratedUtf16(benchmark::State& state)
	{
		static std::string path = WriteGenerated("utf16.ini", Utf16WithMark(GeneratedText()));
		ParseFile(state, path);
		qebench::Work(state, "files", double(state.iterations()));
	}

	void BM_ParseGeneratedWindows1252(benchmark::State& state)
	{
		static std::string path = WriteGenerated("cp1252.ini", Latin1(GeneratedText()));
		ParseFile(state, path);
		qebench::Work(state, "files", double(state.iterations()));
	}

	// An ini file of the game data's System folder, read where it is.
	void ParseGameFile(benchmark::State& state, const char* name)
	{
		auto game = qetest::UnrealTournamentFolder();
		if (!game)
		{
			qebench::NoGameData(state, "the game data could not be found");
			return;
		}
		ParseFile(state, (*game / "System" / name).string());
	}

	void BM_ParseDefUser(benchmark::State& state)
	{
		ParseGameFile(state, "DefUser.ini");
		qebench::Work(state, "files", double(state.iterations()));
	}

	void BM_ParseDefault(benchmark::State& state)
	{
		ParseGameFile(state, "Default.ini");
		qebench::Work(state, "files", double(state.iterations()));
	}

	// One changed value, one new key and one new section merged into the
	// large file: read, decode, match every line, write.
	void BM_MergeGenerated(benchmark::State& state)
	{
		static std::string source = WriteGenerated("merge.ini", GeneratedText());
		std::string target = (Folder().path / "merge-target.ini").string();
		std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
		IniFile loaded(source);
		IniFile ini(loaded);
		ini.SetValue("Package30.Class1000", "NewKey", "x", -1);
		ini.SetValue("Added", "Key", "x", -1);
		int round = 0;
		uint64_t size = std::filesystem::file_size(source);
		for (auto _ : state)
		{
			state.PauseTiming();
			std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
			state.ResumeTiming();
			ini.SetValue("Package15.Class500", "SettingName3", "Round" + std::to_string(round++), 0);
			ini.MergeInto(target);
		}
		state.SetBytesProcessed(int64_t(size) * state.iterations());
	}
}

BENCHMARK(BM_ParseGeneratedUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseGeneratedUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseGeneratedWindows1252)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDefUser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeGenerated)->Unit(benchmark::kMillisecond);
