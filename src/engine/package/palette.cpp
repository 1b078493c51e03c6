// Palettes: the colours stored after the tagged property list, and the search
// for the colour nearest to a given one.

#include "package/textures.h"

#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/storedcount.h"

#include <limits>

namespace
{
	// Packages before this version store no alpha worth keeping.
	constexpr int32_t StoredAlphaVersion = 66;
	constexpr uint32_t OpaqueAlpha = 0xFF000000u;
	constexpr uint64_t ColorBytes = 4;
}

void UPalette::Load(ObjectStream* stream)
{
	UObject::Load(stream);
	int32_t count = ReadStoredCount(stream, ColorBytes, "Palette colour");
	Colors.Resize(uint64_t(count));
	stream->ReadBytes(Colors.Data, uint64_t(count) * ColorBytes);
	if (stream->GetVersion() < StoredAlphaVersion)
	{
		for (uint32_t& color : Colors)
			color |= OpaqueAlpha;
	}
}

void UPalette::Save(ObjectStreamWriter* stream)
{
	UObject::Save(stream);
	if (Colors.Count > uint64_t(std::numeric_limits<int32_t>::max()) / ColorBytes)
		ThrowError("Palette " + Name.ToString() + " has too many colours to save");
	stream->WriteIndex(int32_t(Colors.Count));
	stream->WriteBytes(Colors.Data, Colors.Count * ColorBytes);
}

uint8_t UPalette::BestMatch(uint8_t r, uint8_t g, uint8_t b) const
{
	// Beyond the largest distance two colours can have.
	int32_t best = 3 * 257 * 257;
	uint64_t result = 0;
	for (uint64_t i = 0; i < Colors.Count; i++)
	{
		uint32_t color = Colors[i];
		int32_t dr = int32_t(r) - int32_t(color & 0xFF);
		int32_t dg = int32_t(g) - int32_t((color >> 8) & 0xFF);
		int32_t db = int32_t(b) - int32_t((color >> 16) & 0xFF);
		int32_t distance = dr * dr + dg * dg + db * db;
		if (distance < best)
		{
			if (distance == 0)
				return uint8_t(i);
			best = distance;
			result = i;
		}
	}
	return uint8_t(result);
}
