#include "render/renderinstall.h"
#include "native/propertybinding.h"

#include "render/propertyoffsets_render.h"
#include "core/color.h"
#include "core/coords.h"
#include "core/rotator.h"
#include "package/scriptarray.h"
#include "package/uproperty.h"
#include "core/vec.h"

#include <cstddef>
#include <iterator>
#include <string>

namespace
{
	constexpr MemberCondition Every = MemberCondition::EveryGame;

	const BoundMember RenderIteratorMembers[] = {
		{ "Frame", offsetof(PropertyOffsets_RenderIterator, Frame), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Index", offsetof(PropertyOffsets_RenderIterator, Index), Every, ValueKind::Int, sizeof(int32_t) },
		{ "MaxItems", offsetof(PropertyOffsets_RenderIterator, MaxItems), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Observer", offsetof(PropertyOffsets_RenderIterator, Observer), Every, ValueKind::Object, sizeof(UObject*) },
	};
}

const BoundTable RenderIteratorTable = { "Engine", "RenderIterator", TableCondition::EveryGame, &PropOffsets_RenderIterator, sizeof(PropOffsets_RenderIterator), RenderIteratorMembers, std::size(RenderIteratorMembers) };

void AddRenderBoundTables()
{
	static const BoundTable* const tables[] = {
		&RenderIteratorTable,
	};
	AddBoundTables(tables);
}
