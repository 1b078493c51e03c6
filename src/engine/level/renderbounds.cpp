// The render box of an actor and its filing at a node of the level's BSP
// tree, where the scene renderer finds the actors to draw.

#include "level/actor.h"

#include "core/coords.h"
#include "core/mat.h"
#include "core/runninggame.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "level/storyhooks.h"
#include "package/meshes.h"
#include "package/textures.h"

#include <algorithm>
#include <cmath>

namespace
{
	enum DrawTypes : uint8_t
	{
		DrawSprite = 1,
		DrawMesh = 2,
		DrawBrush = 3,
		DrawSpriteAnimOnce = 7,
		DrawParticleSystem = 8,
	};

	mat4 Translation(const vec3& v)
	{
		return mat4::Translate(v.x, v.y, v.z);
	}

	// A mesh's own placement; a mesh whose transform was never computed (all
	// zeros) is taken as it is stored.
	mat4 MeshPlacement(const UMesh* mesh)
	{
		const mat4& m = mesh->MeshTransform;
		bool computed = std::any_of(std::begin(m.Matrix), std::end(m.Matrix), [](float value) { return value != 0.0f; });
		return computed ? m : mat4::Identity();
	}

	Box PointAtOrigin()
	{
		return Box{ vec3(), vec3(), true };
	}

	Box SpriteBox(UActor* actor)
	{
		auto* texture = UObject::TryCast<UTexture>(actor->Texture());
		if (!texture)
			return PointAtOrigin();
		float half = float(std::max(texture->USize(), texture->VSize())) * 0.5f * actor->DrawScale();
		vec3 extent(half, half, half);
		return Box{ actor->Location() - extent, actor->Location() + extent, true };
	}

	Box MeshBox(UActor* actor)
	{
		auto* mesh = UObject::TryCast<UMesh>(actor->Mesh());
		if (!mesh)
			return PointAtOrigin();
		if (auto* skeletal = UObject::TryCast<USkeletalMesh>(mesh); skeletal && RunningGame().IsHarryPotter())
		{
			// The story titles box their skeletal actors as posed.
			Box box;
			StoryActorHooks* hooks = GetStoryActorHooks();
			if (hooks && hooks->GetRenderBox(actor, skeletal, box))
				return box;
		}
		float scale = actor->DrawScale();
		mat4 m = Translation(actor->PrePivot() + actor->Location());
		m = mat4::Multiply(m, Coords::FromRotator(actor->Rotation()).AxesMatrix());
		m = mat4::Multiply(m, mat4::Scale(scale, scale, scale));
		m = mat4::Multiply(m, MeshPlacement(mesh));
		return mesh->PrimitiveBox.TransformBy(m);
	}

	// The story titles box their particle effects around the source and
	// the live particles; elsewhere the effect is a point at the origin.
	Box ParticleSystemBox(UActor* actor)
	{
		Box box;
		StoryActorHooks* hooks = RunningGame().IsHarryPotter() ? GetStoryActorHooks() : nullptr;
		if (hooks && hooks->GetRenderBox(actor, nullptr, box))
			return box;
		return PointAtOrigin();
	}

	Box BrushBox(UActor* actor)
	{
		auto* mover = UObject::TryCast<UMover>(actor);
		auto* brush = UObject::TryCast<UModel>(actor->Brush());
		if (!mover || !brush)
			return PointAtOrigin();
		vec3 scale = mover->MainScale<vec3>();
		mat4 m = Translation(actor->Location());
		m = mat4::Multiply(m, Coords::FromRotator(actor->Rotation()).AxesMatrix());
		m = mat4::Multiply(m, mat4::Scale(scale.x, scale.y, scale.z));
		m = mat4::Multiply(m, Translation(-actor->PrePivot()));
		return brush->PrimitiveBox.TransformBy(m);
	}

	Box ComputeRenderBox(UActor* actor)
	{
		switch (actor->DrawType())
		{
		case DrawSprite:
		case DrawSpriteAnimOnce:
			return SpriteBox(actor);
		case DrawMesh:
			return MeshBox(actor);
		case DrawBrush:
			return BrushBox(actor);
		case DrawParticleSystem:
			return ParticleSystemBox(actor);
		default:
			return PointAtOrigin();
		}
	}

	// The node where a walk down from the root stops: the first whose plane
	// cuts the box, or the last one before a missing child. A walk takes at
	// most as many steps as the model has nodes, so a hostile tree that leads
	// in a circle ends; a child index outside the nodes ends it too.
	BspNode* NodeForBox(UModel* model, const Box& box)
	{
		Array<BspNode>& nodes = model->Nodes;
		const vec3 center = (box.Min + box.Max) * 0.5f;
		const vec3 extent = (box.Max - box.Min) * 0.5f;
		int64_t index = 0;
		for (uint64_t step = 0; step < nodes.Count; step++)
		{
			const BspNode& node = nodes[uint64_t(index)];
			const vec3 normal(node.Plane[0], node.Plane[1], node.Plane[2]);
			const float distance = dot(normal, center) - node.Plane[3];
			const float reach = std::abs(normal.x) * extent.x + std::abs(normal.y) * extent.y + std::abs(normal.z) * extent.z;
			int64_t child = -1;
			if (distance - reach > 0.0f)
				child = node.Front;
			else if (distance + reach < 0.0f)
				child = node.Back;
			if (child < 0 || uint64_t(child) >= nodes.Count)
				break;
			index = child;
		}
		return &nodes[uint64_t(index)];
	}
}

void UActor::UpdateRenderBounds()
{
	Box box = ComputeRenderBox(this);
	if (BspLink.Node && box.Min == BspLink.BoxMin && box.Max == BspLink.BoxMax)
		return;

	UnlinkRenderNode();
	BspLink.BoxMin = box.Min;
	BspLink.BoxMax = box.Max;

	ULevel* level = GetLevel();
	UModel* model = level ? level->Model : nullptr;
	if (!model || model->Nodes.Count == 0)
		return;
	BspNode* node = NodeForBox(model, box);
	BspLink.Node = node;
	BspLink.Prev = nullptr;
	BspLink.Next = node->FiledActors;
	if (BspLink.Next)
		BspLink.Next->BspLink.Prev = this;
	node->FiledActors = this;
}

void UActor::UnlinkRenderNode()
{
	BspNode* node = BspLink.Node;
	if (!node)
		return;
	if (BspLink.Prev)
		BspLink.Prev->BspLink.Next = BspLink.Next;
	else if (node->FiledActors == this)
		node->FiledActors = BspLink.Next;
	if (BspLink.Next)
		BspLink.Next->BspLink.Prev = BspLink.Prev;
	BspLink.Node = nullptr;
	BspLink.Prev = nullptr;
	BspLink.Next = nullptr;
}
