/*
 * Prints collision and surface geometry to the log for four script commands: brush polygons, level
 * surfaces, a box sweep through the level, and the BSP nodes and leaf hulls of a brush. The dumps
 * by actor name walk the list from ExecActors, while the surface and sweep dumps work on the
 * current level's model. Indexes taken from map data pass InRange before use. A bad one ends the
 * dump through BadIndex, except that a bad zone prints as None and a bad coplanar link just ends
 * its chain. Nothing is kept between calls.
 */
#include "app/mods/envgeometry.h"
#include "app/mods/modframe.h"

#include "core/logger.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "level/modelcollider.h"
#include "level/tracecollect.h"
#include "package/textures.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace HP1::EnvHooks
{
	namespace
	{
		// One formatted piece, cut at size - 1 bytes.
		std::string Format(size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));
		// The size includes the terminating zero, so a size of 256 yields at most 255 characters.
		std::string Format(size_t size, const char* format, ...)
		{
			std::string text(size, '\0');
			va_list args;
			va_start(args, format);
			const int written = std::vsnprintf(text.data(), size, format, args);
			va_end(args);
			// vsnprintf returns the length the full text would have had, so 300 with a size of 256
			// is cut back to 255. A negative result means a formatting error and gives an empty
			// string.
			text.resize(written < 0 ? 0 : std::min(size_t(written), size - 1));
			return text;
		}

		// The index is taken as signed 64-bit, so a negative value from the map is refused before
		// the unsigned comparison could turn it into a huge one.
		template<typename T>
		bool InRange(const Array<T>& list, int64_t index)
		{
			return index >= 0 && uint64_t(index) < list.Size();
		}

		// Ends a dump at an index that leads outside its list.
		void BadIndex(const char* dump, const std::string& what, int64_t index)
		{
			LogMessage(std::string("HP1 ") + dump + ": " + what + " index " + std::to_string(index) + " out of range, dump ended");
		}

		std::string TextureName(UTexture* texture)
		{
			return texture ? texture->Name.ToString() : "None";
		}

		// The 32-bit word of the texture's properties that holds bInvisible.
		uint32_t TextureFlagWord(UTexture* texture)
		{
			if (!texture)
				return 0;
			const uint64_t offset = PropOffsets_Texture.bInvisible.DataOffset;
			// An offset of all ones means the property was not found. The test against the size
			// comes before the subtraction, which would otherwise wrap. With a size of 100, offset
			// 97 leaves only 3 bytes and the result is 0.
			if (offset == ~uint64_t(0) || offset >= texture->PropertyData.Size || texture->PropertyData.Size - offset < 4)
				return 0;
			uint32_t word = 0;
			std::memcpy(&word, texture->PropertyData.ValueRef(offset, 4), 4);
			return word;
		}

		std::string ZoneName(UModel* model, int32_t zone)
		{
			if (!InRange(model->ZoneList, zone) || !model->ZoneList[zone].ZoneActor)
				return "None";
			return model->ZoneList[zone].ZoneActor->Name.ToString();
		}

		UModel* BrushModel(UActor* actor)
		{
			return UObject::TryCast<UModel>(actor->Brush());
		}

		// The plane stored by the node as a vector.
		vec4 NodePlane(const BspNode& node)
		{
			return vec4(node.Plane[0], node.Plane[1], node.Plane[2], node.Plane[3]);
		}

		// Without a transform the plane is already in the coordinates to print; otherwise
		// PlaneToWorld converts it, so the hull dump shows the brush where its actor places it.
		vec4 PlaneToModelSpace(const ModelCollider& collider, const vec4& plane)
		{
			return collider.HasTransform ? collider.PlaneToWorld(plane) : plane;
		}
	}

	// Lists the source polygons of each brush whose actor name begins with the prefix. Vertices
	// are printed as stored, without the actor's location or rotation.
	void DumpPolys(const std::string& prefix)
	{
		for (UActor* actor : ExecActors())
		{
			if (!BeginsWith(actor->Name.ToString(), prefix))
				continue;
			UModel* brush = BrushModel(actor);
			if (!brush || !brush->Polys)
				continue;
			const Array<Poly>& polys = brush->Polys->Polys;
			for (uint64_t i = 0; i < polys.Size(); i++)
			{
				const Poly& poly = polys[i];
				std::string line = Format(256, "HP1 polys %s %d: normal=(%.2f,%.2f,%.2f) flags=0x%08x tex=%s", actor->Name.ToString().c_str(), int(i),
					double(poly.Normal.x), double(poly.Normal.y), double(poly.Normal.z), poly.PolyFlags, TextureName(poly.Texture).c_str());
				// Vertices are formatted one by one and appended, so the 256-byte limit applies to
				// each piece and not to the whole line.
				line += " verts (brush space):";
				for (const vec3& vertex : poly.Vertices)
					line += Format(256, " (%.1f,%.1f,%.1f)", double(vertex.x), double(vertex.y), double(vertex.z));
				LogMessage(line);
			}
		}
	}

	// The filter is a texture name to match, or "*mirror" to select by flag. Surfaces without a
	// texture can appear only in the second case.
	void DumpSurfaces(const std::string& filter)
	{
		ULevel* level = Mods::CurrentModWorld().level;
		UModel* model = level ? level->Model : nullptr;
		if (!model)
			return;
		const bool mirrors = filter == "*mirror";
		for (uint64_t i = 0; i < model->Surfaces.Size(); i++)
		{
			const BspSurface& surface = model->Surfaces[i];
			const uint32_t textureFlags = TextureFlagWord(surface.Texture);
			if (mirrors)
			{
				// Bit 27 (0x08000000) counts whether it is set on the surface or in the flag word
				// of its texture.
				if (((surface.PolyFlags | textureFlags) & (1u << 27)) == 0)
					continue;
			}
			else if (!surface.Texture || !surface.Texture->Name.EqualsText(filter))
			{
				continue;
			}
			if (!InRange(model->Vectors, surface.Normal))
				return BadIndex("surfs", "surface " + std::to_string(i) + " normal", surface.Normal);
			const vec3& normal = model->Vectors[surface.Normal];
			std::string line = Format(400, "HP1 surfs %s %d: flags=0x%08x texflags=0x%08x center=(%.0f,%.0f,%.0f) radius=%.0f normal=(%.2f,%.2f,%.2f)",
				TextureName(surface.Texture).c_str(), int(i), surface.PolyFlags, textureFlags, double(surface.LightMapCenter.x), double(surface.LightMapCenter.y),
				double(surface.LightMapCenter.z), double(surface.LightMapRadius), double(normal.x), double(normal.y), double(normal.z));
			// Several nodes may share a surface; the first one found supplies the two zones. A
			// surface that no node uses gets no zones part.
			for (const BspNode& node : model->Nodes)
			{
				if (node.Surface != int32_t(i))
					continue;
				line += " zones=" + ZoneName(model, node.Zones[0]) + "/" + ZoneName(model, node.Zones[1]);
				break;
			}
			if (surface.LightMap >= 0)
			{
				if (!InRange(model->LightMaps, surface.LightMap))
					return BadIndex("surfs", "surface " + std::to_string(i) + " light map", surface.LightMap);
				// The light map stores where its run of lights starts in the model's Lights list.
				// The run ends at a null entry; a negative start means there are no lights to
				// print.
				const int32_t first = model->LightMaps[surface.LightMap].LightActors;
				if (first >= 0)
				{
					if (!InRange(model->Lights, first))
						return BadIndex("surfs", "surface " + std::to_string(i) + " light list", first);
					line += " lights:";
					// The size test stops a run that has no null entry before the end of the list.
					for (uint64_t l = uint64_t(first); l < model->Lights.Size() && model->Lights[l]; l++)
						line += " " + model->Lights[l]->Name.ToString();
				}
			}
			LogMessage(line);
		}
	}

	// Takes nine numbers, in order the start, the end and the extent of the box. It logs the sweep
	// against the level's model, then a point check at both ends, then the hits that
	// CollectTraceHits returns.
	void DumpSweep(const std::string& numbers)
	{
		vec3 start, end, extent;
		if (std::sscanf(numbers.c_str(), "%f %f %f %f %f %f %f %f %f", &start.x, &start.y, &start.z, &end.x, &end.y, &end.z, &extent.x, &extent.y, &extent.z) < 9)
			return;
		const Mods::ModWorld world = Mods::CurrentModWorld();
		ULevel* level = world.level;
		UModel* model = level ? level->Model : nullptr;
		if (!model)
			return;

		ModelCollider collider(model);
		TraceHit hit;
		// Trace takes the end before the start and returns true when nothing is in the way.
		const bool clear = ModelCollider::Trace(hit, collider, end, start, extent);
		if (clear)
		{
			// A clear sweep prints as time 1 and item -1, so the log line has the same form as for
			// a hit.
			hit.Time = 1.0f;
			hit.Item = -1;
		}
		LogMessage(Format(400, "HP1 sweep line: %s time=%.4f loc=(%.2f,%.2f,%.2f) normal=(%.3f,%.3f,%.3f) item=%d", clear ? "clear" : "hit", double(hit.Time),
			double(hit.Location.x), double(hit.Location.y), double(hit.Location.z), double(hit.Normal.x), double(hit.Normal.y), double(hit.Normal.z), hit.Item));

		if (!clear && hit.Item >= 0)
		{
			// Walks the coplanar nodes from the one that was hit, because several polygons can lie
			// in the same plane. The limit of 32 nodes ends the walk when the links of a map form
			// a ring.
			int32_t n = hit.Item;
			for (int visited = 0; visited < 32; visited++)
			{
				if (!InRange(model->Nodes, n))
					return BadIndex("sweep", "node", n);
				const BspNode& node = model->Nodes[n];
				uint32_t flags = 0;
				if (node.Surface >= 0)
				{
					if (!InRange(model->Surfaces, node.Surface))
						return BadIndex("sweep", "node " + std::to_string(n) + " surface", node.Surface);
					flags = model->Surfaces[node.Surface].PolyFlags;
				}
				LogMessage(Format(400, "HP1 sweep node %d: verts=%d surf=%d flags=0x%08x plane=(%.3f,%.3f,%.3f,%.1f)", n, int(node.VertexCount), node.Surface, flags,
					double(node.Plane[0]), double(node.Plane[1]), double(node.Plane[2]), double(node.Plane[3])));
				for (int j = 0; j < node.VertexCount; j++)
				{
					// Added in 64 bits, so a large vertex pool value cannot overflow before the
					// range check sees it.
					const int64_t vertex = int64_t(node.VertexPool) + j;
					if (!InRange(model->Verts, vertex))
						return BadIndex("sweep", "node " + std::to_string(n) + " vertex pool", vertex);
					const int32_t point = model->Verts[vertex].Vertex;
					if (!InRange(model->Points, point))
						return BadIndex("sweep", "node " + std::to_string(n) + " point", point);
					const vec3& p = model->Points[point];
					LogMessage(Format(400, "HP1 sweep node %d vertex %d: (%.1f,%.1f,%.1f)", n, j, double(p.x), double(p.y), double(p.z)));
				}
				const int32_t next = node.Coplanar;
				if (next == -1 || next == n || next < 0 || uint64_t(next) >= model->Nodes.Size())
					break;
				n = next;
			}
		}

		UZoneInfo* levelInfo = UObject::TryCast<UZoneInfo>(world.levelInfo);
		for (const vec3& point : { start, end })
		{
			TraceHit pointHit;
			// CheckPoint returns true when the box fits at the point. The location it leaves in
			// the hit is printed as the push.
			const bool free = ModelCollider::CheckPoint(pointHit, collider, point, extent);
			const PointRegion region = model->FindRegion(point, levelInfo);
			LogMessage(Format(400, "HP1 sweep point (%.2f,%.2f,%.2f): %s zone=%d leaf=%d push=(%.2f,%.2f,%.2f) normal=(%.3f,%.3f,%.3f)", double(point.x), double(point.y),
				double(point.z), free ? "free" : "blocked", int(region.ZoneNumber), region.iLeaf, double(pointHit.Location.x), double(pointHit.Location.y),
				double(pointHit.Location.z), double(pointHit.Normal.x), double(pointHit.Normal.y), double(pointHit.Normal.z)));
		}

		// The level is not null here, since the model was reached through it. The end comes before
		// the start, as in Trace above.
		const Array<TraceHit> hits = CollectTraceHits(level->Collision, end, start, extent, true, UObject::TryCast<UActor>(world.levelInfo));
		for (const TraceHit& actorHit : hits)
		{
			LogMessage(Format(400, "HP1 sweep actor %s time=%.4f loc=(%.2f,%.2f,%.2f) normal=(%.3f,%.3f,%.3f)",
				actorHit.Actor ? actorHit.Actor->Name.ToString().c_str() : "none", double(actorHit.Time), double(actorHit.Location.x), double(actorHit.Location.y),
				double(actorHit.Location.z), double(actorHit.Normal.x), double(actorHit.Normal.y), double(actorHit.Normal.z)));
		}
	}

	// For each actor with exactly this name, first lists the nodes of its brush and then the leaf
	// hulls that the nodes refer to.
	void DumpHull(const std::string& name)
	{
		for (UActor* actor : ExecActors())
		{
			if (actor->Name.ToString() != name)
				continue;
			UModel* brush = BrushModel(actor);
			if (!brush)
				continue;
			const std::string actorName = actor->Name.ToString();
			// Points into actorName, which must therefore live as long as the label is used.
			const char* label = actorName.c_str();
			ModelCollider collider(actor);
			LogMessage(Format(400, "HP1 hull %s RootOutside=%d", label, brush->RootOutside));
			for (uint64_t n = 0; n < brush->Nodes.Size(); n++)
			{
				const BspNode& node = brush->Nodes[n];
				const vec4 plane = PlaneToModelSpace(collider, NodePlane(node));
				LogMessage(Format(400, "HP1 hull %s bsp node=%d plane=(%.3f,%.3f,%.3f,%.2f) front=%d back=%d coplanar=%d verts=%d flags=0x%02x surf=%d", label, int(n),
					double(plane.x), double(plane.y), double(plane.z), double(plane.w), node.Front, node.Back, node.Coplanar, int(node.VertexCount), unsigned(node.Flags),
					node.Surface));
			}
			for (uint64_t n = 0; n < brush->Nodes.Size(); n++)
			{
				// The bound is the position in LeafHulls where the node's hull starts; -1 means
				// the node has none.
				const int32_t bound = brush->Nodes[n].CollisionBound;
				if (bound == -1)
					continue;
				const std::string where = "node " + std::to_string(n);
				int64_t index = bound;
				// A hull is a run of node entries, a -1, and six box values. With a bound of 40
				// and five planes, the entries are 40 to 44, the terminator is 45 and the box
				// fills 46 to 51.
				for (int k = 0;; k++, index++)
				{
					if (!InRange(brush->LeafHulls, index))
						return BadIndex("hull", where + " leaf hull", index);
					const int32_t entry = brush->LeafHulls[index];
					// Must come before the flag test: -1 has bit 30 set too and would read as a
					// flipped node with a negative index.
					if (entry == -1)
						break;
					// Bit 30 marks a plane to be used from its other side, and the remaining bits
					// are the node index: 0x40000007 is node 7, flipped.
					const bool flipped = (entry & (1 << 30)) != 0;
					const int32_t named = entry & ~(1 << 30);
					if (!InRange(brush->Nodes, named))
						return BadIndex("hull", where + " leaf hull node", named);
					vec4 plane = PlaneToModelSpace(collider, NodePlane(brush->Nodes[named]));
					// Negating all four values keeps the plane in place and turns its normal
					// round.
					if (flipped)
						plane = vec4(-plane.x, -plane.y, -plane.z, -plane.w);
					LogMessage(Format(400, "HP1 hull %s node=%d plane %d (node %d%s): (%.3f,%.3f,%.3f,%.2f)", label, int(n), k, named, flipped ? " flipped" : "",
						double(plane.x), double(plane.y), double(plane.z), double(plane.w)));
				}
				// The six floats of the hull's box follow the terminator.
				if (!InRange(brush->LeafHulls, index + 6))
					return BadIndex("hull", where + " hull box", index + 6);
				// The box values are floats stored bit for bit in a list of integers, so they are
				// copied as bytes; a numeric conversion would change them.
				float box[6];
				std::memcpy(box, &brush->LeafHulls[index + 1], sizeof(box));
				LogMessage(Format(400, "HP1 hull %s node=%d box (%.1f,%.1f,%.1f)-(%.1f,%.1f,%.1f)", label, int(n), double(box[0]), double(box[1]), double(box[2]),
					double(box[3]), double(box[4]), double(box[5])));
			}
		}
	}
}
