// ctest-labels: gamedata
// DrawText of 64 glyphs of a real UWindowFonts font into a 256 x 256
// ScriptedTexture, through the native as the script machine calls it.
// Target: within 50 microseconds.

#include "benchcheck.h"
#include "natives/nativesinstall.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "gamedata.h"
#include "levelbench.h"
#include "realgame.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
	void InstallNatives()
	{
		InstallNativesSubsystem();
		InstallGameNatives();
	}

	void BM_ScriptedTextureDrawText(benchmark::State& state)
	{
		enginetest::RealGame* game = levelbench::StartedGame(InstallNatives);
		const NativeFunc* drawText = NativeFunctions::FindNative(472);
		// Tests both the pointer to the table's entry and the function held in it, since the loop
		// calls through both.
		if (!game || !drawText || !*drawText)
		{
			qebench::NoGameData(state, "the real game could not be started");
			return;
		}
		PackageManager& manager = game->Manager();
		Package* fonts = manager.GetPackage(NameString("UWindowFonts"));
		UFont* font = nullptr;
		if (fonts)
		{
			fonts->LoadAllObjects();
			for (UObject* object : fonts->objects)
			{
				// The assignment is intended: a failed cast sets font back to null, so after a
				// loop without a match the check below still sees null.
				if ((font = UObject::TryCast<UFont>(object)))
					break;
			}
		}
		if (!font)
		{
			state.SkipWithError("UWindowFonts has no font");
			return;
		}
		auto* picture = UObject::Cast<UScriptedTexture>(enginetest::NewTransientObject(manager, manager.FindClass(NameString("Engine.ScriptedTexture")), "BenchPicture"));
		picture->Mipmaps.Resize(1);
		picture->Mipmaps[0].Width = 256;
		picture->Mipmaps[0].Height = 256;
		// One element per pixel of the single mip level, 65,536 in all.
		picture->Mipmaps[0].Data.Resize(256 * 256);

		// Exactly 64 characters, spaces included; the item count below relies on this length.
		const std::string text = "The quick brown fox jumps over the lazy dog, 0123456789 times!!!";
		// The arguments in the order the native takes them: the position (2, 100), the text, then
		// the font. They are built once, outside the timed loop, and the same array is passed to
		// each call.
		std::vector<ExpressionValue> values{ ExpressionValue::FromFloat(2.0f), ExpressionValue::FromFloat(100.0f), ExpressionValue::FromString(std::string(text)), ExpressionValue::FromObject(font) };
		for (auto _ : state)
		{
			(*drawText)(picture, values.data());
			// Makes the compiler treat the pixels written as read, so that the drawing can't be
			// dropped.
			benchmark::ClobberMemory();
		}
		state.SetItemsProcessed(state.iterations() * 64);
	}
	BENCHMARK(BM_ScriptedTextureDrawText)->Unit(benchmark::kMicrosecond);
}
