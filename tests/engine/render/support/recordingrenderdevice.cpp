/*
 * Turns calls on the render device into entries of Log that outlive the arguments they were made
 * with. An override starts its entry through Add, which also attaches the frame, then fills in
 * copies of what it was given; textures go through Texture. Frames and textures are compared by
 * content with recently recorded ones, so repeated arguments share one copy. Clear hands the
 * colour and number storage of old entries back to Add. Describe then turns the log into text that
 * a test can compare.
 */
#include "recordingrenderdevice.h"

#include "render/textureuploader.h"
#include "widgets/core/widget.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace qetest
{
	namespace
	{
		// Prints up to six significant digits without trailing zeros, so 1.0f gives "1" and 0.25f
		// gives "0.25". Values that differ only beyond that look the same in a description.
		std::string Number(float value)
		{
			char text[32];
			std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
			return text;
		}

		std::string Vector(const vec4& v)
		{
			return "(" + Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + " " + Number(v.w) + ")";
		}

		std::string Vector(const vec3& v) { return "(" + Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + ")"; }

		std::string Hex(uint32_t value)
		{
			// The longest result is "0x" with eight digits and the terminator, 11 bytes.
			char text[16];
			std::snprintf(text, sizeof(text), "0x%X", value);
			return text;
		}
	}

	namespace
	{
		RecordedTexture CopyTexture(const TextureInfo& info)
		{
			RecordedTexture copy;
			copy.Info = info;
			if (info.Mips)
			{
				// A zero or negative NumMips leaves MipSizes empty while Info.NumMips keeps the
				// number as given.
				for (int32_t i = 0; i < info.NumMips; i++)
					copy.MipSizes.emplace_back(info.Mips[i].Width, info.Mips[i].Height);
			}
			// A palette that is not null must have 256 readable entries, as no count comes with
			// it.
			if (info.Palette)
				copy.Palette.assign(info.Palette, info.Palette + 256);
			// The copy points at nothing the caller owns.
			copy.Info.Mips = nullptr;
			copy.Info.Palette = nullptr;
			return copy;
		}

		// Compares bits, not values: a NaN matches the same NaN, while 0.0f and -0.0f differ. A
		// false mismatch only costs an extra copy, never a wrong share.
		template<typename T>
		bool SameBytes(const T& a, const T& b)
		{
			return std::memcmp(&a, &b, sizeof(T)) == 0;
		}

		// Whether the copy is what a copy of the description would be now.
		bool Copies(const RecordedTexture& copy, const TextureInfo& info)
		{
			const TextureInfo& held = copy.Info;
			if (held.CacheKey != info.CacheKey || held.bRealtimeChanged != info.bRealtimeChanged || held.Texture != info.Texture ||
				!SameBytes(held.UScale, info.UScale) || !SameBytes(held.VScale, info.VScale) || !SameBytes(held.Pan, info.Pan) || held.Format != info.Format ||
				held.USize != info.USize || held.VSize != info.VSize || held.NumMips != info.NumMips)
				return false;
			// Follows the same rule as CopyTexture, where null mips or a count below one record no
			// sizes. If the two disagreed, such a texture would never match its own copy.
			const size_t mips = info.Mips && info.NumMips > 0 ? size_t(info.NumMips) : 0;
			if (copy.MipSizes.size() != mips)
				return false;
			for (size_t i = 0; i < mips; i++)
			{
				if (copy.MipSizes[i].first != info.Mips[i].Width || copy.MipSizes[i].second != info.Mips[i].Height)
					return false;
			}
			if (!info.Palette)
				return copy.Palette.empty();
			// The colours themselves are compared, so a palette edited in place behind an
			// unchanged pointer gets a new copy.
			return copy.Palette.size() == 256 && std::memcmp(copy.Palette.data(), info.Palette, 256 * sizeof(uint32_t)) == 0;
		}

		// A difference in a field that is not compared here goes unnoticed, and the call is then
		// logged with the earlier frame's value.
		bool SameFrame(const SceneFrame& a, const SceneFrame& b)
		{
			return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height && SameBytes(a.FX, b.FX) && SameBytes(a.FY, b.FY) &&
				SameBytes(a.FX2, b.FX2) && SameBytes(a.FY2, b.FY2) && a.Owner == b.Owner && SameBytes(a.FovAngle, b.FovAngle) &&
				SameBytes(a.ObjectToView, b.ObjectToView) && SameBytes(a.WorldToView, b.WorldToView) && SameBytes(a.Projection, b.Projection) &&
				SameBytes(a.NearClip, b.NearClip);
		}
	}

	RecordedShared<RecordedTexture> RecordTexture(const TextureInfo* info)
	{
		if (!info)
			return std::nullopt;
		// Makes a fresh copy at each call; the sharing of equal textures happens in
		// RecordingRenderDevice::Texture.
		return RecordedShared<RecordedTexture>(CopyTexture(*info));
	}

	// Parts that hold nothing are left out, so a plain Flush(true) reads "Flush true" and a
	// rectangle reads as its name, colour, numbers in brackets and nonzero flags.
	std::string RecordedRenderCall::Describe() const
	{
		std::string text = Name;
		if (Texture)
			text += " texture " + std::to_string(Texture->Info.USize) + "x" + std::to_string(Texture->Info.VSize) + " format " +
				std::to_string(static_cast<int>(Texture->Info.Format));
		for (const vec4& color : Colors)
			text += " " + Vector(color);
		for (const vec3& point : LinePoints)
			text += " " + Vector(point);
		if (!Numbers.empty())
		{
			text += " [";
			for (size_t i = 0; i < Numbers.size(); i++)
				text += (i ? " " : "") + Number(Numbers[i]);
			text += "]";
		}
		if (Surface)
			text += " vertices " + std::to_string(Vertices.size());
		if (Flags)
			text += " flags " + Hex(Flags);
		// Switch is printed only for the calls that set it; elsewhere its false is just the
		// default.
		if (Name == "Flush" || Name == "Unlock" || Name == "PopHitRecord" || Name == "Lock")
			text += Switch ? " true" : " false";
		if (!Text.empty())
			text += " \"" + Text + "\"";
		return text;
	}

	std::vector<std::string> RecordingRenderDevice::Names() const
	{
		std::vector<std::string> names;
		for (const RecordedRenderCall& call : Log)
			names.push_back(call.Name);
		return names;
	}

	std::string RecordingRenderDevice::Describe() const
	{
		std::string text;
		for (const RecordedRenderCall& call : Log)
			text += call.Describe() + "\n";
		return text;
	}

	void RecordingRenderDevice::Clear()
	{
		// The colours and numbers that nearly every call has keep their
		// storage for the calls that follow.
		auto keep = [](auto& list, auto& spare) {
			// A list without storage would save the next call nothing, so it is dropped.
			if (list.capacity() != 0)
			{
				list.clear();
				spare.push_back(std::move(list));
			}
		};
		spareColors.reserve(spareColors.size() + Log.size());
		spareNumbers.reserve(spareNumbers.size() + Log.size());
		// Each call is emptied and destroyed while it is at hand.
		while (!Log.empty())
		{
			// Working from the back puts the first call's lists on top of the spares, where Add
			// takes them first. With calls A, B, C the lists are pushed as C, B, A and handed out
			// as A, B, C, so a repeated log finds lists that are already large enough.
			RecordedRenderCall& call = Log.back();
			keep(call.Colors, spareColors);
			keep(call.Numbers, spareNumbers);
			Log.pop_back();
		}
	}

	// The returned reference points into Log and is valid only until the next Add, which may move
	// the entries. Callers finish filling one entry before another is started.
	RecordedRenderCall& RecordingRenderDevice::Add(std::string_view name, const SceneFrame* frame)
	{
		RecordedRenderCall& call = Log.emplace_back();
		if (!spareColors.empty())
		{
			call.Colors = std::move(spareColors.back());
			spareColors.pop_back();
		}
		if (!spareNumbers.empty())
		{
			call.Numbers = std::move(spareNumbers.back());
			spareNumbers.pop_back();
		}
		call.Name = name;
		if (frame)
		{
			// Only the latest frame is remembered: frames A, B, A make three copies. Replacing it
			// does not disturb earlier calls, which hold their own share of the old one.
			if (!lastFrame || !SameFrame(*lastFrame, *frame))
				lastFrame = RecordedShared<SceneFrame>(*frame);
			call.Frame = lastFrame;
		}
		return call;
	}

	RecordedShared<RecordedTexture> RecordingRenderDevice::Texture(const TextureInfo* info)
	{
		if (!info)
			return std::nullopt;
		// Slots not yet filled are empty and are skipped.
		for (const RecordedShared<RecordedTexture>& held : lastTextures)
		{
			if (held && Copies(*held, *info))
				return held;
		}
		// The slots are replaced in turn, 0, 1, 2, 3 and then 0 again, and a match does not change
		// that order. A replaced texture lives on in the calls that share it.
		RecordedShared<RecordedTexture>& slot = lastTextures[nextTexture];
		nextTexture = (nextTexture + 1) % lastTextures.size();
		slot = RecordTexture(info);
		return slot;
	}

	void RecordingRenderDevice::Flush(bool allowPrecache) { Add("Flush").Switch = allowPrecache; }

	bool RecordingRenderDevice::Exec(std::string text)
	{
		// Logged first, because the text is moved away on the next line.
		Add("Exec").Text = text;
		return RenderDevice::Exec(std::move(text));
	}

	void RecordingRenderDevice::Lock(vec4 flashScale, vec4 flashFog, vec4 screenClear, uint8_t* hitData, int* hitSize)
	{
		RecordedRenderCall& call = Add("Lock");
		call.Colors = { flashScale, flashFog, screenClear };
		// True only when both pointers are given; neither is written through.
		call.Switch = hitData != nullptr && hitSize != nullptr;
	}

	void RecordingRenderDevice::Unlock(bool blit) { Add("Unlock").Switch = blit; }

	void RecordingRenderDevice::DrawSurface(const SceneFrame* frame, const SurfaceInfo* surface, const SurfaceFacet* facet)
	{
		RecordedRenderCall& call = Add("DrawSurface", frame);
		if (surface)
		{
			SurfaceInfo copy = *surface;
			// The layers are recorded from the caller's surface, and the pointers in the copy are
			// then cleared so that the log keeps none that could dangle.
			call.SurfaceTextures = { Texture(surface->Texture), Texture(surface->LightMap), Texture(surface->MacroTexture), Texture(surface->DetailTexture),
				Texture(surface->FogMap) };
			copy.Texture = copy.LightMap = copy.MacroTexture = copy.DetailTexture = copy.FogMap = nullptr;
			call.Surface = RecordedShared<SurfaceInfo>(copy);
			call.Flags = surface->PolyFlags;
		}
		if (facet)
		{
			SurfaceFacet copy = *facet;
			if (facet->Vertices)
				call.Vertices.assign(facet->Vertices, facet->Vertices + facet->NumVertices);
			copy.Vertices = nullptr;
			call.Facet = RecordedShared<SurfaceFacet>(copy);
		}
	}

	void RecordingRenderDevice::DrawShadedPolygon(const SceneFrame* frame, TextureInfo* texture, const ShadedVertex* points, int numPoints, uint32_t polyFlags)
	{
		RecordedRenderCall& call = Add("DrawShadedPolygon", frame);
		call.Texture = Texture(texture);
		if (points && numPoints > 0)
			call.Points.assign(points, points + numPoints);
		// The count is logged as passed, even if it is negative or the points are null, so it can
		// differ from Points.size().
		call.Numbers = { static_cast<float>(numPoints) };
		call.Flags = polyFlags;
	}

	void RecordingRenderDevice::DrawTile(const SceneFrame* frame, TextureInfo* texture, float x, float y, float xl, float yl, float u, float v, float ul,
		float vl, float z, vec4* color, vec4* fog, uint32_t polyFlags)
	{
		RecordedRenderCall& call = Add("DrawTile", frame);
		call.Texture = Texture(texture);
		// NaN stands for a missing colour so that Colors always has two entries, with the fog at
		// index 1. It is unequal to itself, so test for it with std::isnan.
		const vec4 absent(std::numeric_limits<float>::quiet_NaN());
		// Stored one by one into the kept storage: no call to copy a few bytes.
		call.Colors.reserve(2);
		// Copied before the glyph step below changes the caller's colour: given (0.5 0 0 0.8), the
		// log keeps that value while the caller is left with (1 1 1 0.8).
		call.Colors.push_back(color ? *color : absent);
		call.Colors.push_back(fog ? *fog : absent);
		call.Numbers.reserve(9);
		for (float number : { x, y, xl, yl, u, v, ul, vl, z })
			call.Numbers.push_back(number);
		// The glyph step needs the flags to equal Glyph exactly; combined with another flag, the
		// caller's colour stays as it was.
		call.Flags = polyFlags;
		// The glyph mode's contract on the caller's colour.
		if (polyFlags == PolyFlags::Glyph && color)
			*color = vec4(1.0f, 1.0f, 1.0f, color->w);
	}

	void RecordingRenderDevice::Draw3DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2)
	{
		RecordedRenderCall& call = Add("Draw3DLine", frame);
		call.Colors = { color };
		call.Flags = lineFlags;
		call.LinePoints = { p1, p2 };
	}

	void RecordingRenderDevice::Draw2DLine(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, const vec3& p1, const vec3& p2)
	{
		RecordedRenderCall& call = Add("Draw2DLine", frame);
		call.Colors = { color };
		call.Flags = lineFlags;
		call.LinePoints = { p1, p2 };
	}

	void RecordingRenderDevice::Draw2DRect(const SceneFrame* frame, const vec4& color, uint32_t lineFlags, float x1, float y1, float x2, float y2, float z)
	{
		RecordedRenderCall& call = Add("Draw2DRect", frame);
		call.Colors = { color };
		call.Flags = lineFlags;
		call.Numbers = { x1, y1, x2, y2, z };
	}

	void RecordingRenderDevice::ClearZ(const SceneFrame* frame) { Add("ClearZ", frame); }

	void RecordingRenderDevice::PushHitRecord(const uint8_t* data, int count)
	{
		RecordedRenderCall& call = Add("PushHitRecord");
		call.Numbers = { static_cast<float>(count) };
		if (data && count > 0)
			call.Bytes.assign(data, data + count);
	}

	void RecordingRenderDevice::PopHitRecord(int count, bool force)
	{
		RecordedRenderCall& call = Add("PopHitRecord");
		call.Numbers = { static_cast<float>(count) };
		call.Switch = force;
	}

	void RecordingRenderDevice::ReadPixels(uint32_t* pixels, int width, int height)
	{
		Add("ReadPixels");
		if (!pixels || width <= 0 || height <= 0)
			return;
		// Multiplied in 64 bits, since 65536 by 65536 would overflow an int.
		const int64_t count = int64_t(width) * int64_t(height);
		for (int64_t i = 0; i < count; i++)
			pixels[i] = ReadPixelsValue;
	}

	void RecordingRenderDevice::DrawFlashOverlay() { Add("DrawFlashOverlay"); }

	void RecordingRenderDevice::SetSceneFrame(SceneFrame* frame) { Add("SetSceneFrame", frame); }

	void RecordingRenderDevice::CacheTexture(TextureInfo* texture, uint32_t polyFlags)
	{
		RecordedRenderCall& call = Add("CacheTexture");
		call.Texture = Texture(texture);
		call.Flags = polyFlags;
	}

	bool RecordingRenderDevice::IsTextureFormatSupported(int format)
	{
		// The query is logged too, so it shows up in Names among the drawing calls.
		Add("IsTextureFormatSupported").Numbers = { static_cast<float>(format) };
		return TextureUploader::GetUploader(static_cast<TextureFormat>(format)) != nullptr;
	}

	void RecordingRenderDevice::UpdateTextureRegion(TextureInfo* texture, int x, int y, int width, int height)
	{
		RecordedRenderCall& call = Add("UpdateTextureRegion");
		call.Texture = Texture(texture);
		// Stored as floats, which hold whole numbers exactly up to 16777216.
		call.Numbers = { static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height) };
	}
}
