// Light maps and fog maps: the workspace that computes one map at a time,
// the shadow mask, the per-level caches and the surface and mover forms.

#include "render/lightmaps.h"

#include "core/coords.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/hp1actorproperties.h"
#include "level/model.h"
#include "level/pawn.h"
#include "render/levelrenderdata.h"
#include "render/renderdevice.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "render/storylighting.h"

#include "core/runninggame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
	// At or below this size of determinant a facet's axes count as spanning no volume and are not
	// inverted.
	constexpr float LightMapTinyLength = 1.0f / 8388608.0f; // 2^-23

	// The start of the entry's run in the model's light list, -1 for none.
	int64_t LightMapRunStart(UModel* model, const LightMapEntry& entry)
	{
		// An index past the end of the list also answers -1, so a caller needs one test before it
		// walks the run.
		if (entry.LightActors < 0 || uint64_t(entry.LightActors) >= model->Lights.Size())
			return -1;
		return entry.LightActors;
	}

	bool LightMapFinite(float v)
	{
		return std::isfinite(v);
	}

	// T(location) R(rotation) S(scale) T(-pivot).
	mat4 LightMapPose(const vec3& location, const Rotator& rotation, const vec3& scale, const vec3& pivot)
	{
		// Read from the right: a point is taken relative to the pivot, scaled, rotated and then
		// moved, so the pivot itself lands on location.
		mat4 m = mat4::Translate(location.x, location.y, location.z);
		m = mat4::Multiply(m, Coords::FromRotator(rotation).AxesMatrix());
		m = mat4::Multiply(m, mat4::Scale(scale.x, scale.y, scale.z));
		return mat4::Multiply(m, mat4::Translate(-pivot.x, -pivot.y, -pivot.z));
	}

	// The description of a cached record.
	TextureInfo LightMapRecordInfo(const LightMapRecord& record, const LightMapEntry& entry, bool changed)
	{
		TextureInfo info;
		// The record stays where it is while its cache lives, so its address
		// names it for the device's upload cache.
		info.CacheKey = &record;
		info.bRealtimeChanged = changed;
		info.Texture = nullptr;
		info.UScale = entry.ScaleU;
		info.VScale = entry.ScaleV;
		info.Pan = vec2(entry.Pan.x, entry.Pan.y);
		info.Format = TextureFormat(record.Format);
		info.USize = record.Mip.Width;
		info.VSize = record.Mip.Height;
		info.NumMips = 1;
		info.Mips = &record.Mip;
		info.Palette = nullptr;
		return info;
	}

	// A new record of the size: stamps -1, pixels zero.
	void LightMapResetRecord(LightMapRecord& record, int32_t width, int32_t height)
	{
		// Assigning a new record also drops SavedStatic, which makes a level surface compute its
		// static lights again. The record keeps its address.
		record = LightMapRecord();
		record.Format = int32_t(TextureFormat::RGBA32_F);
		record.Mip.Width = width;
		record.Mip.Height = height;
		// Four floats of 4 bytes per texel: 8 by 4 texels take 512 bytes.
		record.Mip.Data.Resize(uint64_t(width) * uint64_t(height) * 16);
		std::memset(record.Mip.Data.Data, 0, record.Mip.Data.Size());
	}

	void LightMapGrow(Array<vec3>& array, uint64_t count)
	{
		// The array never shrinks, so its size may exceed the current map's texel count; loops
		// must run to Width x Height, not to Size().
		if (array.Size() < count)
			array.Resize(count);
	}

	void LightMapGrow(Array<float>& array, uint64_t count)
	{
		if (array.Size() < count)
			array.Resize(count);
	}

	uint64_t LightMapTexelCount(int32_t width, int32_t height)
	{
		return uint64_t(width) * uint64_t(height);
	}

	LightMapKey LightMapKeyFor(int32_t id, UActor* zone, uint8_t kind, int32_t brushId)
	{
		// The zone enters by its ambient bytes, not by its identity: zones of equal ambient share
		// a map, and a changed ambient leads to another one. Without zone properties the bytes
		// stay 0.
		LightMapKey key;
		key.Id = id;
		UZoneInfo* info = UObject::TryCast<UZoneInfo>(zone);
		if (info && RenderSubsystem::HasProperties(info))
		{
			key.AmbientHue = info->AmbientHue();
			key.AmbientSaturation = info->AmbientSaturation();
			key.AmbientBrightness = info->AmbientBrightness();
		}
		key.Kind = kind;
		key.BrushId = brushId;
		return key;
	}

	// The facet of a surface of the model; false when its mapping lies
	// outside the model's arrays.
	bool LightMapSurfaceFacet(UModel* model, const BspSurface& surface, SurfaceFacet& facet)
	{
		const uint64_t points = model->Points.Size();
		const uint64_t vectors = model->Vectors.Size();
		// All four indices are tested before any is used, so facet is left untouched when this
		// returns false.
		if (surface.Base < 0 || uint64_t(surface.Base) >= points || surface.TextureU < 0 || uint64_t(surface.TextureU) >= vectors ||
			surface.TextureV < 0 || uint64_t(surface.TextureV) >= vectors || surface.Normal < 0 || uint64_t(surface.Normal) >= vectors)
			return false;
		facet.Origin = model->Points[uint64_t(surface.Base)];
		facet.XAxis = model->Vectors[uint64_t(surface.TextureU)];
		facet.YAxis = model->Vectors[uint64_t(surface.TextureV)];
		facet.ZAxis = model->Vectors[uint64_t(surface.Normal)];
		return true;
	}

	// The light-map index of a brush polygon: that of the brush surface built
	// from it, -1 when there is none.
	int32_t LightMapOfBrushPoly(UModel* brush, int32_t polyIndex)
	{
		// The first match wins when several surfaces were built from the same polygon.
		for (const BspSurface& surface : brush->Surfaces)
		{
			if (surface.BrushPoly == polyIndex)
				return surface.LightMap;
		}
		return -1;
	}
}

const LightMapEntry* UsableLightMapEntry(UModel* model, int32_t index)
{
	// The shadow mask and the workspace index LightMaps without a test of their own, so an entry
	// has to pass here before it reaches them.
	if (!model || index < 0 || uint64_t(index) >= model->LightMaps.Size())
		return nullptr;
	const LightMapEntry& entry = model->LightMaps[uint64_t(index)];
	if (entry.SizeU < 1 || entry.SizeU > MaxLightMapSize || entry.SizeV < 1 || entry.SizeV > MaxLightMapSize)
		return nullptr;
	// -1 is a valid value: a map without baked lights, which still takes ambient colour and
	// dynamic lights.
	if (entry.LightActors < -1 || (entry.LightActors >= 0 && uint64_t(entry.LightActors) >= model->Lights.Size()))
		return nullptr;
	// A NaN or an infinity here would spread into the texel positions and from there into the
	// intensities.
	if (!LightMapFinite(entry.Pan.x) || !LightMapFinite(entry.Pan.y) || !LightMapFinite(entry.ScaleU) || !LightMapFinite(entry.ScaleV))
		return nullptr;
	return &entry;
}

vec2 LightMapCoordinates(const LightMapEntry& entry, const vec3& origin, const vec3& xAxis, const vec3& yAxis, const vec3& point)
{
	const vec3 d = point - origin;
	// Undoes ComputeTexelPositions: with Pan.x 16 and ScaleU 32, a point at 64 along xAxis gives
	// 48 / 32 + 0.5 = 2, the column whose sample lies there.
	return vec2((dot(xAxis, d) - entry.Pan.x) / entry.ScaleU + 0.5f, (dot(yAxis, d) - entry.Pan.y) / entry.ScaleV + 0.5f);
}

LightEffectLight MakeLightEffectLight(UActor* light)
{
	LightEffectLight record;
	record.Location = light->Location();
	record.Radius = light->LightRadiusInUnits();
	record.LightEffect = light->LightEffect();
	record.LightCone = light->LightCone();
	record.LightPeriod = light->LightPeriod();
	record.LightPhase = light->LightPhase();
	const Rotator rotation = light->Rotation();
	// Reduced to one turn of 65536 units: -16384 becomes 49152.
	record.Pitch = rotation.Pitch & 0xFFFF;
	record.Yaw = rotation.Yaw & 0xFFFF;
	ULevelInfo* level = UObject::TryCast<ULevelInfo>(light->Level());
	record.TimeSeconds = RenderSubsystem::HasProperties(level) ? level->TimeSeconds() : 0.0f;
	return record;
}

TextureInfo EmptyLightMapInfo()
{
	// NumMips 0 is what marks the description as empty; the unit scales and the 1 by 1 size keep
	// divisions by them defined.
	TextureInfo info;
	info.CacheKey = nullptr;
	info.bRealtimeChanged = false;
	info.Texture = nullptr;
	info.UScale = 1.0f;
	info.VScale = 1.0f;
	info.Pan = vec2(0.0f, 0.0f);
	info.Format = TextureFormat::P8;
	info.USize = 1;
	info.VSize = 1;
	info.NumMips = 0;
	info.Mips = nullptr;
	info.Palette = nullptr;
	return info;
}

mat4 GetBrushMatrix(UActor* actor)
{
	UBrush* brush = UObject::TryCast<UBrush>(actor);
	const vec3 scale = brush ? brush->MainScale<vec3>() : vec3(1.0f);
	return LightMapPose(actor->Location(), actor->Rotation(), scale, actor->PrePivot());
}

mat4 MoverLightMapPose(UMover* mover)
{
	// A dynamically lit mover is lit where it stands now. Any other is posed at its raytrace key,
	// whatever its current position, so moving it does not shift its texel samples.
	if (mover->bDynamicLightMover())
		return GetBrushMatrix(mover);
	const uint8_t key = mover->BrushRaytraceKey();
	// The key tables are read at 0 to 7 only; a larger key, such as 12, takes entry 7.
	const uint8_t k = key < 8 ? key : 7;
	const vec3 location = mover->BasePos() + mover->KeyPos()[k];
	const Rotator base = mover->BaseRot();
	const Rotator offset = mover->KeyRot()[k];
	Rotator rotation;
	// Added as unsigned so that an overflow wraps; signed overflow would be undefined.
	rotation.Pitch = int32_t(uint32_t(base.Pitch) + uint32_t(offset.Pitch));
	rotation.Yaw = int32_t(uint32_t(base.Yaw) + uint32_t(offset.Yaw));
	rotation.Roll = int32_t(uint32_t(base.Roll) + uint32_t(offset.Roll));
	return LightMapPose(location, rotation, mover->MainScale<vec3>(), mover->PrePivot());
}

// The shadow mask.

void ShadowMask::SetFull(UModel* model, int32_t entry)
{
	const LightMapEntry& e = model->LightMaps[uint64_t(entry)];
	Width = e.SizeU;
	Height = e.SizeV;
	const uint64_t count = LightMapTexelCount(Width, Height);
	LightMapGrow(Values, count);
	// Values alone is set; RawBits keeps the bits of an earlier light, since nothing is unpacked
	// or filtered here.
	std::fill(Values.Data, Values.Data + count, 1.0f);
}

void ShadowMask::LoadLightBits(UModel* model, int32_t entry, int32_t k)
{
	const LightMapEntry& e = model->LightMaps[uint64_t(entry)];
	Width = e.SizeU;
	Height = e.SizeV;
	const uint64_t count = LightMapTexelCount(Width, Height);
	LightMapGrow(Values, count);
	LightMapGrow(RawBits, count);

	// Each row starts on a whole byte: 10 texels take 2 bytes, so 4 rows make a plane of 8 bytes
	// and light k = 2 starts 16 bytes after DataOffset.
	const int64_t rowBytes = (int64_t(Width) + 7) / 8;
	const int64_t planeBytes = rowBytes * int64_t(Height);
	const int64_t start = int64_t(e.DataOffset) + int64_t(k) * planeBytes;
	// The sums are 64-bit so that the test itself cannot overflow. A plane that lies only partly
	// outside counts as dark as a whole.
	if (start < 0 || start + planeBytes > int64_t(model->LightBits.Size()))
	{
		// Not in the model's bits: the light reaches no texel.
		std::fill(RawBits.Data, RawBits.Data + count, 0.0f);
		std::fill(Values.Data, Values.Data + count, 0.0f);
		return;
	}

	const uint8_t* plane = model->LightBits.Data + start;
	for (int32_t r = 0; r < Height; r++)
	{
		const uint8_t* row = plane + int64_t(r) * rowBytes;
		float* out = RawBits.Data + uint64_t(r) * uint64_t(Width);
		// The lowest bit of a byte is its leftmost texel: column 10 is bit 2 of byte 1.
		for (int32_t c = 0; c < Width; c++)
			out[c] = (row[c >> 3] >> (c & 7)) & 1 ? 1.0f : 0.0f;
	}

	const float* bits = RawBits.Data;
	const int32_t w = Width;
	const int32_t h = Height;
	for (int32_t r = 0; r < h; r++)
	{
		// Clamping the row and column indices repeats the border, so the weights add up to 2 there
		// too. A lone lit texel in the top left corner of a larger map also serves as two of its
		// edge neighbours and one corner: 0.5 + 2 x 0.25 + 0.125 = 1.125.
		const uint64_t above = uint64_t(std::max(r - 1, 0)) * uint64_t(w);
		const uint64_t here = uint64_t(r) * uint64_t(w);
		const uint64_t below = uint64_t(std::min(r + 1, h - 1)) * uint64_t(w);
		for (int32_t c = 0; c < w; c++)
		{
			const uint64_t left = uint64_t(std::max(c - 1, 0));
			const uint64_t centre = uint64_t(c);
			const uint64_t right = uint64_t(std::min(c + 1, w - 1));
			const float corners = bits[above + left] + bits[above + right] + bits[below + left] + bits[below + right];
			const float edges = bits[above + centre] + bits[below + centre] + bits[here + left] + bits[here + right];
			// Read from RawBits and written to Values: filtering in place would feed finished
			// texels into their neighbours.
			Values[here + centre] = bits[here + centre] * 0.5f + edges * 0.25f + corners * 0.125f;
		}
	}
}

// The workspace.

void LightMapWorkspace::Setup(UModel* model, const SurfaceFacet& facet, int32_t entry)
{
	const LightMapEntry& e = model->LightMaps[uint64_t(entry)];
	Width = e.SizeU;
	Height = e.SizeV;
	// The intensity functions take a unit normal. ComputeTexelPositions uses the facet's own ZAxis
	// instead, because its length cancels out there.
	SurfaceNormal = SafeDirection(facet.ZAxis);
	SurfaceOrigin = facet.Origin;
	const uint64_t count = LightMapTexelCount(Width, Height);
	LightMapGrow(TexelPositions, count);
	LightMapGrow(Colors, count);
	LightMapGrow(Intensities, count);
	ComputeTexelPositions(facet, e);
}

void LightMapWorkspace::ComputeTexelPositions(const SurfaceFacet& facet, const LightMapEntry& entry)
{
	const vec3 n = facet.ZAxis;
	const vec3 u = facet.XAxis;
	const vec3 v = facet.YAxis;
	// The signed volume spanned by the three axes; it is zero when they lie in one plane or one
	// has no length.
	const float d = dot(u, cross(v, n));
	vec3 inverseU = u;
	vec3 inverseV = v;
	if (std::fabs(d) > LightMapTinyLength)
	{
		// With these inverse axes dot(u, inverseU) is 1 while dot(v, inverseU) and dot(n,
		// inverseU) are 0, so a step along one texture coordinate leaves the other unchanged and
		// stays in the plane. A u of length 2 at right angles to the others gives an inverseU of
		// length 1/2.
		inverseU = cross(v, n) / d;
		inverseV = cross(n, u) / d;
	}
	vec3* out = TexelPositions.Data;
	for (int32_t i = 0; i < Height; i++)
	{
		const vec3 rowStart = facet.Origin + inverseV * (entry.Pan.y + entry.ScaleV * float(i));
		// With Pan.x 16 and ScaleU 32 the columns lie at 0, 32, 64 and so on; the rows have no
		// such half-texel shift.
		for (int32_t j = 0; j < Width; j++)
			*out++ = rowStart + inverseU * (entry.Pan.x + entry.ScaleU * (float(j) - 0.5f));
	}
}

void LightMapWorkspace::FillAmbient(UActor* zone)
{
	vec3 color(0.0f);
	UZoneInfo* info = UObject::TryCast<UZoneInfo>(zone);
	if (info && RenderSubsystem::HasProperties(info))
	{
		if (RunningGame().IsHarryPotter())
			color = StoryAmbientColor(info);
		else
			color = HsbToColor(info->AmbientHue(), info->AmbientSaturation(), info->AmbientBrightness());
	}
	const uint64_t count = LightMapTexelCount(Width, Height);
	// Overwrites what the previous map left in the shared workspace, so this has to run before any
	// light is added.
	std::fill(Colors.Data, Colors.Data + count, color);
}

void LightMapWorkspace::AddStaticLights(UModel* model, int32_t entry)
{
	const int64_t start = LightMapRunStart(model, model->LightMaps[uint64_t(entry)]);
	if (start < 0)
		return;
	const uint64_t end = model->Lights.Size();
	int32_t k = 0;
	// A null ends the run. k counts skipped lights as well, because each light of the run owns a
	// plane of bits: with the first light switched off, the second still reads plane 1.
	for (uint64_t i = uint64_t(start); i < end && model->Lights[i]; i++, k++)
	{
		UActor* light = model->Lights[i];
		if (!RenderSubsystem::HasProperties(light) || light->LightType() == 0 || light->LightBrightness() == 0)
			continue;
		Shadow.LoadLightBits(model, entry, k);
		AddLight(light);
	}
}

void LightMapWorkspace::AddDynamicLights(UModel* model, int32_t entry, const Array<UActor*>& lights)
{
	// One mask serves the whole list, since these lights have no planes of bits.
	Shadow.SetFull(model, entry);
	for (UActor* light : lights)
	{
		if (!RenderSubsystem::HasProperties(light) || light->LightType() == 0 || light->LightBrightness() == 0)
			continue;
		AddLight(light);
	}
}

void LightMapWorkspace::AddLight(UActor* light)
{
	// In the story games the call itself fills Intensities when it knows the effect; when it
	// answers false it has written nothing and the common evaluation takes over.
	if (!RunningGame().IsHarryPotter() || !StoryLightMapIntensity(light, *this))
	{
		const LightEffectLight record = MakeLightEffectLight(light);
		ApplyLightEffect(record, Width, Height, TexelPositions.Data, SurfaceNormal, Shadow.Values.Data, Intensities.Data);
	}
	AccumulateLight(light);
}

void LightMapWorkspace::AccumulateLight(UActor* light)
{
	if (RunningGame().IsHarryPotter())
	{
		StoryAccumulateLight(light, *this);
		return;
	}
	const vec3 c = GetLightColor(light);
	const uint64_t count = LightMapTexelCount(Width, Height);
	for (uint64_t i = 0; i < count; i++)
	{
		const float w = Intensities[i];
		vec3& color = Colors[i];
		// Held after each light and not once at the end: 0.8 plus 0.5 x 0.6 stops at 1.
		color.x = std::min(1.0f, color.x + w * c.x);
		color.y = std::min(1.0f, color.y + w * c.y);
		color.z = std::min(1.0f, color.z + w * c.z);
	}
}

void LightMapWorkspace::SaveStatic(LightMapRecord& record)
{
	const uint64_t count = LightMapTexelCount(Width, Height);
	// Taken before the dynamic lights are added, so that a later change among those can start from
	// here without unpacking the shadow bits again.
	record.SavedStatic.Resize(count);
	std::copy(Colors.Data, Colors.Data + count, record.SavedStatic.Data);
}

void LightMapWorkspace::RestoreStatic(const LightMapRecord& record)
{
	// The smaller count keeps the copy inside both arrays; GetLightMap comes here only when the
	// two agree.
	const uint64_t count = std::min(record.SavedStatic.Size(), LightMapTexelCount(Width, Height));
	std::copy(record.SavedStatic.Data, record.SavedStatic.Data + count, Colors.Data);
}

// The caches.

TextureInfo LevelRenderData::GetSurfaceLightMap(const BspSurface& surface, UActor* zone, UModel* model)
{
	// A surface whose mapping lies outside the model's arrays has no light map.
	SurfaceFacet facet;
	if (!model || !LightMapSurfaceFacet(model, surface, facet))
		return EmptyLightMapInfo();
	return GetLightMap(model, surface.LightMap, facet, zone, surface.LightMapCenter, surface.LightMapRadius, nullptr,
		(surface.PolyFlags & PolyFlags::SpecialLit) != 0, nullptr);
}

TextureInfo LevelRenderData::GetLightMap(UModel* model, int32_t index, const SurfaceFacet& facet, UActor* zone, const vec3& center, float radius,
	UMover* mover, bool specialLit, const Array<UActor*>* extraLights)
{
	const LightMapEntry* entry = UsableLightMapEntry(model, index);
	if (!entry)
		return EmptyLightMapInfo();

	int32_t brushId = 0;
	if (mover)
	{
		// The counter starts at 1, which leaves 0 to mean no mover in the key. An id once given
		// stays with the mover.
		if (mover->BrushId == 0)
			mover->BrushId = BrushIdCounter++;
		brushId = mover->BrushId;
	}
	const LightMapKey key = LightMapKeyFor(entry->Serial, zone, 1, brushId);
	// A number new to each call lets GatherMark tell which lights this call has already met,
	// without clearing the marks between calls.
	const int32_t stamp = LightVisitCounter++;
	MapLights.Clear();

	// -100 stands for no lights. It differs from the -1 of a new record, so a map without lights
	// still goes through the static pass once.
	int32_t staticChange = -100;
	int32_t dynamicChange = -100;
	if (!mover)
	{
		const int64_t start = LightMapRunStart(model, *entry);
		if (start >= 0)
		{
			for (uint64_t i = uint64_t(start); i < model->Lights.Size() && model->Lights[i]; i++)
			{
				UActor* light = model->Lights[i];
				// Refreshes the mark before it is read; LastChangeFrame could otherwise date from
				// an earlier pass.
				CheckLightChange(light);
				staticChange = std::max(staticChange, light->LightCache.LastChangeFrame);
				// Marked so that the query below does not add a baked light a second time, without
				// its shadows.
				light->LightCache.GatherMark = stamp;
			}
		}
		Lights.Query(center, radius);
		for (UActor* light : Lights.Found)
		{
			if (light->LightCache.GatherMark == stamp)
				continue;
			light->LightCache.GatherMark = stamp;
			// Only lights that are neither static nor bNoDelete count as dynamic, and their
			// special-lit flag must equal the surface's.
			if (light->bStatic() || light->bNoDelete() || bool(light->bSpecialLit()) != specialLit)
				continue;
			CheckLightChange(light);
			dynamicChange = std::max(dynamicChange, light->LightCache.LastChangeFrame);
			MapLights.Add(light);
		}
	}
	else if (extraLights)
	{
		// The number of the current pass makes the stamp differ from pass to pass: the map is
		// rebuilt in each pass that asks for it and reused within that pass.
		dynamicChange = LightFrame;
		for (UActor* light : *extraLights)
		{
			CheckLightChange(light);
			MapLights.Add(light);
		}
		Lights.Query(center, radius);
		for (UActor* light : Lights.Found)
		{
			if (light->bStatic() || light->bNoDelete() || bool(light->bSpecialLit()) != specialLit)
				continue;
			// This branch sets no gather marks, so a light already in the extra list is found by
			// searching it.
			if (std::find(extraLights->begin(), extraLights->end(), light) != extraLights->end())
				continue;
			CheckLightChange(light);
			MapLights.Add(light);
		}
	}
	else
	{
		// Rebuilt once per pass as well, but here from the lights gathered on the mover and not
		// from a query around the polygon.
		dynamicChange = LightFrame;
		for (UActor* light : mover->Lights)
		{
			CheckLightChange(light);
			dynamicChange = std::max(dynamicChange, light->LightCache.LastChangeFrame);
			MapLights.Add(light);
		}
	}

	auto [it, inserted] = LightMapCache.try_emplace(key);
	LightMapRecord& record = it->second;
	// The stamps are compared for equality, not for order: when the last dynamic light leaves, the
	// stamp falls from, say, 40 to -100, and the map must be rebuilt to lose that light.
	if (!inserted && record.StaticStamp == staticChange && record.DynamicStamp == dynamicChange)
		return LightMapRecordInfo(record, *entry, false);

	if (RenderSubsystem* renderer = RenderHost::Get().Renderer())
		renderer->LightMapsUpdated++;
	const int32_t index32 = index;
	Workspace.Setup(model, facet, index32);
	const uint64_t count = LightMapTexelCount(Workspace.Width, Workspace.Height);
	if (inserted || record.Mip.Width != Workspace.Width || record.Mip.Height != Workspace.Height)
		LightMapResetRecord(record, Workspace.Width, Workspace.Height);

	// A dynamically lit mover starts from the ambient colour alone; the entry's baked lights and
	// shadow bits are not used, and nothing is saved for later.
	if (mover)
	{
		Workspace.FillAmbient(zone);
	}
	else if (record.StaticStamp != staticChange || record.SavedStatic.Size() != count)
	{
		// A record whose saved colours do not fit is built afresh as well.
		Workspace.FillAmbient(zone);
		Workspace.AddStaticLights(model, index32);
		Workspace.SaveStatic(record);
	}
	else
	{
		Workspace.RestoreStatic(record);
	}
	// Comes after SaveStatic or RestoreStatic, so that the saved colours hold no dynamic light.
	Workspace.AddDynamicLights(model, index32, MapLights);

	uint8_t* pixels = record.Mip.Data.Data;
	for (uint64_t i = 0; i < count; i++)
	{
		const vec3& color = Workspace.Colors[i];
		const float texel[4] = { std::min(1.0f, color.x), std::min(1.0f, color.y), std::min(1.0f, color.z), 1.0f };
		std::memcpy(pixels + i * 16, texel, sizeof(texel));
	}
	// Stored once the pixels match them; the next request for this key is judged by these two
	// values.
	record.StaticStamp = staticChange;
	record.DynamicStamp = dynamicChange;
	return LightMapRecordInfo(record, *entry, true);
}

// Appends to list the lights of the leaf the mover stands in that lie in front of the given plane
// and share the mover's special-lit setting. The list is not cleared here. A missing level, model,
// leaf or run adds nothing.
void GatherPermeatingLights(UMover* mover, const vec3& point, const vec3& normal, Array<UActor*>& list)
{
	ULevel* level = UObject::TryCast<ULevel>(mover->XLevel());
	UModel* model = level ? level->Model : nullptr;
	if (!model)
		return;
	const int32_t leaf = mover->Region<PointRegion>().iLeaf;
	if (leaf < 0 || uint64_t(leaf) >= model->LeafList.Size())
		return;
	const int32_t first = model->LeafList[uint64_t(leaf)].LeafLights;
	if (first < 0)
		return;
	const bool specialLit = mover->bSpecialLit();
	for (uint64_t i = uint64_t(first); i < model->Lights.Size() && model->Lights[i]; i++)
	{
		UActor* light = model->Lights[i];
		// The sign tells the side of the plane; a light lying exactly in it gives 0 and is left
		// out.
		if (RenderSubsystem::HasProperties(light) && dot(light->Location() - point, normal) > 0.0f && bool(light->bSpecialLit()) == specialLit)
			list.Add(light);
	}
}

namespace
{
	// The light-map index of a mover's brush polygon (the light map of the
	// brush surface built from it); -1 when the polygon or its light map is
	// missing.
	int32_t MoverPolygonLightMap(UMover* mover, int32_t polyIndex, UModel* brush)
	{
		// Tests polyIndex on behalf of the callers, which index the polygon list with it as soon
		// as the answer is not negative.
		if (!mover || !brush || !brush->Polys || polyIndex < 0 || uint64_t(polyIndex) >= brush->Polys->Polys.Size())
			return -1;
		return LightMapOfBrushPoly(brush, polyIndex);
	}

	// The facet of a brush polygon placed by the matrix.
	SurfaceFacet PlaceMoverFacet(const Poly& poly, const mat4& m)
	{
		SurfaceFacet facet;
		// The base is a position and takes the matrix's translation; the axes are directions and
		// do not.
		facet.Origin = mat4::TransformPoint(m, poly.Base);
		facet.XAxis = mat4::TransformVector(m, poly.TextureU);
		facet.YAxis = mat4::TransformVector(m, poly.TextureV);
		facet.ZAxis = mat4::TransformVector(m, poly.Normal);
		return facet;
	}
}

TextureInfo LevelRenderData::GetMoverLightMap(UMover* mover, int32_t polyIndex, UActor* zone, UModel* brush)
{
	const int32_t index = MoverPolygonLightMap(mover, polyIndex, brush);
	if (index < 0)
		return EmptyLightMapInfo();
	const Poly& poly = brush->Polys->Polys[uint64_t(polyIndex)];
	const mat4 m = MoverLightMapPose(mover);
	const SurfaceFacet facet = PlaceMoverFacet(poly, m);

	if (!mover->LightMapSphereValid)
	{
		vec3 center(0.0f);
		float radius = 0.0f;
		if (!poly.Vertices.IsEmpty())
		{
			vec3 low = poly.Vertices[0];
			vec3 high = poly.Vertices[0];
			for (const vec3& v : poly.Vertices)
			{
				low = vec3(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
				high = vec3(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
			}
			center = (low + high) * 0.5f;
			// Half the diagonal of the box reaches each of its corners: a flat polygon of 60 by 80
			// along the axes gets a radius of 50.
			radius = (high - low).Length() * 0.5f;
		}
		mover->LightMapSphereCenter = center;
		mover->LightMapSphereRadius = radius;
		mover->LightMapSphereValid = true;
	}
	const vec3 center = mat4::TransformPoint(m, mover->LightMapSphereCenter);
	const float r = mover->LightMapSphereRadius;
	// Measured after the matrix, so that the brush's scale counts. The offset (r, r, r) is longer
	// than r, which leaves a margin: 50 without scaling becomes 86.6.
	const float radius = (mat4::TransformPoint(m, mover->LightMapSphereCenter + vec3(r, r, r)) - center).Length();

	const bool dynamic = mover->bDynamicLightMover();
	const Array<UActor*>* extra = nullptr;
	if (dynamic && RunningGame().IsHarryPotter())
	{
		// Cleared here because the gathering only appends.
		MoverExtraLights.Clear();
		GatherPermeatingLights(mover, facet.Origin, SafeDirection(facet.ZAxis), MoverExtraLights);
		extra = &MoverExtraLights;
	}
	// Passing null for a mover that is not dynamically lit sends it down the route of level
	// surfaces, with baked lights, shadow bits and saved static colours.
	return GetLightMap(brush, index, facet, zone, center, radius, dynamic ? mover : nullptr, mover->bSpecialLit(), extra);
}

// Fog maps.


TextureInfo LevelRenderData::GetSurfaceFogMap(const BspSurface& surface, UActor* fogZone, UModel* model)
{
	SurfaceFacet facet;
	if (!model || !LightMapSurfaceFacet(model, surface, facet))
		return EmptyLightMapInfo();
	return GetFogMap(model, surface.LightMap, facet, fogZone);
}

TextureInfo LevelRenderData::GetMoverFogMap(UMover* mover, int32_t polyIndex, UActor* fogZone, UModel* brush)
{
	const int32_t index = MoverPolygonLightMap(mover, polyIndex, brush);
	if (index < 0)
		return EmptyLightMapInfo();
	// Fog depends on where the polygon is now as seen by the viewer, so the current pose serves
	// every mover here, unlike in MoverLightMapPose.
	const SurfaceFacet facet = PlaceMoverFacet(brush->Polys->Polys[uint64_t(polyIndex)], GetBrushMatrix(mover));
	return GetFogMap(brush, index, facet, fogZone);
}

TextureInfo LevelRenderData::GetFogMap(UModel* model, int32_t index, const SurfaceFacet& facet, UActor* fogZone)
{
	UZoneInfo* zone = UObject::TryCast<UZoneInfo>(fogZone);
	// Decided before the cache is touched, so that surfaces outside fog zones leave no entries in
	// it.
	if (!zone || !RenderSubsystem::HasProperties(zone) || !zone->bFogZone())
		return EmptyLightMapInfo();
	const LightMapEntry* entry = UsableLightMapEntry(model, index);
	if (!entry)
		return EmptyLightMapInfo();

	// Kind 2 keeps this apart from the light map of the same entry; the indexing creates an empty
	// record on the first request.
	FogMapEntry& fog = FogMapCache[LightMapKeyFor(entry->Serial, zone, 2, 0)];
	bool fresh = false;
	if (!fog.HasRecord || fog.Record.Mip.Width != entry->SizeU || fog.Record.Mip.Height != entry->SizeV)
	{
		// A new record (or one of another size) is computed now, whatever
		// the frame: the device has never seen its pixels.
		LightMapResetRecord(fog.Record, entry->SizeU, entry->SizeV);
		fog.HasRecord = true;
		fresh = true;
	}
	if (!fresh && fog.Stamp == LightFrame)
		return LightMapRecordInfo(fog.Record, *entry, false);

	fog.Stamp = LightFrame;
	const uint64_t count = LightMapTexelCount(entry->SizeU, entry->SizeV);
	uint8_t* pixels = fog.Record.Mip.Data.Data;
	if (FogWorkspace.Setup(model, facet, index))
	{
		const vec3 viewer = RenderHost::Get().ViewLocation();
		for (UActor* light : VolumeLights)
			FogWorkspace.AddVolumeLight(light, viewer);
		// Both sides take their size from the same entry, and a vec4 of four floats is exactly the
		// 16 bytes of a texel.
		std::memcpy(pixels, FogWorkspace.Colors.Data, count * 16);
	}
	else
	{
		// Zero colour and zero opacity, which also wipes what an earlier pass may have left.
		std::memset(pixels, 0, count * 16);
	}
	return LightMapRecordInfo(fog.Record, *entry, true);
}

// The story titles.

vec3 StoryAmbientColor(UZoneInfo* zone)
{
	const vec3 c = HsbToLightColor(zone->AmbientHue(), zone->AmbientSaturation(), zone->AmbientBrightness());
	auto channel = [](float v) {
		// Cut to steps of 1/64 and scaled back by 2 / 255: 0.5 gives level 32 and 64 / 255, about
		// 0.25, while 1 gives 128 / 255, about 0.5.
		const float level = std::floor(v * 64.0f);
		return std::clamp(level, 0.0f, 255.0f) * 2.0f / 255.0f;
	};
	return vec3(channel(c.x), channel(c.y), channel(c.z));
}

bool StoryLightMapIntensity(UActor* light, LightMapWorkspace& work)
{
	const uint8_t effect = light->LightEffect();
	// Only effects 0 to 3 and 13 are handled; the others leave before anything is written, as
	// AddLight relies on.
	if (effect > 3 && effect != 13)
		return false;

	const HP1ActorProperties& story = HP1ActorProperties::Get(light);
	const float reach = light->LightRadiusInUnits();
	const float inner = float(PropertyRef<uint8_t>(light, story.LightRadiusInner));
	// The inner radius counts in 256ths of the reach: 0 gives a factor of 1 and 128 a factor of 2.
	// As the product is capped at 1 below, a larger factor widens the fully lit core.
	float f = reach / (reach - inner * reach / 256.0f);
	int mode = 2;
	float scale = 4093.0f;
	if (effect != 13)
	{
		mode = PropertyRef<uint8_t>(light, story.LightSource);
		scale = 4094.000244f;
		if (mode == 1)
		{
			// Mode 1 shines along one direction, a pawn's view or else the actor's rotation. A
			// surface turned away from it is held at 0.
			UPawn* pawn = UObject::TryCast<UPawn>(light);
			const Rotator rotation = pawn ? pawn->ViewRotation() : light->Rotation();
			const vec3 direction = mat4::Transform(Coords::FromRotator(rotation).AxesMatrix(), vec4(1.0f, 0.0f, 0.0f, 0.0f)).xyz();
			f *= std::max(0.0f, -dot(direction, work.SurfaceNormal));
		}
		else if (mode != 2)
		{
			// The light's distance from the facet's plane as a fraction of its reach. In mode 0
			// the later division by a, roughly the texel's distance over the reach, turns this
			// into the cosine of the angle of incidence.
			f *= std::fabs(dot(light->Location() - work.SurfaceOrigin, work.SurfaceNormal)) / reach;
		}
	}
	scale /= reach * reach;

	const vec3 location = light->Location();
	const uint64_t count = LightMapTexelCount(work.Width, work.Height);
	const vec3* positions = work.TexelPositions.Data;
	const float* shadow = work.Shadow.Values.Data;
	float* out = work.Intensities.Data;
	for (uint64_t i = 0; i < count; i++)
	{
		const vec3 d = positions[i] - location;
		// The squared distance in whole steps, about 4094 at the full reach; half the reach gives
		// 1023.
		const float t = std::trunc(dot(d, d) * scale);
		const float m = shadow[i];
		// Written as negations so that a NaN in either value also ends up dark.
		if (!(t < 4096.0f) || !(m > 0.0f))
		{
			out[i] = 0.0f;
			continue;
		}
		// The added 1 keeps a above 0, at least 1/64, so that g / a stays defined at the light's
		// own position.
		const float a = std::sqrt((t + 1.0f) / 4096.0f);
		// Falls smoothly from nearly 1 at the light to 0 at a = 1: step 1023 gives a = 0.5 and g =
		// 0.25 - 0.75 + 1 = 0.5.
		const float g = 2.0f * a * a * a - 3.0f * a * a + 1.0f;
		// The shadow value multiplies after the cap, so a texel whose filtered mask is 2 can reach
		// an intensity of 2.
		out[i] = (mode == 0 ? std::min(1.0f, g / a * f) : std::min(1.0f, g * f)) * m;
	}
	return true;
}

void StoryAccumulateLight(UActor* light, LightMapWorkspace& work)
{
	float b = float(light->LightBrightness()) / 255.0f;
	vec3 c = EvaluateLightEffect(light, b);
	ULevelInfo* level = UObject::TryCast<ULevelInfo>(light->Level());
	// Without a level info the level's brightness counts as 1.
	c = c * (b * (level ? level->Brightness() : 1.0f));
	const bool dark = PropertyBool(light, HP1ActorProperties::Get(light).bDarkLight);
	const float cap = 254.0f / 255.0f;
	const uint64_t count = LightMapTexelCount(work.Width, work.Height);
	for (uint64_t i = 0; i < count; i++)
	{
		const float w = work.Intensities[i];
		if (!(w > 0.0f))
			continue;
		vec3& color = work.Colors[i];
		for (int k = 0; k < 3; k++)
		{
			const float add = std::min(cap, c[k] * w);
			// Each contribution and the running sum are held at 254 / 255. A dark light subtracts
			// instead and stops at 0: 0.3 less 0.5 leaves 0.
			color[k] = dark ? std::max(0.0f, color[k] - add) : std::min(cap, color[k] + add);
		}
	}
}
