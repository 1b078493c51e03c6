/*
 * Describes five script classes of the "Core" package to the binding pass, so that native code can
 * reach their properties through process-wide offset tables. Rows pair a script property name with
 * a slot in the matching offset struct, and a table descriptor joins those rows to the struct
 * instance and its size. Nothing is looked up here: AddCoreBoundTables only registers the
 * descriptors, and the slots get their values when BindPropertyOffsets runs with a package
 * manager. The registration must therefore come before that pass.
 */
#include "native/nativeinstall.h"
#include "native/propertybinding.h"

#include "package/propertyoffsets_core.h"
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
	// Short names that keep each row on one line; the unnamed namespace lets other source files
	// define their own Every without a clash.
	constexpr MemberCondition Every = MemberCondition::EveryGame;
	constexpr MemberCondition Unreal227Patch11 = MemberCondition::Unreal227Patch11;
	// Exact complement of the condition above, so for a given game one of the two holds and the
	// other fails.
	constexpr MemberCondition NotUnreal227Patch11 = MemberCondition::NotUnreal227Patch11;

	// The last three rows depend on the version: with patch 11 ObjectIndex and ObjectArchetype are
	// looked up, otherwise ObjectInternal is. The pass skips a row whose condition fails and
	// leaves its slot as it was, so a slot is only meaningful under its own condition.
	const BoundMember ObjectMembers[] = {
		{ "Class", offsetof(PropertyOffsets_Object, Class), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Name", offsetof(PropertyOffsets_Object, Name), Every, ValueKind::Name, sizeof(NameString) },
		{ "ObjectFlags", offsetof(PropertyOffsets_Object, ObjectFlags), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Outer", offsetof(PropertyOffsets_Object, Outer), Every, ValueKind::Object, sizeof(UObject*) },
		{ "ObjectInternal", offsetof(PropertyOffsets_Object, ObjectInternal), NotUnreal227Patch11, UnfixedKind, 0 },
		{ "ObjectIndex", offsetof(PropertyOffsets_Object, ObjectIndex), Unreal227Patch11, UnfixedKind, 0 },
		{ "ObjectArchetype", offsetof(PropertyOffsets_Object, ObjectArchetype), Unreal227Patch11, UnfixedKind, 0 },
	};

	// HelpDesc and HelpParm are fixed arrays: the kind names the element, while the size covers
	// all 16 strings. Bools state the size of their 32-bit word, not sizeof(bool).
	const BoundMember CommandletMembers[] = {
		{ "HelpCmd", offsetof(PropertyOffsets_Commandlet, HelpCmd), Every, ValueKind::String, sizeof(std::string) },
		{ "HelpDesc", offsetof(PropertyOffsets_Commandlet, HelpDesc), Every, ValueKind::String, sizeof(PropertyArray<std::string, 16>) },
		{ "HelpOneLiner", offsetof(PropertyOffsets_Commandlet, HelpOneLiner), Every, ValueKind::String, sizeof(std::string) },
		{ "HelpParm", offsetof(PropertyOffsets_Commandlet, HelpParm), Every, ValueKind::String, sizeof(PropertyArray<std::string, 16>) },
		{ "HelpUsage", offsetof(PropertyOffsets_Commandlet, HelpUsage), Every, ValueKind::String, sizeof(std::string) },
		{ "HelpWebLink", offsetof(PropertyOffsets_Commandlet, HelpWebLink), Every, ValueKind::String, sizeof(std::string) },
		{ "IsClient", offsetof(PropertyOffsets_Commandlet, IsClient), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "IsEditor", offsetof(PropertyOffsets_Commandlet, IsEditor), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "IsServer", offsetof(PropertyOffsets_Commandlet, IsServer), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "LazyLoad", offsetof(PropertyOffsets_Commandlet, LazyLoad), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "LogToStdout", offsetof(PropertyOffsets_Commandlet, LogToStdout), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "ShowBanner", offsetof(PropertyOffsets_Commandlet, ShowBanner), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "ShowErrorCount", offsetof(PropertyOffsets_Commandlet, ShowErrorCount), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// No kind or size is fixed for this member; code reading it must name the type itself.
	const BoundMember SubsystemMembers[] = {
		{ "ExecVtbl", offsetof(PropertyOffsets_Subsystem, ExecVtbl), Every, UnfixedKind, 0 },
	};

	const BoundMember HelloWorldCommandletMembers[] = {
		{ "intparm", offsetof(PropertyOffsets_HelloWorldCommandlet, intparm), Every, ValueKind::Int, sizeof(int32_t) },
		{ "strparm", offsetof(PropertyOffsets_HelloWorldCommandlet, strparm), Every, ValueKind::String, sizeof(std::string) },
	};

	const BoundMember SimpleCommandletMembers[] = {
		{ "intparm", offsetof(PropertyOffsets_SimpleCommandlet, intparm), Every, ValueKind::Int, sizeof(int32_t) },
	};
}

// Holds addresses and compile-time constants only, so it is ready before any install function
// runs.
const BoundTable ObjectTable = { "Core", "Object", TableCondition::EveryGame, &PropOffsets_Object, sizeof(PropOffsets_Object), ObjectMembers, std::size(ObjectMembers) };
const BoundTable CommandletTable = { "Core", "Commandlet", TableCondition::EveryGame, &PropOffsets_Commandlet, sizeof(PropOffsets_Commandlet), CommandletMembers, std::size(CommandletMembers) };
const BoundTable SubsystemTable = { "Core", "Subsystem", TableCondition::EveryGame, &PropOffsets_Subsystem, sizeof(PropOffsets_Subsystem), SubsystemMembers, std::size(SubsystemMembers) };
const BoundTable HelloWorldCommandletTable = { "Core", "HelloWorldCommandlet", TableCondition::EveryGame, &PropOffsets_HelloWorldCommandlet, sizeof(PropOffsets_HelloWorldCommandlet), HelloWorldCommandletMembers, std::size(HelloWorldCommandletMembers) };
const BoundTable SimpleCommandletTable = { "Core", "SimpleCommandlet", TableCondition::EveryGame, &PropOffsets_SimpleCommandlet, sizeof(PropOffsets_SimpleCommandlet), SimpleCommandletMembers, std::size(SimpleCommandletMembers) };

// Calling this again is harmless, since AddBoundTables recognises a descriptor by its address and
// keeps it once.
void AddCoreBoundTables()
{
	static const BoundTable* const tables[] = {
		&ObjectTable,
		&CommandletTable,
		&SubsystemTable,
		&HelloWorldCommandletTable,
		&SimpleCommandletTable,
	};
	AddBoundTables(tables);
}
