// What RegisterObjectNatives enters for each kind of launch record: which name
// holds which native index, and which natives are bound by name, checked
// against the whole table of Object natives with its game conditions. Every
// registration is observed (registrationobserver.h), so the test sees the
// names as well as the occupied slots.

#include "core/gamelaunchinfo.h"
#include "core/runninggame.h"
#include "natives/nativeregistrars.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "registrationfixture.h"
#include "registrationobserver.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
	// When a row of the table is registered.
	enum class When
	{
		All,
		// Together with V219 this splits the engine versions without a gap or an overlap: 219
		// falls under V219, 220 under V220.
		V220,
		V219,
		U227,
		// This and U227NotP11 divide U227 between them, so a 227 record expects one name for index
		// 606, not two.
		U227p11,
		U227NotP11,
		DeusEx,
		// Holds for either of the two games that IsHP1 and IsHP2 recognise.
		HP,
		UT,
		// A narrower case of UT: a record that meets it also gets the UT row, so it expects both
		// 322 and 323.
		UT469,
		Nerf
	};

	// One registration that is expected when its condition holds. A name may stand in several
	// rows: at engine 219 Len is expected at 125 and at 204, while Asc has one row for each side
	// of version 220.
	struct Row
	{
		// Compared after lower-casing both sides, so a difference in case between this table and
		// the registrar does not fail the test.
		const char* Name;
		// A positive value is a slot in the numbered table. Zero means the native has no number
		// and is bound by its name.
		int32_t Index;
		When Condition;
	};

	// The index of the string ">" in the first numbering: the one the games'
	// Core packages give Greater_StrStr.
	constexpr int32_t GreaterStrStrIndex = 116;

	// The order of the rows has no effect, since the test sorts them into a map and a set. What
	// matters is that the rows holding for one record do not share an index, or a name when the
	// index is zero. An index may appear twice if the conditions exclude each other: 168 is
	// ComplementEqual_StrStr up to engine 219 and At_StrStr from 220. A new row has to keep to
	// this for the records in LaunchRecords.
	const Row Table[] = {
		// Operators, every game.
		{ "Add_FloatFloat", 174, When::All },
		{ "Add_IntInt", 146, When::All },
		{ "Add_RotatorRotator", 316, When::All },
		{ "Add_VectorVector", 215, When::All },
		{ "AddAdd_Byte", 139, When::All },
		{ "AddAdd_Int", 165, When::All },
		{ "AddAdd_PreByte", 137, When::All },
		{ "AddAdd_PreInt", 163, When::All },
		{ "AddEqual_ByteByte", 135, When::All },
		{ "AddEqual_FloatFloat", 184, When::All },
		{ "AddEqual_IntInt", 161, When::All },
		{ "AddEqual_RotatorRotator", 318, When::All },
		{ "AddEqual_VectorVector", 223, When::All },
		{ "And_IntInt", 156, When::All },
		{ "AndAnd_BoolBool", 130, When::All },
		{ "Complement_PreInt", 141, When::All },
		{ "ComplementEqual_FloatFloat", 210, When::All },
		{ "Cross_VectorVector", 220, When::All },
		{ "Divide_FloatFloat", 172, When::All },
		{ "Divide_IntInt", 145, When::All },
		{ "Divide_RotatorFloat", 289, When::All },
		{ "Divide_VectorFloat", 214, When::All },
		{ "DivideEqual_ByteByte", 134, When::All },
		{ "DivideEqual_FloatFloat", 183, When::All },
		{ "DivideEqual_IntFloat", 160, When::All },
		{ "DivideEqual_RotatorFloat", 291, When::All },
		{ "DivideEqual_VectorFloat", 222, When::All },
		{ "Dot_VectorVector", 219, When::All },
		{ "EqualEqual_BoolBool", 242, When::All },
		{ "EqualEqual_FloatFloat", 180, When::All },
		{ "EqualEqual_IntInt", 154, When::All },
		{ "EqualEqual_RotatorRotator", 142, When::All },
		{ "EqualEqual_VectorVector", 217, When::All },
		{ "Greater_FloatFloat", 177, When::All },
		{ "Greater_IntInt", 151, When::All },
		{ "GreaterEqual_FloatFloat", 179, When::All },
		{ "GreaterEqual_IntInt", 153, When::All },
		{ "GreaterGreater_IntInt", 149, When::All },
		{ "GreaterGreater_VectorRotator", 276, When::All },
		{ "GreaterGreaterGreater_IntInt", 196, When::All },
		{ "Less_FloatFloat", 176, When::All },
		{ "Less_IntInt", 150, When::All },
		{ "LessEqual_FloatFloat", 178, When::All },
		{ "LessEqual_IntInt", 152, When::All },
		{ "LessLess_IntInt", 148, When::All },
		{ "LessLess_VectorRotator", 275, When::All },
		{ "Multiply_FloatFloat", 171, When::All },
		{ "Multiply_FloatRotator", 288, When::All },
		{ "Multiply_FloatVector", 213, When::All },
		{ "Multiply_IntInt", 144, When::All },
		{ "Multiply_RotatorFloat", 287, When::All },
		{ "Multiply_VectorFloat", 212, When::All },
		{ "Multiply_VectorVector", 296, When::All },
		{ "MultiplyEqual_ByteByte", 133, When::All },
		{ "MultiplyEqual_FloatFloat", 182, When::All },
		{ "MultiplyEqual_IntFloat", 159, When::All },
		{ "MultiplyEqual_RotatorFloat", 290, When::All },
		{ "MultiplyEqual_VectorFloat", 221, When::All },
		{ "MultiplyEqual_VectorVector", 297, When::All },
		{ "MultiplyMultiply_FloatFloat", 170, When::All },
		{ "Not_PreBool", 129, When::All },
		{ "NotEqual_BoolBool", 243, When::All },
		{ "NotEqual_FloatFloat", 181, When::All },
		{ "NotEqual_IntInt", 155, When::All },
		{ "NotEqual_RotatorRotator", 203, When::All },
		{ "NotEqual_VectorVector", 218, When::All },
		{ "Or_IntInt", 158, When::All },
		{ "OrOr_BoolBool", 132, When::All },
		{ "Percent_FloatFloat", 173, When::All },
		{ "Subtract_FloatFloat", 175, When::All },
		{ "Subtract_IntInt", 147, When::All },
		{ "Subtract_PreFloat", 169, When::All },
		{ "Subtract_PreInt", 143, When::All },
		{ "Subtract_PreVector", 211, When::All },
		{ "Subtract_RotatorRotator", 317, When::All },
		{ "Subtract_VectorVector", 216, When::All },
		{ "SubtractEqual_ByteByte", 136, When::All },
		{ "SubtractEqual_FloatFloat", 185, When::All },
		{ "SubtractEqual_IntInt", 162, When::All },
		{ "SubtractEqual_RotatorRotator", 319, When::All },
		{ "SubtractEqual_VectorVector", 224, When::All },
		{ "SubtractSubtract_Byte", 140, When::All },
		{ "SubtractSubtract_Int", 166, When::All },
		{ "SubtractSubtract_PreByte", 138, When::All },
		{ "SubtractSubtract_PreInt", 164, When::All },
		{ "Xor_IntInt", 157, When::All },
		{ "XorXor_BoolBool", 131, When::All },
		// Math, vectors, rotators, every game.
		{ "Abs", 186, When::All },
		{ "Atan", 190, When::All },
		{ "Clamp", 251, When::All },
		{ "Cos", 188, When::All },
		{ "Exp", 191, When::All },
		{ "FClamp", 246, When::All },
		{ "FMax", 245, When::All },
		{ "FMin", 244, When::All },
		{ "FRand", 195, When::All },
		{ "GetAxes", 229, When::All },
		{ "GetUnAxes", 230, When::All },
		{ "Invert", 227, When::All },
		{ "Lerp", 247, When::All },
		{ "Loge", 192, When::All },
		{ "Max", 250, When::All },
		{ "Min", 249, When::All },
		{ "MirrorVectorByNormal", 300, When::All },
		{ "Normal", 226, When::All },
		{ "Normalize", 0, When::All },
		{ "OrthoRotation", 0, When::All },
		{ "Rand", 167, When::All },
		{ "RandRange", 1033, When::All },
		{ "RotRand", 320, When::All },
		{ "Sin", 187, When::All },
		{ "Smerp", 248, When::All },
		{ "Sqrt", 193, When::All },
		{ "Square", 194, When::All },
		{ "Tan", 189, When::All },
		{ "VRand", 252, When::All },
		{ "VSize", 225, When::All },
		// Strings and names, every game.
		{ "Caps", 235, When::All },
		{ "ComplementEqual_StrStr", 124, When::All },
		{ "Concat_StrStr", 112, When::All },
		{ "EqualEqual_NameName", 254, When::All },
		{ "EqualEqual_StrStr", 122, When::All },
		{ "Greater_StrStr", GreaterStrStrIndex, When::All },
		{ "GreaterEqual_StrStr", 121, When::All },
		{ "Left", 128, When::All },
		{ "Len", 125, When::All },
		{ "Less_StrStr", 115, When::All },
		{ "LessEqual_StrStr", 120, When::All },
		{ "Mid", 127, When::All },
		{ "NotEqual_NameName", 255, When::All },
		{ "NotEqual_StrStr", 123, When::All },
		{ "Right", 234, When::All },
		// Objects, classes, states, every game.
		{ "ClassIsChildOf", 258, When::All },
		{ "Disable", 118, When::All },
		{ "Enable", 117, When::All },
		{ "EqualEqual_ObjectObject", 114, When::All },
		{ "GetEnum", 0, When::All },
		{ "GetStateName", 284, When::All },
		{ "GotoState", 113, When::All },
		{ "IsA", 303, When::All },
		{ "IsInState", 281, When::All },
		{ "NotEqual_ObjectObject", 119, When::All },
		// Properties, localisation, log, configuration, every game.
		{ "GetPropertyText", 0, When::All },
		{ "Localize", 0, When::All },
		{ "Log", 231, When::All },
		{ "SetPropertyText", 0, When::All },
		{ "Warn", 232, When::All },
		{ "ResetConfig", 0, When::All },
		{ "StaticSaveConfig", 0, When::All },
		// The variants chosen in place.
		{ "Asc", 237, When::V220 },
		{ "Asc", 0, When::V219 },
		{ "Chr", 236, When::V220 },
		{ "Chr", 0, When::V219 },
		{ "DynamicLoadObject", 0, When::All },
		{ "InStr", 126, When::All },
		{ "SaveConfig", 536, When::All },
		// Unreal 227.
		{ "Add_QuatQuat", 613, When::U227 },
		{ "AddEqual_QuatQuat", 615, When::U227 },
		{ "And_RotatorRotator", 607, When::U227 },
		{ "Complement_PreQuat", 619, When::U227 },
		{ "DivideEqual_CoordsRotator", 333, When::U227 },
		{ "DivideEqual_QuatFloat", 618, When::U227 },
		{ "Dot_QuatQuat", 622, When::U227 },
		{ "Multiply_CoordsCoords", 330, When::U227 },
		{ "Multiply_FloatQuat", 611, When::U227 },
		{ "Multiply_QuatFloat", 610, When::U227 },
		{ "Multiply_QuatQuat", 612, When::U227 },
		{ "MultiplyEqual_CoordsCoords", 331, When::U227 },
		{ "MultiplyEqual_CoordsRotator", 332, When::U227 },
		{ "MultiplyEqual_QuatFloat", 617, When::U227 },
		{ "MultiplyEqual_VectorCoords", 334, When::U227 },
		{ "Subtract_QuatQuat", 614, When::U227 },
		{ "SubtractEqual_QuatQuat", 616, When::U227 },
		{ "AlignQuatWith", 634, When::U227 },
		{ "Ceil", 635, When::U227 },
		{ "CoordsToQuat", 620, When::U227 },
		{ "GetUnitCoords", 335, When::U227 },
		{ "LerpRotation", 0, When::U227 },
		{ "LerpVector", 0, When::U227 },
		{ "MakeColor", 198, When::U227 },
		{ "MakeQuat", 606, When::U227p11 },
		{ "Quad", 606, When::U227NotP11 },
		{ "Normal2D", 274, When::U227 },
		{ "QuatError", 633, When::U227 },
		{ "QuatFromAxisAndAngle", 632, When::U227 },
		{ "QuatGetAngle", 627, When::U227 },
		{ "QuatGetAxis", 628, When::U227 },
		{ "QuatGetVect", 623, When::U227 },
		{ "QuatRotate", 629, When::U227 },
		{ "QuatSize", 625, When::U227 },
		{ "QuatSizeSquared", 624, When::U227 },
		{ "QuatSlerp", 631, When::U227 },
		{ "QuatToCoords", 621, When::U227 },
		{ "QuatToRotation", 605, When::U227 },
		{ "QuatVRotate", 630, When::U227 },
		{ "RandIntRange", 0, When::U227 },
		{ "RotationToQuat", 604, When::U227 },
		{ "SlerpRotation", 0, When::U227 },
		{ "TransformCoordsByNormal", 337, When::U227 },
		{ "TransformRotatorByNormal", 336, When::U227 },
		{ "VSize2D", 271, When::U227 },
		{ "VSize2DSq", 273, When::U227 },
		{ "VSizeSq", 253, When::U227 },
		{ "Divide", 638, When::U227 },
		{ "ExtractString", 639, When::U227 },
		{ "IntToStr", 325, When::U227 },
		{ "Locs", 238, When::U227 },
		{ "ReplaceStr", 239, When::U227 },
		{ "StartsWith", 392, When::U227 },
		{ "StringToName", 391, When::U227 },
		{ "AllFiles", 603, When::U227 },
		{ "AllLinkers", 636, When::U227 },
		{ "AllObjects", 602, When::U227 },
		{ "Array_Insert", 641, When::U227 },
		{ "Array_Remove", 642, When::U227 },
		{ "Array_Size", 640, When::U227 },
		{ "ExecFunctionStr", 390, When::U227 },
		{ "FindFunction", 646, When::U227 },
		{ "FindObject", 600, When::U227 },
		{ "FindObjectIndex", 644, When::U227 },
		{ "GetClassFlags", 649, When::U227 },
		{ "GetParentClass", 601, When::U227 },
		{ "SortArray", 240, When::U227 },
		{ "SortStaticArray", 241, When::U227 },
		{ "AppInEditor", 645, When::U227 },
		{ "AppSeconds", 643, When::U227 },
		{ "ClearConfig", 537, When::U227 },
		{ "ExportFullProperties", 0, When::U227 },
		{ "ImportFullProperties", 0, When::U227 },
		{ "GetDefaultObject", 637, When::U227 },
		// Deus Ex.
		{ "AllObjects", 1001, When::DeusEx },
		{ "CriticalDelete", 751, When::DeusEx },
		// The second numbering of the string natives up to engine 219; At_StrStr from 220.
		{ "Concat_StrStr", 228, When::V219 },
		{ "Less_StrStr", 197, When::V219 },
		{ "Greater_StrStr", 198, When::V219 },
		{ "LessEqual_StrStr", 199, When::V219 },
		{ "GreaterEqual_StrStr", 200, When::V219 },
		{ "EqualEqual_StrStr", 201, When::V219 },
		{ "NotEqual_StrStr", 202, When::V219 },
		{ "ComplementEqual_StrStr", 168, When::V219 },
		{ "Len", 204, When::V219 },
		{ "InStr", 205, When::V219 },
		{ "Mid", 206, When::V219 },
		{ "Left", 207, When::V219 },
		{ "Right", 208, When::V219 },
		{ "Caps", 209, When::V219 },
		{ "At_StrStr", 168, When::V220 },
		// The story titles, Unreal Tournament, Nerf Arena Blast.
		{ "GetLanguage", 0, When::HP },
		{ "ConcatEqual_StrStr", 322, When::UT },
		// What the 469 releases of Unreal Tournament add.
		{ "AtEqual_StrStr", 323, When::UT469 },
		{ "SubtractEqual_StrStr", 324, When::UT469 },
		{ "Locs", 238, When::UT469 },
		{ "Repl", 239, When::UT469 },
		{ "ClearConfig", 537, When::UT469 },
		{ "StaticClearConfig", 0, When::UT469 },
		{ "GetDefaultValue", 0, When::UT469 },
		{ "SetUTracing", 0, When::UT469 },
		{ "IsUTracing", 0, When::UT469 },
		{ "SetConfigString", 739, When::Nerf },
		{ "GetConfigString", 740, When::Nerf },
	};

	// Decides whether a row is expected for a game. Conditions may hold together: the 469 game
	// used further down, with engine version 469 and major patch 469, meets All, V220, UT and
	// UT469, and its expected set is the union of those rows.
	bool Applies(When condition, const GameLaunchInfo& game)
	{
		// There is no default case, so a compiler that warns about unhandled enumerators can point
		// out a newly added one here.
		switch (condition)
		{
		case When::All: return true;
		case When::V220: return game.EngineVersion >= 220;
		case When::V219: return game.EngineVersion <= 219;
		case When::U227: return game.IsUnreal227();
		case When::U227p11: return game.IsUnreal227Patch11();
		// The first half is needed because games other than 227 are not patch 11 either; without
		// it they would all be expected to have Quad at 606.
		case When::U227NotP11: return game.IsUnreal227() && !game.IsUnreal227Patch11();
		case When::DeusEx: return game.IsDeusEx();
		case When::HP: return game.IsHP1() || game.IsHP2();
		case When::UT: return game.IsUnrealTournament();
		// The game is tested as well as the patch number, and the number comes from MajorPatch,
		// not from EngineVersion, which a record can set separately.
		case When::UT469: return game.IsUnrealTournament() && game.MajorPatch >= 469;
		case When::Nerf: return game.IsNerfArenaBlast();
		}
		// Reached only by a value outside the enumerators. A row with such a condition would be
		// expected for no game.
		return false;
	}

	using natives_test::LaunchOf;
	using natives_test::LaunchRecord;
	using natives_test::LaunchRecords;

	// Takes its argument by value, so it changes its own copy and the caller's text stays as it
	// was.
	std::string Lower(std::string text)
	{
		// std::tolower is defined for values that fit an unsigned char, and for EOF. The cast
		// keeps a negative char from being passed as a negative int.
		for (char& c : text)
			c = char(std::tolower(static_cast<unsigned char>(c)));
		return text;
	}

	// Binds the shared fixture to RegisterObjectNatives. The tests call RegisterFor with a game
	// and then compare the observed registrations and the lookup tables with what they expect.
	class ObjectRegistration : public natives_test::RegistrationFixture<RegisterObjectNatives>
	{
	};

	// Every record: the names under the indices and the names bound by name are
	// exactly the rows of the table whose condition holds, each registered once.
	TEST_F(ObjectRegistration, EachRecordGetsExactlyItsRows)
	{
		// The records run one after another within a single test, so the checks depend on
		// RegisterFor clearing what the previous record left. A leftover native would show up as a
		// filled slot or as a surplus in the name map.
		for (const LaunchRecord& record : LaunchRecords)
		{
			// The loop body does not name the game in its messages, so this trace is what ties a
			// failure to its record.
			SCOPED_TRACE(record.Label);
			GameLaunchInfo game = LaunchOf(record);
			RegisterFor(game);

			// Rebuilt for each record from the rows that apply. Numbered natives keep their name
			// beside the index, so that both can be compared; natives bound by name need just the
			// lower-cased name.
			std::map<int32_t, std::string> expectedIndices;
			std::set<std::string> expectedNames;
			for (const Row& row : Table)
			{
				if (!Applies(row.Condition, game))
					continue;
				if (row.Index > 0)
				{
					// emplace refuses an index that is already there and reports it through
					// second. Two applicable rows with one index are therefore reported as a
					// mistake in the table, before any comparison with the registrar.
					EXPECT_TRUE(expectedIndices.emplace(row.Index, row.Name).second) << "the table itself gives index " << row.Index << " twice";
				}
				else
				{
					// Names are lower-cased before they go in, so two rows that differ only in
					// case count as the same name.
					EXPECT_TRUE(expectedNames.insert(Lower(row.Name)).second) << row.Name;
				}
			}

			// Filled from the observer, since the function table holds bodies without names and
			// could not show that the wrong native sits at an index.
			std::map<int32_t, std::string> observedIndices;
			std::set<std::string> observedNames;
			for (const natives_test::ObservedRegistration& r : natives_test::ObservedRegistrations())
			{
				EXPECT_EQ(r.ClassName, "Object") << r.FunctionName;
				if (r.Index > 0)
				{
					// Plain assignment keeps the last name seen for an index. Two natives claiming
					// one index are covered by ForcedOldEngineOnUnreal227Clashes, where the
					// registration itself raises an error.
					observedIndices[r.Index] = r.FunctionName;
				}
				else
				{
					// Unlike the indexed case, a repeated name is caught here: insert returns
					// false when the lower-cased name is already in the set.
					EXPECT_TRUE(observedNames.insert(Lower(r.FunctionName)).second) << r.FunctionName << " is registered by name twice";
				}
			}

			// First direction: what the table expects must have been registered, at the right
			// index and under the right name.
			for (const auto& [index, name] : expectedIndices)
			{
				auto found = observedIndices.find(index);
				// The end iterator must not be dereferenced, hence the branch. ADD_FAILURE does
				// not end the test, so one run lists all the missing natives.
				if (found == observedIndices.end())
					ADD_FAILURE() << name << " is not registered at " << index;
				else
					EXPECT_EQ(Lower(found->second), Lower(name)) << "index " << index;
				// The observer shows that a registration was made; this shows that a lookup by
				// index finds it afterwards.
				EXPECT_NE(NativeFunctions::FindNative(index), nullptr) << name << " " << index;
			}
			// Second direction: an index that was registered but has no applicable row. The pass
			// above cannot see these, as it visits expected indices alone.
			for (const auto& [index, name] : observedIndices)
			{
				if (!expectedIndices.count(index))
					ADD_FAILURE() << name << " is registered at " << index << ", which this game does not have";
			}
			for (const std::string& name : expectedNames)
			{
				EXPECT_TRUE(observedNames.count(name)) << name << " is not registered by name";
				// The name is in lower case by now, for example "normalize" for Normalize, so the
				// check also relies on the lookup by name ignoring case.
				EXPECT_NE(NativeFunctions::FindNative(NameString(name), NameString("Object")), nullptr) << name;
			}
			// The same second direction for the natives bound by name.
			for (const std::string& name : observedNames)
				EXPECT_TRUE(expectedNames.count(name)) << name << " is registered by name, which this game does not have";

			// Nothing else is in the tables.
			const Array<NativeFunc>& table = NativeFunctions::NativeTable();
			// Walks the slots themselves, so a body that got into the table without being observed
			// is found too.
			for (size_t i = 0; i < table.Count; i++)
			{
				// An empty function object converts to false, so unused slots are passed over and
				// gaps in the numbering are no failure.
				if (table[i] && !expectedIndices.count(int32_t(i)))
					ADD_FAILURE() << "slot " << i << " is filled";
			}
			// The expected names were each looked up above, so equal counts leave no place for a
			// further entry in the map.
			EXPECT_EQ(NativeFunctions::NativeMap().size(), expectedNames.size());
		}
	}

	// The edge cases of the numberings, spelled out.
	TEST_F(ObjectRegistration, NumberingsByEngineVersion)
	{
		// The record is written out here: label, game name, engine version, major patch and minor
		// patch. Version 219 is the highest that still has the second numbering, so it tests the
		// edge of V219.
		GameLaunchInfo old = LaunchOf({ "", "Khg", 219, 219, 0 });
		RegisterFor(old);
		// Up to engine 219 both numberings are in force at once, so Len has to answer at 125 as
		// well as at 204.
		EXPECT_NE(NativeFunctions::FindNative(125), nullptr) << "Len";
		EXPECT_NE(NativeFunctions::FindNative(204), nullptr) << "Len, second numbering";
		// Asc and Chr have rows with index 0 on this engine. Their later slots, 237 and 236, must
		// be empty while the lookups by name succeed.
		EXPECT_EQ(NativeFunctions::FindNative(237), nullptr) << "Asc by name only";
		EXPECT_EQ(NativeFunctions::FindNative(236), nullptr) << "Chr by name only";
		EXPECT_NE(NativeFunctions::FindNative(NameString("Asc"), NameString("Object")), nullptr);
		EXPECT_NE(NativeFunctions::FindNative(NameString("Chr"), NameString("Object")), nullptr);
		EXPECT_NE(NativeFunctions::FindNative(205), nullptr) << "InStr, second numbering";

		// The second registration in the same test also shows that the first one is gone: 204 and
		// 205 were filled a moment ago and must now be empty.
		GameLaunchInfo ut = LaunchOf({ "", "UnrealTournament", 469, 469, 4 });
		RegisterFor(ut);
		EXPECT_EQ(NativeFunctions::FindNative(205), nullptr) << "205 is unassigned from 220";
		EXPECT_EQ(NativeFunctions::FindNative(204), nullptr);
		EXPECT_NE(NativeFunctions::FindNative(237), nullptr) << "Asc";
		EXPECT_NE(NativeFunctions::FindNative(236), nullptr) << "Chr";
		// The reverse of the old engine: once Asc has a number it is no longer bound by name, so
		// one lookup or the other finds it, not both.
		EXPECT_EQ(NativeFunctions::FindNative(NameString("Asc"), NameString("Object")), nullptr);
		// This engine version, 469, is far above 227 and still gets neither 253 nor 198. Those
		// natives depend on which game it is, not on a version threshold.
		EXPECT_EQ(NativeFunctions::FindNative(253), nullptr) << "VSizeSq is Unreal 227's";
		EXPECT_EQ(NativeFunctions::FindNative(198), nullptr) << "MakeColor is Unreal 227's";
	}

	// 606 is MakeQuat under 227 patch 11 and Quad under any other 227 patch.
	TEST_F(ObjectRegistration, QuaternionConstructorNameFollowsTheMinorPatch)
	{
		// Both names share slot 606, so a lookup by index could not tell them apart; the test has
		// to read the observed name.
		const std::pair<int32_t, const char*> patches[] = { { 11, "MakeQuat" }, { 9, "Quad" }, { 10, "Quad" } };
		for (const auto& [minor, name] : patches)
		{
			GameLaunchInfo game = LaunchOf({ "", "Unreal", 227, 227, minor });
			RegisterFor(game);
			// Declared inside the loop, so it starts empty for each patch. If 606 were not
			// registered at all, the comparison below would fail instead of seeing the name from
			// the previous patch.
			std::string at606;
			for (const natives_test::ObservedRegistration& r : natives_test::ObservedRegistrations())
			{
				if (r.Index == 606)
					at606 = r.FunctionName;
			}
			EXPECT_EQ(at606, name) << "minor patch " << minor;
		}
	}

	// Unreal 227 forced to engine version 219 claims index 198 twice: MakeColor,
	// then Greater_StrStr of the second numbering.
	TEST_F(ObjectRegistration, ForcedOldEngineOnUnreal227Clashes)
	{
		// Engine version 219 with major patch 227 makes V219 and U227 hold together, a mix in
		// which two rows of the table give index 198.
		GameLaunchInfo game = LaunchOf({ "", "Unreal", 219, 227, 11 });
		// RegisterFor runs inside ErrorMessage, which turns the raised error into text, so the
		// test can go on and examine it.
		std::string message = qetest::ErrorMessage([&] { RegisterFor(game); });
		// Just the start of the message is compared. It names Greater_StrStr, the later claimant,
		// so swapping the order of the two registrations would change the text and fail the test.
		EXPECT_TRUE(qetest::StartsWith(message, "Attempted to assign native index 198 to Object.Greater_StrStr")) << message;
	}

	// The predicate accepts two exact spellings of the whole name. The other rows each break one
	// part of that: "NERF" and "NeRf" the case, "nerf2" and "Nerfs" the end, "Ner" the length, and
	// the last row has no name at all.
	TEST(GameLaunchInfoPredicates, NerfArenaBlastIsExactlyNerfOrLowerCaseNerf)
	{
		const std::pair<const char*, bool> ids[] = {
			{ "nerf", true },
			{ "Nerf", true },
			{ "NERF", false },
			{ "nERF", false },
			{ "NeRf", false },
			{ "Nerfs", false },
			{ "nerf2", false },
			{ "Ner", false },
			{ "", false },
		};
		for (const auto& [id, expected] : ids)
		{
			// A new object for each id, with only the name set, so the expected answers rest on
			// the name while the other fields keep their defaults.
			GameLaunchInfo game;
			game.GameExecutableName = id;
			EXPECT_EQ(game.IsNerfArenaBlast(), expected) << id;
		}
	}

	// Each row gives the answer of all four predicates, so a name accepted by two of them would be
	// noticed as well as one accepted by none.
	TEST(GameLaunchInfoPredicates, GameIds)
	{
		struct Case
		{
			const char* Id;
			bool Unreal;
			// Two ids lead to this one, "Klingons" and "Khg". "KHG" does not, as case counts here.
			bool Klingons;
			bool HP1;
			// Kept apart from HP1: "HP" satisfies the one predicate and "Game" the other. The HP
			// condition of the table above accepts both.
			bool HP2;
		};
		const Case cases[] = {
			{ "Unreal", true, false, false, false },
			{ "unreal", false, false, false, false },
			{ "Klingons", false, true, false, false },
			{ "Khg", false, true, false, false },
			{ "KHG", false, false, false, false },
			{ "HP", false, false, true, false },
			{ "Game", false, false, false, true },
		};
		for (const Case& c : cases)
		{
			GameLaunchInfo game;
			game.GameExecutableName = c.Id;
			// The id is added to each message because the four expectations run for all rows and
			// would otherwise not say which name failed.
			EXPECT_EQ(game.IsUnreal(), c.Unreal) << c.Id;
			EXPECT_EQ(game.IsKlingonHonorGuard(), c.Klingons) << c.Id;
			EXPECT_EQ(game.IsHP1(), c.HP1) << c.Id;
			EXPECT_EQ(game.IsHP2(), c.HP2) << c.Id;
		}
	}
}
