/*
 * Describes, as constant data, which script properties of two Engine classes are bound and which
 * PropertyOffset member belongs to each. A row pairs a property name with a member's position in
 * its offsets struct and the kind and size of the value; a table adds the class, the process-wide
 * instance and the row count. AddRenderBoundTables passes both tables to AddBoundTables, and
 * nothing here writes an offset itself.
 */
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
	// Keeps the rows short; no member below depends on which game is running.
	constexpr MemberCondition Every = MemberCondition::EveryGame;

	// The offsetof values are positions inside PropertyOffsets_Canvas, not inside the script
	// object: BigFont is at 0 and ClipX one sizeof(PropertyOffset) later. The sizes are those of
	// the native value, so a Bool row says four bytes (uint32_t) while the Byte row for Style says
	// one. FramePtr and RenderPtr use UnfixedKind with size 0, so their rows state no width. A
	// property added to the struct needs a row here as well, since the compiler does not notice a
	// missing one.
	const BoundMember CanvasMembers[] = {
		{ "BigFont", offsetof(PropertyOffsets_Canvas, BigFont), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ClipX", offsetof(PropertyOffsets_Canvas, ClipX), Every, ValueKind::Float, sizeof(float) },
		{ "ClipY", offsetof(PropertyOffsets_Canvas, ClipY), Every, ValueKind::Float, sizeof(float) },
		{ "CurX", offsetof(PropertyOffsets_Canvas, CurX), Every, ValueKind::Float, sizeof(float) },
		{ "CurY", offsetof(PropertyOffsets_Canvas, CurY), Every, ValueKind::Float, sizeof(float) },
		{ "CurYL", offsetof(PropertyOffsets_Canvas, CurYL), Every, ValueKind::Float, sizeof(float) },
		{ "DrawColor", offsetof(PropertyOffsets_Canvas, DrawColor), Every, ValueKind::Color, sizeof(Color) },
		{ "Font", offsetof(PropertyOffsets_Canvas, Font), Every, ValueKind::Object, sizeof(UObject*) },
		{ "FramePtr", offsetof(PropertyOffsets_Canvas, FramePtr), Every, UnfixedKind, 0 },
		{ "LargeFont", offsetof(PropertyOffsets_Canvas, LargeFont), Every, ValueKind::Object, sizeof(UObject*) },
		{ "MedFont", offsetof(PropertyOffsets_Canvas, MedFont), Every, ValueKind::Object, sizeof(UObject*) },
		{ "OrgX", offsetof(PropertyOffsets_Canvas, OrgX), Every, ValueKind::Float, sizeof(float) },
		{ "OrgY", offsetof(PropertyOffsets_Canvas, OrgY), Every, ValueKind::Float, sizeof(float) },
		{ "RenderPtr", offsetof(PropertyOffsets_Canvas, RenderPtr), Every, UnfixedKind, 0 },
		{ "SizeX", offsetof(PropertyOffsets_Canvas, SizeX), Every, ValueKind::Int, sizeof(int32_t) },
		{ "SizeY", offsetof(PropertyOffsets_Canvas, SizeY), Every, ValueKind::Int, sizeof(int32_t) },
		{ "SmallFont", offsetof(PropertyOffsets_Canvas, SmallFont), Every, ValueKind::Object, sizeof(UObject*) },
		{ "SpaceX", offsetof(PropertyOffsets_Canvas, SpaceX), Every, ValueKind::Float, sizeof(float) },
		{ "SpaceY", offsetof(PropertyOffsets_Canvas, SpaceY), Every, ValueKind::Float, sizeof(float) },
		{ "Style", offsetof(PropertyOffsets_Canvas, Style), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "Viewport", offsetof(PropertyOffsets_Canvas, Viewport), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Z", offsetof(PropertyOffsets_Canvas, Z), Every, ValueKind::Float, sizeof(float) },
		{ "bCenter", offsetof(PropertyOffsets_Canvas, bCenter), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bNoSmooth", offsetof(PropertyOffsets_Canvas, bNoSmooth), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	const BoundMember RenderIteratorMembers[] = {
		{ "Frame", offsetof(PropertyOffsets_RenderIterator, Frame), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Index", offsetof(PropertyOffsets_RenderIterator, Index), Every, ValueKind::Int, sizeof(int32_t) },
		{ "MaxItems", offsetof(PropertyOffsets_RenderIterator, MaxItems), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Observer", offsetof(PropertyOffsets_RenderIterator, Observer), Every, ValueKind::Object, sizeof(UObject*) },
	};
}

// The instance is an inline variable, so its address is the same in every source file that
// includes the header. std::size takes the count from the array, 24 rows here, so it follows when
// rows are added or removed.
const BoundTable CanvasTable = { "Engine", "Canvas", TableCondition::EveryGame, &PropOffsets_Canvas, sizeof(PropOffsets_Canvas), CanvasMembers, std::size(CanvasMembers) };
const BoundTable RenderIteratorTable = { "Engine", "RenderIterator", TableCondition::EveryGame, &PropOffsets_RenderIterator, sizeof(PropOffsets_RenderIterator), RenderIteratorMembers, std::size(RenderIteratorMembers) };

void AddRenderBoundTables()
{
	// Static storage keeps the array of pointers valid after this function returns. A new table
	// has to be listed here too, as defining it does not register it.
	static const BoundTable* const tables[] = {
		&CanvasTable,
		&RenderIteratorTable,
	};
	AddBoundTables(tables);
}
