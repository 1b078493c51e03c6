/*
 * Writes three kinds of diagnostics to the log, each switched on by an environment variable:
 * repeated state lines of actors chosen by name prefix, single lists of the actors at given times,
 * and a grid of heights found by tracing downwards. Each hook reads its variables into a static
 * record on its first call and then compares the hook time t with what is due; without a level it
 * waits and keeps what is due. ResetDumps clears the records. PrintHeightmapOf does the sampling
 * and can be called directly with a rectangle.
 */
#include "app/mods/envgeometry.h"
#include "app/mods/envhooks.h"
#include "app/mods/modframe.h"

#include "core/logger.h"
#include "level/actor.h"
#include "level/collisionhash.h"
#include "level/hp1actorproperties.h"
#include "level/level.h"
#include "level/model.h"
#include "level/modelcollider.h"
#include "level/pawn.h"
#include "vm/frame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace HP1::EnvHooks
{
	namespace
	{
		struct TraceFilterState
		{
			bool Read = false;
			std::vector<std::string> Prefixes;
			// Seconds between two rounds of trace lines, unless HP1_TRACE_INTERVAL gives another
			// number.
			float Interval = 0.5f;
			float NextTime = 0.0f;
		};

		struct DumpState
		{
			bool Read = false;
			// Times still to come, in the order written; the front one is removed when its dump is
			// made.
			std::vector<float> Times;
		};

		struct HeightmapState
		{
			bool Read = false;
			// Negative when no map is wanted or the map has already been printed.
			float FireTime = -1.0f;
			float X0 = 0.0f, Y0 = 0.0f, X1 = 0.0f, Y1 = 0.0f, Step = 0.0f, Z = 0.0f;
		};

		TraceFilterState& Trace()
		{
			static TraceFilterState state;
			return state;
		}

		DumpState& Dump()
		{
			static DumpState state;
			return state;
		}

		HeightmapState& Heightmap()
		{
			static HeightmapState state;
			return state;
		}

		// A height map never samples more cells than this: a step far below the
		// rectangle's size (or below float precision at its coordinates) would
		// otherwise take forever.
		constexpr int64_t MaxHeightmapCells = 1 << 20;

		// Appends a formatted piece into what is left of a buffer of size bytes.
		template<typename... Args>
		void Append(std::string& line, size_t size, const char* format, Args... args)
		{
			if (line.size() + 1 >= size)
				return;
			// Counts the closing zero, so the line never passes size - 1 characters: with size
			// 1000 and 990 used, at most 9 more fit.
			const size_t room = size - line.size();
			std::string piece(room, '\0');
			const int written = std::snprintf(piece.data(), room, format, args...);
			if (written <= 0)
				return;
			// snprintf returns the length the full text would have had, so a cut piece must be
			// limited to what was really written.
			piece.resize(std::min(size_t(written), room - 1));
			line += piece;
		}

		// Brings an angle into 0..65535, so turns that differ by whole circles print alike: -16384
		// gives 49152.
		int Low16(int32_t value)
		{
			return value & 0xffff;
		}

		// The first title's TweenAlpha, or 0 where the game's Actor has none.
		float TweenAlphaOf(UActor* actor)
		{
			const HP1ActorProperties* table = HP1ActorProperties::Find(actor);
			// An offset with all bits set marks a property the class does not have; reading
			// through it would leave the object.
			if (!table || table->TweenAlpha.DataOffset == ~uint64_t(0))
				return 0.0f;
			return PropertyRef<float>(actor, table->TweenAlpha);
		}

		// Builds one line by adding parts: the common values, the latent action if the actor has a
		// state frame, then the pawn's and the player's values when the casts succeed.
		void TraceActor(UActor* actor, float t)
		{
			std::string line;
			const vec3& location = actor->Location();
			const vec3& velocity = actor->Velocity();
			const vec3& acceleration = actor->Acceleration();
			const Rotator& rotation = actor->Rotation();
			Append(line, 1000,
				"HP1 trace t=%.3f %s state=%s zone=%d loc=(%.1f,%.1f,%.1f) vel=(%.0f,%.0f,%.0f) acc=(%.0f,%.0f) phys=%d rot=%d pitch=%d drot=%d anim=%s rate=%.2f "
				"frame=%.2f tween=%.2f",
				double(t), actor->Name.ToString().c_str(), actor->GetStateName().ToString().c_str(), int(actor->Region<PointRegion>().ZoneNumber), double(location.x),
				double(location.y), double(location.z), double(velocity.x), double(velocity.y), double(velocity.z), double(acceleration.x), double(acceleration.y),
				int(actor->Physics()), Low16(rotation.Yaw), Low16(rotation.Pitch), Low16(actor->DesiredRotation().Yaw), actor->AnimSequence().ToString().c_str(),
				double(actor->AnimRate()), double(actor->AnimFrame()), double(TweenAlphaOf(actor)));
			if (actor->StateFrame)
				Append(line, 1000, " latent=%d", actor->StateFrame->LatentAction);
			if (UPawn* pawn = UObject::TryCast<UPawn>(actor))
			{
				Append(line, 1000, " ground=%.0f desired=%.2f rrate=%d walking=%d", double(pawn->GroundSpeed()), double(pawn->DesiredSpeed()), pawn->RotationRate().Yaw,
					pawn->bIsWalking() ? 1 : 0);
			}
			if (UPlayerPawn* player = UObject::TryCast<UPlayerPawn>(actor))
			{
				const Rotator& view = player->ViewRotation();
				Append(line, 1000, " bRun=%d bDuck=%d aForward=%.0f aBaseY=%.0f view=(%d,%d) smoothY=%.0f aLookUp=%.0f", int(player->bRun()), int(player->bDuck()),
					double(player->aForward()), double(player->aBaseY()), Low16(view.Pitch), Low16(view.Yaw), double(player->SmoothMouseY()), double(player->aLookUp()));
			}
			LogMessage(line);
		}

		// The integer part of a value; the tester's variables may hold "nan"
		// or "inf", and a cast of those would be undefined.
		int64_t IntegerPart(double value)
		{
			if (std::isnan(value))
				return 0;
			// The limits lie just inside the 64-bit range, which ends near 9.223e18, so the cast
			// below is defined; infinities end here as well.
			if (value >= 9.2e18)
				return INT64_MAX;
			if (value <= -9.2e18)
				return INT64_MIN;
			return int64_t(value);
		}

		std::string Integer(double value)
		{
			return std::to_string(IntegerPart(value));
		}

		// One height cell: " %5d" of the integer part.
		std::string HeightCell(double value)
		{
			char cell[32];
			// Five digits at least, so a cell is six characters wide and matches the blank cells;
			// longer numbers widen it.
			std::snprintf(cell, sizeof(cell), " %5lld", static_cast<long long>(IntegerPart(value)));
			return cell;
		}
	}

	void TraceNamedActors(float t)
	{
		TraceFilterState& trace = Trace();
		if (!trace.Read)
		{
			trace.Read = true;
			if (const char* interval = std::getenv("HP1_TRACE_INTERVAL"))
				trace.Interval = std::stof(interval);
			if (const char* names = std::getenv("HP1_TRACE"))
			{
				std::istringstream in(names);
				std::string item;
				// Items are split at commas and not trimmed: "A, B" gives the prefixes "A" and "
				// B", the second with its space.
				while (std::getline(in, item, ','))
				{
					if (!item.empty())
						trace.Prefixes.push_back(item);
				}
			}
		}
		if (trace.Prefixes.empty() || t < trace.NextTime || !Mods::CurrentModWorld().level)
			return;
		// Counted from this call, not from a fixed grid: with an interval of 0.5, a round at 1.3
		// puts the next at 1.8, and a long frame is not made up for.
		trace.NextTime = t + trace.Interval;
		for (UActor* actor : ExecActors())
		{
			const std::string& name = actor->Name.ToString();
			for (const std::string& prefix : trace.Prefixes)
			{
				if (BeginsWith(name, prefix))
				{
					TraceActor(actor, t);
					// One line per actor, even if several prefixes match its name.
					break;
				}
			}
		}
	}

	void DumpActors(float t)
	{
		DumpState& dump = Dump();
		if (!dump.Read)
		{
			dump.Read = true;
			if (const char* times = std::getenv("HP1_DUMP"))
			{
				std::istringstream in(times);
				std::string item;
				while (std::getline(in, item, ','))
				{
					if (!item.empty())
						dump.Times.push_back(std::stof(item));
				}
			}
		}
		// Looks at the front time alone. With "5,2" nothing happens until 5, and the call after
		// that makes the second dump, as 2 is already past.
		if (dump.Times.empty() || t < dump.Times.front() || !Mods::CurrentModWorld().level)
			return;
		dump.Times.erase(dump.Times.begin());
		char time[64];
		std::snprintf(time, sizeof(time), "%f", double(t));
		LogMessage(std::string("HP1 dump t=") + time);
		for (UActor* actor : ExecActors())
		{
			const vec3& location = actor->Location();
			char line[512];
			std::snprintf(line, sizeof(line), "HP1 dump %s %s state=%s loc=(%.0f,%.0f,%.0f) tag=%s event=%s", actor->GetClassName().ToString().c_str(),
				actor->Name.ToString().c_str(), actor->GetStateName().ToString().c_str(), double(location.x), double(location.y), double(location.z),
				actor->Tag().ToString().c_str(), actor->Event().ToString().c_str());
			LogMessage(line);
		}
	}

	void PrintHeightmap(float t)
	{
		HeightmapState& map = Heightmap();
		if (!map.Read)
		{
			map.Read = true;
			if (const char* text = std::getenv("HP1_HEIGHTMAP"))
			{
				// Parsed into a separate record, so text with fewer than seven numbers or a step
				// that is not positive leaves the map switched off.
				HeightmapState parsed;
				if (std::sscanf(text, "%f:%f,%f,%f,%f,%f,%f", &parsed.FireTime, &parsed.X0, &parsed.Y0, &parsed.X1, &parsed.Y1, &parsed.Step, &parsed.Z) == 7 &&
					parsed.Step > 0.0f)
				{
					// The copy below overwrites the whole record; without this flag the variable
					// would be read again on the next call and the map printed over and over.
					parsed.Read = true;
					map = parsed;
				}
			}
		}
		if (map.FireTime < 0.0f || t < map.FireTime || !Mods::CurrentModWorld().level)
			return;
		// Cleared before printing, so the map comes out once.
		map.FireTime = -1.0f;
		PrintHeightmapOf(map.X0, map.Y0, map.X1, map.Y1, map.Step, map.Z);
	}

	void PrintHeightmapOf(float x0, float y0, float x1, float y1, float step, float z)
	{
		const Mods::ModWorld world = Mods::CurrentModWorld();
		ULevel* level = world.level;
		// Written as a negation so that a step that is not a number is turned away too.
		if (!level || !(step > 0.0f))
			return;
		UActor* player = UObject::TryCast<UActor>(world.player);
		// The traces move a box of the player's size, so a height is where the player's centre
		// would come to rest, not the floor itself.
		const vec3 extent = player ? vec3(player->CollisionRadius(), player->CollisionRadius(), player->CollisionHeight()) : vec3(17.0f, 17.0f, 39.0f);

		LogMessage("HP1 heightmap x " + Integer(x0) + ".." + Integer(x1) + " step " + Integer(step) + " (player center z)");

		// Rows and columns by integer index: adding the step to a coordinate
		// could leave it unchanged and never end.
		const double rows = y1 >= y0 ? std::floor((double(y1) - double(y0)) / double(step)) + 1.0 : 0.0;
		// Both edges count when the step divides the side: 0..100 with step 30 gives floor(3.33) +
		// 1 = 4 columns, at 0, 30, 60 and 90. A reversed side gives none.
		const double columns = x1 >= x0 ? std::floor((double(x1) - double(x0)) / double(step)) + 1.0 : 0.0;
		// The negation also catches a product that is not a number, as from infinite bounds,
		// before it reaches the integer loops.
		if (!(rows * columns <= double(MaxHeightmapCells)))
		{
			LogMessage("HP1 heightmap: " + Integer(rows) + " x " + Integer(columns) + " cells are more than " + std::to_string(MaxHeightmapCells) +
				", not drawn");
			return;
		}

		TraceFilter filter;
		filter.World = true;
		filter.Movers = true;
		ModelCollider collider(level->Model);
		// Rows start at y1 and go down, so the log shows larger y at the top. Each row gives two
		// lines sampled at the same points: the level's collision with movers, then the model
		// alone.
		for (int64_t i = 0; i < int64_t(rows); i++)
		{
			const float y = float(double(y1) - double(i) * double(step));
			std::string hashLine = "HP1 heightmap y=" + Integer(y) + ":";
			std::string modelLine = "HP1 heightmap vorn y=" + Integer(y) + ":";
			for (int64_t j = 0; j < int64_t(columns); j++)
			{
				const float x = float(double(x0) + double(j) * double(step));
				const vec3 top(x, y, z);
				const vec3 bottom(x, y, z - 2000.0f);
				const CollisionHit hit = level->Collision.TraceFirstHit(top, bottom, player, extent, filter);
				// Time is the fraction of the 2000 units travelled: from z = 500, a hit at 0.25
				// gives height 0. A time of 1 or more is no hit and leaves the cell blank.
				if (hit.Time < 1.0f)
					hashLine += HeightCell(double(z - 2000.0f * hit.Time));
				else
					hashLine += "      ";

				TraceHit modelHit;
				// Here false from the trace is the hit, the other way round from the test above,
				// and the end point is passed before the start.
				if (level->Model && !ModelCollider::Trace(modelHit, collider, bottom, top, extent))
					modelLine += HeightCell(double(modelHit.Location.z));
				else
					modelLine += "      ";
			}
			LogMessage(hashLine);
			LogMessage(modelLine);
		}
	}

	// Also clears the Read flags, so the next call of each hook reads its variables afresh.
	void ResetDumps()
	{
		Trace() = TraceFilterState();
		Dump() = DumpState();
		Heightmap() = HeightmapState();
	}

	void ResetExecAndDumps()
	{
		ResetExecScript();
		ResetDumps();
	}
}
