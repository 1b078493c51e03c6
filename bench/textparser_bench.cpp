#include "deusex/textparser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
	// About 64 KB of a data file's mark-up: headers, paragraphs, styles, a
	// colour and the player's name between runs of text.
	const std::string& MarkedUpText()
	{
		static const std::string text = [] {
			std::string body = "<FILE=06_Datacube01,Access codes><EMAIL=Manderley,Orders,JCD,UNATCO,Navarre>\n";
			const std::string paragraph = "<P><B>Agent</B> <PLAYERNAME>, report to the <I>third</I> floor.<DC=255,128,0> The code is 0451.  \n<JC><U>End</U>\n";
			while (body.size() < 64 * 1024)
				body += paragraph;
			return body;
		}();
		return text;
	}

	// ProcessText's pieces from the start of the text to its end.
	void ReadAllPieces(benchmark::State& state)
	{
		const std::string& text = MarkedUpText();
		uint8_t lastTag = 0;
		std::string lastText, fileName, fileDescription, email[5];
		Color lastColor, defaultColor;
		const std::string playerName = "JC Denton", playerFirstName = "JC";
		const TextMarkup::PieceFields fields{ lastTag, lastText, lastColor, defaultColor, fileName, fileDescription,
			{ &email[0], &email[1], &email[2], &email[3], &email[4] }, playerName, playerFirstName };
		int64_t pieces = 0;
		for (auto _ : state)
		{
			int32_t pos = 0;
			while (TextMarkup::ReadPiece(text, pos, fields))
				pieces++;
			benchmark::DoNotOptimize(lastTag);
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
		state.counters["pieces"] = benchmark::Counter(double(pieces), benchmark::Counter::kAvgIterations);
	}
	BENCHMARK(ReadAllPieces)->Unit(benchmark::kMillisecond);
}
