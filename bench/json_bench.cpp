/*
 * Times JSON parsing and writing on two documents built in memory: an indented tree of settings
 * and a long array of log lines. Each benchmark builds its text first and hands it to a shared
 * timing loop, so generating the document is not measured. The write loop parses that text once
 * beforehand and then serializes the same value on every pass. Throughput is reported in bytes of
 * JSON text.
 */
#include "core/json.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
	// A launcher-settings-like document: sections of named values, lists of
	// folders and a table of games, written in the indented layout as the
	// settings file is.
	std::string SettingsDocument()
	{
		JsonValue root = JsonValue::MakeObject();
		for (int section = 0; section < 200; section++)
		{
			// Assigning through this reference turns the member into an object in place, before
			// its keys are set below.
			JsonValue& s = root[("Section" + std::to_string(section)).c_str()];
			s = JsonValue::MakeObject();
			s["Width"] = JsonValue::MakeNumber(1920);
			s["Height"] = JsonValue::MakeNumber(1080);
			s["Gamma"] = JsonValue::MakeNumber(1.25);
			s["Brightness"] = JsonValue::MakeNumber(0.5 + section / 1000.0);
			s["Fullscreen"] = JsonValue::MakeBoolean(section % 2 == 0);
			s["Device"] = JsonValue::MakeString("Vulkan");
			s["LastMap"] = JsonValue::MakeString("DM-Deck16][.unr");
			Array<std::string> folders;
			for (int i = 0; i < 8; i++)
				folders.Add("/home/player/Games/Game " + std::to_string(i) + "/System");
			s["SearchList"] = JsonValue(folders);
		}
		return root.ToJson(true);
	}

	// A crash-report-like log: the JSON form of many [time, source, text] lines
	// (20,000 lines: 2.4 MB).
	std::string LogDocument(int lines = 20000)
	{
		std::string out = "[";
		for (int i = 0; i < lines; i++)
		{
			JsonValue line = JsonValue::MakeArray();
			line.Items().Add(JsonValue::MakeNumber(i * 0.016));
			// Every third line (0, 3, 6 and so on) has an empty source string.
			line.Items().Add(JsonValue::MakeString(i % 3 ? "Botpack.DeathMatchPlus.PostBeginPlay" : ""));
			// The quotes and the tab have to be escaped in JSON, and the last character is two
			// bytes of UTF-8.
			line.Items().Add(JsonValue::MakeString("Loading package \"Engine\" from ../System/Engine.u, line " + std::to_string(i) + "\ttab and \xc3\xa9"));
			// The separator goes before each line, so no comma is left after the last one.
			out += (i ? ",\n" : "\n") + line.ToJson(false);
		}
		return out + "\n]\n";
	}

	void Parse(benchmark::State& state, const std::string& text)
	{
		for (auto _ : state)
		{
			// The value dies at the end of each pass, so the time includes freeing the tree.
			JsonValue value = JsonValue::Parse(text);
			int type = value.Type();
			benchmark::DoNotOptimize(type);
		}
		state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
		qebench::Work(state, "bytes", double(state.iterations()) * double(text.size()));
	}

	void Write(benchmark::State& state, const std::string& text, bool indented)
	{
		JsonValue value = JsonValue::Parse(text);
		int64_t bytes = 0;
		for (auto _ : state)
		{
			std::string out = value.ToJson(indented);
			// Counts what was written, not the source text: compact output lacks the line breaks
			// LogDocument puts between entries.
			bytes += static_cast<int64_t>(out.size());
			benchmark::DoNotOptimize(out.data());
		}
		state.SetBytesProcessed(bytes);
		state.counters["document_bytes"] = static_cast<double>(text.size());
		qebench::Work(state, "bytes", double(bytes));
	}

	void JsonParseSettings(benchmark::State& state) { Parse(state, SettingsDocument()); }
	void JsonParseLog(benchmark::State& state) { Parse(state, LogDocument()); }
	void JsonWriteSettingsIndented(benchmark::State& state) { Write(state, SettingsDocument(), true); }
	void JsonWriteLogCompact(benchmark::State& state) { Write(state, LogDocument(), false); }

	BENCHMARK(JsonParseSettings);
	BENCHMARK(JsonParseLog);
	BENCHMARK(JsonWriteSettingsIndented);
	BENCHMARK(JsonWriteLogCompact);

	// Writing is linear in the document's size: 24 MB (200,000 lines) may cost
	// at most 12x what 2.4 MB (20,000 lines) does.
	void JsonWriteLogScaled(benchmark::State& state) { Write(state, LogDocument(int(state.range(0))), false); }
	// For ten times the lines, quadratic writing would cost about 100x.
	BENCHMARK(JsonWriteLogScaled)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
}
