// The story titles' TraceTexture: the texture and flags of the first world
// surface that a line meets in the level the engine runs.
#include "harrypotter/hptracetexture.h"

#include "level/actor.h"
#include "level/collisionhash.h"
#include "level/level.h"
#include "level/model.h"
#include "package/textures.h"
#include "render/renderhost.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"

#include <functional>
#include <optional>

namespace
{
	// The surface that a hit struck, in the model the hit's node belongs to
	// (the level's, or a mover's brush); null for a hit without one, or one
	// whose node or surface lies outside that model.
	const BspSurface* HitSurface(CollisionHash* hash, const CollisionHit& hit)
	{
		if (!hit.SurfaceNode || !hit.Actor)
			return nullptr;
		UModel* model = hit.Actor == hash->WorldActor ? hash->Model : UObject::TryCast<UModel>(hit.Actor->Brush());
		if (!model || model->Nodes.Count == 0)
			return nullptr;
		const BspNode* first = &model->Nodes[0];
		std::less<const BspNode*> before;
		if (before(hit.SurfaceNode, first) || !before(hit.SurfaceNode, first + model->Nodes.Count))
			return nullptr;
		const int32_t surface = hit.SurfaceNode->Surface;
		if (surface < 0 || uint64_t(surface) >= model->Surfaces.Count)
			return nullptr;
		return &model->Surfaces[uint64_t(surface)];
	}

	void TraceTextureNative(UObject* /*self*/, vec3 end, vec3 start, int32_t& flags, std::optional<bool> /*unused*/, UObject*& texture)
	{
		ULevel* level = RenderHost::Get().CurrentLevel();
		UTexture* found = nullptr;
		HPNatives::TraceTexture(level ? &level->Collision : nullptr, end, start, flags, found);
		texture = found;
	}
}

void HPNatives::TraceTexture(CollisionHash* hash, const vec3& end, const vec3& start, int32_t& flags, UTexture*& texture)
{
	flags = 0;
	texture = nullptr;
	if (!hash)
		return;
	for (const CollisionHit& hit : hash->TraceHits(start, end, 0.0f, 0.0f, false, true, false))
	{
		const BspSurface* surface = HitSurface(hash, hit);
		if (!surface)
			continue;
		uint32_t bits = surface->PolyFlags;
		texture = surface->Texture;
		// The texture's bool flags share one word with its bInvisible.
		if (texture)
			bits |= *texture->bInvisible().Word();
		flags = int32_t(bits);
		return;
	}
}

void HPTraceTextureNatives::RegisterNatives()
{
	NativeFunctions::ReplaceNative(285, [] { RegisterVMNativeFunc_5("Actor", "TraceTexture", &TraceTextureNative, 285); });
}
