#pragma once

// A font made in memory for the text benchmarks, its texture and font
// objects carrying only the few properties drawing reads.
#include "core/gc.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"

#include <cstdlib>

namespace benchfont
{
	constexpr uint64_t DrawScaleAt = 0;
	constexpr uint64_t USizeAt = 4;
	constexpr uint64_t VSizeAt = 8;
	constexpr uint64_t PaletteAt = 16;
	constexpr uint64_t BlockSize = 24;

	template<typename T>
	T* NewBenchObject(const char* name)
	{
		T* object = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
		object->PropertyData.Data = std::calloc(1, BlockSize);
		object->PropertyData.Size = BlockSize;
		return object;
	}

	// A font of 128 characters on one 256 x 256 page: letters 10 units wide,
	// the space 5, all 12 high.
	inline UFont* MakeBenchFont()
	{
		PropOffsets_Texture.DrawScale = { DrawScaleAt, 1 };
		PropOffsets_Bitmap.USize = { USizeAt, 1 };
		PropOffsets_Bitmap.VSize = { VSizeAt, 1 };
		PropOffsets_Bitmap.Palette = { PaletteAt, 1 };

		UTexture* page = NewBenchObject<UTexture>("BenchFontPage");
		page->USize() = 256;
		page->VSize() = 256;
		page->DrawScale() = 1.0f;
		page->Mipmaps.Resize(1);
		page->Mipmaps[0].Width = 256;
		page->Mipmaps[0].Height = 256;
		page->Mipmaps[0].Data.Resize(256 * 256);

		UFont* font = NewBenchObject<UFont>("BenchFont");
		font->Pages.Resize(1);
		font->Pages[0].Texture = page;
		for (int32_t code = 0; code < 128; code++)
		{
			const int32_t width = code == ' ' ? 5 : 10;
			font->Pages[0].Characters.Add(FontCharacter{ (code % 16) * 16, (code / 16) * 16, width, 12 });
		}
		return font;
	}
}
