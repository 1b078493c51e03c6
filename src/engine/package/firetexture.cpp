// Fractal textures: one palettised plane of UClamp x VClamp pixels that the
// procedural subclasses rewrite every frame; and the fire texture, whose
// sparks and particles heat the plane while it is blurred upward through a
// cooling table.

#include "package/textures.h"

#include "core/errors.h"
#include "core/random.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/storedcount.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace
{
	// A stored spark is eight single bytes: type, heat, position, then four parameters whose
	// meaning depends on the type. UFireTexture::Load and UFireTexture::Save must keep the same
	// byte order.
	constexpr uint64_t SparkBytes = 8;

	// 256 angle units per turn, in radians.
	constexpr float AngleUnit = 1.40625f * 0.017453292f;

	// The kind picks the motion in UpdateFrame's particle loop and which fields count: Orbiting
	// and Falling run on Life, Fading runs on Decay.
	enum ParticleKind : int32_t
	{
		Orbiting = 0,
		Fading = 1,
		Falling = 2
	};

	// A byte 0..255 from the runtime generator.
	int RandByte()
	{
		return (RuntimeRand() * 255 + 127) / RuntimeRandMax;
	}

	// One generator value as a step of -1 .. 1.
	float RandStep()
	{
		return float(double(RuntimeRand()) * 2.0 / RuntimeRandMax - 1.0);
	}

	// Wraps a coordinate once into 0 .. size - 1 (further off stays outside).
	int WrapOnce(int value, int size)
	{
		if (value < 0)
			return value + size;
		if (value >= size)
			return value - size;
		return value;
	}

	// The pixel plane of one update: level 0 of Mipmaps.
	struct Plane
	{
		int W = 0;
		int H = 0;
		uint8_t* Pixels = nullptr;

		void Plot(int x, int y, uint8_t value) const
		{
			// Spark positions are bytes up to 255 and can lie outside a smaller plane, so this
			// test keeps the write inside the pixels.
			if (x >= 0 && x < W && y >= 0 && y < H)
				Pixels[size_t(y) * size_t(W) + size_t(x)] = value;
		}

		// Wrapped once, then plotted when inside.
		void PlotWrapped(float fx, float fy, uint8_t value) const
		{
			Plot(WrapOnce(int(fx), W), WrapOnce(int(fy), H), value);
		}
	};

	// A random point of the spark's box, the x draw first.
	void BoxPoint(const FireSpark& spark, const Plane& plane, int& x, int& y)
	{
		// The offset runs from 0 to about ParamA: with ParamA 64 and a draw of 255, (16320 + 128)
		// / 256 gives 64. The modulo needs a plane that is not empty, which UpdateFrame checks
		// before it handles sparks.
		x = ((spark.ParamA * RandByte() + 128) / 256 + spark.X) % plane.W;
		y = ((spark.ParamB * RandByte() + 128) / 256 + spark.Y) % plane.H;
	}

	// Draws a line from the spark in a random direction, with a start point that drifts by up to
	// one pixel per step. ParamD sets how often the line is skipped, ParamC how long it is: ParamC
	// 10 gives length 5 and ten plots, half a pixel apart.
	void JaggedLine(const FireSpark& spark, const Plane& plane)
	{
		if (RandByte() < spark.ParamD)
			return;
		float angle = float(RandByte()) * AngleUnit;
		float c = std::cos(angle);
		float s = std::sin(angle);
		float length = float(spark.ParamC) * 0.5f;
		// A ParamC of 0 ends here, before the division by length below.
		if (!(length > 0.0f))
			return;
		float px = float(spark.X) + 0.5f;
		float py = float(spark.Y) + 0.5f;
		int heat = spark.Heat;
		float t = 0.0f;
		do
		{
			int ix = WrapOnce(int(t * c + px), plane.W);
			int iy = WrapOnce(int(t * s + py), plane.H);
			// Heat falls linearly towards a quarter of its start. For heat 200 and length 5 the
			// first plot is 200 and the last, at t = 4.5, is 65.
			float value = float(heat / 4 - heat) * (t / length) + float(heat) + 0.5f;
			plane.Plot(ix, iy, uint8_t(int(value)));
			px += RandStep();
			py += RandStep();
			t += 0.5f;
		} while (t < length);
	}

	// Starts a particle at the centre of the spark's pixel. The caller fills in A and B, plus Life
	// or Decay, whichever its kind uses.
	FireParticle NewParticle(int32_t kind, const FireSpark& spark)
	{
		FireParticle particle;
		particle.Kind = kind;
		particle.X = float(spark.X) + 0.5f;
		particle.Y = float(spark.Y) + 0.5f;
		particle.Heat = spark.Heat;
		return particle;
	}

	float RandUnit()
	{
		return float(RandByte()) / 255.0f;
	}
}

// The base load comes first because it reads the properties that give the size. Whatever mip
// levels it loaded are then replaced by a single level of one byte per pixel.
void UFractalTexture::Load(ObjectStream* stream)
{
	static const NameString uClamp("UClamp");
	static const NameString vClamp("VClamp");

	UTexture::Load(stream);
	int32_t width = GetIntPropertyByName(uClamp);
	int32_t height = GetIntPropertyByName(vClamp);
	// Checked before the plane is allocated, so a bad property can neither ask for a huge buffer
	// nor give an empty one.
	if (width <= 0 || height <= 0 || width > MaxFractalClamp || height > MaxFractalClamp)
	{
		ThrowError("Procedural texture " + StreamObjectName(stream) + " has an invalid size " + std::to_string(width) + " x " +
			std::to_string(height) + " (UClamp and VClamp must lie in 1 to " + std::to_string(MaxFractalClamp) + ")");
	}

	Format = 0;
	Mipmaps.Resize(1);
	MipLevel& level = Mipmaps[0];
	level.Width = width;
	level.Height = height;
	level.Data.Clear();
	level.Data.Resize(uint64_t(width) * uint64_t(height));
}

void UFireTexture::Load(ObjectStream* stream)
{
	UFractalTexture::Load(stream);
	int32_t count = stream->ReadIndex();
	if (count <= 0)
		return;
	// The count comes from the file, so it is checked against the spark size before memory is
	// reserved for it.
	CheckStoredCount(stream, count, SparkBytes, "Spark");
	Sparks.Reserve(Sparks.Count + uint64_t(count));
	for (int32_t i = 0; i < count; i++)
	{
		uint8_t bytes[SparkBytes];
		stream->ReadBytes(bytes, SparkBytes);
		Sparks.Add(FireSpark{ bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7] });
	}
}

// Writes the sparks as they are now, including the Heat and ParamA values that UpdateFrame has
// advanced. Live particles are not written.
void UFireTexture::Save(ObjectStreamWriter* stream)
{
	UTexture::Save(stream);
	if (Sparks.Count > uint64_t(std::numeric_limits<int32_t>::max()))
		ThrowError("Fire texture " + Name.ToString() + " has too many sparks to save");
	stream->WriteIndex(int32_t(Sparks.Count));
	for (const FireSpark& spark : Sparks)
	{
		const uint8_t bytes[SparkBytes] = { spark.Type, spark.Heat, spark.X, spark.Y, spark.ParamA, spark.ParamB, spark.ParamC, spark.ParamD };
		stream->WriteBytes(bytes, SparkBytes);
	}
}

// Computes one frame in place: sparks plot heat and spawn particles, particles move and plot, then
// the whole plane is blurred and cooled. New particles therefore take their first step in the
// frame that spawns them.
void UFireTexture::UpdateFrame()
{
	// TextureChanged is set at the end of a frame and holds back the next one until it has been
	// cleared elsewhere.
	if (TextureChanged || Mipmaps.Count == 0)
		return;
	MipLevel& level = Mipmaps[0];
	Plane plane{ level.Width, level.Height, level.Data.MutableData() };
	// An empty plane (or one whose pixels went missing) has no frame to compute.
	if (plane.W <= 0 || plane.H <= 0 || level.Data.Count < uint64_t(plane.W) * uint64_t(plane.H))
		return;

	// A negative limit compares as a huge unsigned number: no limit at all.
	const uint64_t limit = uint64_t(int64_t(SparksLimit()));

	for (FireSpark& spark : Sparks)
	{
		// Tested anew for each spark, so particles spawned earlier in this loop count too. Sparks
		// use up the limit as well: with a limit of 100 and 30 sparks, at most 70 particles are
		// added.
		bool atLimit = uint64_t(Sparks.Count + Particles.Count) >= limit;
		int x = 0;
		int y = 0;
		switch (spark.Type)
		{
		case 0:
			plane.Plot(spark.X, spark.Y, uint8_t(RandByte()));
			break;
		case 2:
			BoxPoint(spark, plane, x, y);
			plane.Plot(x, y, spark.Heat);
			// The byte wraps round: heat 250 with ParamD 10 goes on at 4, which makes the spark
			// pulse.
			spark.Heat = uint8_t(spark.Heat + spark.ParamD);
			break;
		case 3:
			BoxPoint(spark, plane, x, y);
			// Nothing is plotted until heat has climbed above ParamC. Once the next step would
			// pass 255, heat restarts at a random value, so the pauses vary in length.
			if (spark.Heat > spark.ParamC)
				plane.Plot(x, y, spark.Heat);
			if (spark.Heat + spark.ParamD < 256)
				spark.Heat = uint8_t(spark.Heat + spark.ParamD);
			else
				spark.Heat = uint8_t(RandByte());
			break;
		case 4:
		case 5:
			// Spawns in about half of the frames. Type 4 drifts in any direction, while type 5
			// climbs steadily, since row 0 is the top and a negative B moves up.
			if (!atLimit && RandByte() < 128)
			{
				FireParticle particle = NewParticle(Fading, spark);
				particle.Decay = 5;
				particle.A = RandUnit() * 2.0f - 1.0f;
				particle.B = spark.Type == 4 ? RandUnit() * 2.0f - 1.0f : -0.5f;
				Particles.Add(particle);
			}
			break;
		case 6:
		case 7:
		case 8:
			if (!atLimit && RandByte() < 64)
			{
				FireParticle particle = NewParticle(Falling, spark);
				if (spark.Type == 6)
				{
					particle.Life = 50;
					particle.A = RandUnit() - 0.5f;
					particle.B = 0.0f;
				}
				else
				{
					// Type 7 throws to the right and type 8 to the left, at 0.5 to 1. The slightly
					// negative B lifts the particle for its first few frames before the growing
					// fall speed takes over.
					particle.Life = spark.ParamC;
					particle.A = spark.Type == 7 ? RandUnit() * 0.5f + 0.5f : -0.5f - RandUnit() * 0.5f;
					particle.B = -0.1f;
				}
				Particles.Add(particle);
			}
			break;
		case 13:
			if (!atLimit && RandByte() < 64)
			{
				FireParticle particle = NewParticle(Fading, spark);
				particle.Decay = spark.ParamD;
				// The parameter bytes are read as signed speeds: 192 becomes -64, which gives -0.5
				// pixels per frame.
				particle.A = float(int8_t(spark.ParamA)) / 128.0f;
				particle.B = float(int8_t(spark.ParamB)) / 128.0f;
				Particles.Add(particle);
			}
			break;
		case 25:
			JaggedLine(spark, plane);
			break;
		case 26:
			if (!atLimit)
			{
				FireParticle particle = NewParticle(Orbiting, spark);
				particle.Life = spark.ParamB;
				particle.A = float(spark.ParamA) * AngleUnit;
				// ParamD counts sixteenths of an angle unit per frame, so ParamD 16 needs 256
				// frames for a full turn.
				particle.B = float(spark.ParamD) * 0.0625f * AngleUnit;
				Particles.Add(particle);
			}
			// The start angle moves on even when no particle could be added. Its wrap at 256 is
			// exactly one full turn, so the direction does not jump.
			spark.ParamA = uint8_t(spark.ParamA + spark.ParamC);
			break;
		default:
			BoxPoint(spark, plane, x, y);
			plane.Plot(x, y, spark.Heat);
			break;
		}
	}

	// Removing moves the last particle into the freed slot; it waits for the next frame.
	for (uint64_t i = 0; i < Particles.Count; i++)
	{
		FireParticle& p = Particles[i];
		bool remove = false;
		switch (p.Kind)
		{
		case Orbiting:
			if (p.Life == 0)
			{
				remove = true;
				break;
			}
			plane.PlotWrapped(p.X, p.Y, uint8_t(p.Heat));
			p.X += std::sin(p.A) * 0.5f;
			p.Y += std::cos(p.A) * 0.5f;
			p.A += p.B;
			p.Life--;
			break;
		case Fading:
			// Heat drops before the plot, so heat 200 with Decay 5 shows 39 times, from 195 down
			// to 5.
			p.Heat -= p.Decay;
			if (p.Heat <= 0)
			{
				remove = true;
				break;
			}
			plane.PlotWrapped(p.X, p.Y, uint8_t(p.Heat));
			p.X += p.A;
			p.Y += p.B;
			break;
		case Falling:
			p.Life--;
			if (p.Life == 0)
			{
				remove = true;
				break;
			}
			plane.PlotWrapped(p.X, p.Y, uint8_t(p.Heat));
			p.X += p.A * 0.5f;
			p.Y += p.B * 0.5f;
			// The fall speed grows by 0.025 per frame up to 1, and half of it is applied to the
			// position.
			p.B = std::min(1.0f, p.B + 0.025f);
			break;
		default:
			break;
		}
		if (remove)
		{
			if (i + 1 < Particles.Count)
				Particles[i] = Particles.Last();
			Particles.Pop();
		}
	}

	int renderHeat = RenderHeat();
	// The table depends only on the render heat, so it is rebuilt just when that changes.
	if (renderHeat != CachedRenderHeat)
	{
		CachedRenderHeat = renderHeat;
		float cooling = float(255 - renderHeat) * 0.0625f;
		// The index is a sum of four pixels, at most 4 * 255 = 1020, so 1024 entries cover it. At
		// render heat 127 cooling is 8, and a sum of 400 (average 100) becomes 93.
		for (int i = 0; i < 1024; i++)
			HeatTable[i] = uint8_t(int(std::clamp(float(i) * 0.25f + 1.0f - cooling, 0.0f, 255.0f)));
	}

	// Each output row comes from the row below it (two below when rising); the
	// neighbour columns wrap around the row, so a one-pixel row uses itself.
	const int W = plane.W;
	const int H = plane.H;
	// When not rising, row 10 blends three pixels of row 10 with one of row 11. When rising it
	// uses rows 11 and 12, which shifts the picture up by a row per frame.
	const int f = bRising() ? 1 : 0;
	// The result goes to a separate buffer because the bottom rows wrap round and read the top
	// rows, which must still hold the old pixels.
	ScratchPixels.Resize(uint64_t(W) * uint64_t(H));
	for (int y = 0; y < H; y++)
	{
		const uint8_t* centre = plane.Pixels + size_t((y + f) % H) * size_t(W);
		const uint8_t* below = plane.Pixels + size_t((y + f + 1) % H) * size_t(W);
		uint8_t* out = ScratchPixels.Data + size_t(y) * size_t(W);
		for (int x = 0; x < W; x++)
		{
			int left = x == 0 ? W - 1 : x - 1;
			int right = x + 1 == W ? 0 : x + 1;
			out[x] = HeatTable[centre[left] + centre[x] + centre[right] + below[x]];
		}
	}
	std::copy(ScratchPixels.Data, ScratchPixels.Data + ScratchPixels.Count, plane.Pixels);
	TextureChanged = true;
}
