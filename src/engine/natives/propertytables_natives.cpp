/*
 * Tells the start-up binding which script properties the native code for the statistics logs, the
 * Internet links and the UPak path iterators reaches, and where each offset is to be stored. A
 * member row pairs a property's name with the place of its PropertyOffset inside an offsets
 * struct; a BoundTable joins such rows to a script class and to the process-wide instance of that
 * struct. AddNativesBoundTables hands the tables over and has to run before accessors such as
 * those of UStatLog are used, because the instances start unbound.
 */
#include "natives/nativesinstall.h"
#include "native/propertybinding.h"

#include "natives/propertyoffsets_natives.h"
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
	// Every row below uses this condition: differences between games are decided for a whole
	// table, by its TableCondition.
	constexpr MemberCondition Every = MemberCondition::EveryGame;

	// The compiler checks the member given to offsetof but not the quoted name, so a misspelt name
	// still builds. Kind and size have to agree with the accessor in UStatLog: TimeStamp is Float
	// with sizeof(float) because TimeStamp() returns a float&. Context has UnfixedKind and size 0,
	// as its accessor is a template whose caller picks the type. The two flags are sized as a
	// 32-bit word, not as a C++ bool, and are read through BitfieldBool.
	const BoundMember StatLogMembers[] = {
		{ "Context", offsetof(PropertyOffsets_StatLog, Context), Every, UnfixedKind, 0 },
		{ "DecoderRingURL", offsetof(PropertyOffsets_StatLog, DecoderRingURL), Every, ValueKind::String, sizeof(std::string) },
		{ "GameCreator", offsetof(PropertyOffsets_StatLog, GameCreator), Every, ValueKind::String, sizeof(std::string) },
		{ "GameCreatorURL", offsetof(PropertyOffsets_StatLog, GameCreatorURL), Every, ValueKind::String, sizeof(std::string) },
		{ "GameName", offsetof(PropertyOffsets_StatLog, GameName), Every, ValueKind::String, sizeof(std::string) },
		{ "LocalBatcherParams", offsetof(PropertyOffsets_StatLog, LocalBatcherParams), Every, ValueKind::String, sizeof(std::string) },
		{ "LocalBatcherURL", offsetof(PropertyOffsets_StatLog, LocalBatcherURL), Every, ValueKind::String, sizeof(std::string) },
		{ "LocalLogDir", offsetof(PropertyOffsets_StatLog, LocalLogDir), Every, ValueKind::String, sizeof(std::string) },
		{ "LocalStandard", offsetof(PropertyOffsets_StatLog, LocalStandard), Every, ValueKind::String, sizeof(std::string) },
		{ "LocalStatsURL", offsetof(PropertyOffsets_StatLog, LocalStatsURL), Every, ValueKind::String, sizeof(std::string) },
		{ "LogInfoURL", offsetof(PropertyOffsets_StatLog, LogInfoURL), Every, ValueKind::String, sizeof(std::string) },
		{ "LogVersion", offsetof(PropertyOffsets_StatLog, LogVersion), Every, ValueKind::String, sizeof(std::string) },
		{ "TimeStamp", offsetof(PropertyOffsets_StatLog, TimeStamp), Every, ValueKind::Float, sizeof(float) },
		{ "WorldBatcherParams", offsetof(PropertyOffsets_StatLog, WorldBatcherParams), Every, ValueKind::String, sizeof(std::string) },
		{ "WorldBatcherURL", offsetof(PropertyOffsets_StatLog, WorldBatcherURL), Every, ValueKind::String, sizeof(std::string) },
		{ "WorldLogDir", offsetof(PropertyOffsets_StatLog, WorldLogDir), Every, ValueKind::String, sizeof(std::string) },
		{ "WorldStandard", offsetof(PropertyOffsets_StatLog, WorldStandard), Every, ValueKind::String, sizeof(std::string) },
		{ "WorldStatsURL", offsetof(PropertyOffsets_StatLog, WorldStatsURL), Every, ValueKind::String, sizeof(std::string) },
		{ "bWorld", offsetof(PropertyOffsets_StatLog, bWorld), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bWorldBatcherError", offsetof(PropertyOffsets_StatLog, bWorldBatcherError), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// Only the properties that UStatLogFile adds to UStatLog; the inherited accessors go on
	// reading PropOffsets_StatLog.
	const BoundMember StatLogFileMembers[] = {
		{ "LogAr", offsetof(PropertyOffsets_StatLogFile, LogAr), Every, UnfixedKind, 0 },
		{ "StatLogFile", offsetof(PropertyOffsets_StatLogFile, StatLogFile), Every, ValueKind::String, sizeof(std::string) },
		{ "StatLogFinal", offsetof(PropertyOffsets_StatLogFile, StatLogFinal), Every, ValueKind::String, sizeof(std::string) },
		{ "bWatermark", offsetof(PropertyOffsets_StatLogFile, bWatermark), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// Port is a four-byte script int, so it cannot be bound directly to the uint16_t reference
	// that BindSocket fills; a value has to be converted between the two.
	const BoundMember InternetLinkMembers[] = {
		{ "DataPending", offsetof(PropertyOffsets_InternetLink, DataPending), Every, ValueKind::Int, sizeof(int32_t) },
		{ "LinkMode", offsetof(PropertyOffsets_InternetLink, LinkMode), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "Port", offsetof(PropertyOffsets_InternetLink, Port), Every, ValueKind::Int, sizeof(int32_t) },
		{ "PrivateResolveInfo", offsetof(PropertyOffsets_InternetLink, PrivateResolveInfo), Every, UnfixedKind, 0 },
		{ "ReceiveMode", offsetof(PropertyOffsets_InternetLink, ReceiveMode), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "RemoteSocket", offsetof(PropertyOffsets_InternetLink, RemoteSocket), Every, UnfixedKind, 0 },
		{ "Socket", offsetof(PropertyOffsets_InternetLink, Socket), Every, UnfixedKind, 0 },
	};

	// Has the width of the uint32_t addresses in sockets.h, so all 32 bits fit, but it is signed:
	// 0xFFFFFFFF reads as -1.
	const BoundMember UdpLinkMembers[] = {
		{ "BroadcastAddr", offsetof(PropertyOffsets_UdpLink, BroadcastAddr), Every, ValueKind::Int, sizeof(int32_t) },
	};

	// AcceptClass refers to a class but is declared as a plain object pointer. SendFIFO is a
	// ScriptArray held in the object, not a pointer to one.
	const BoundMember TcpLinkMembers[] = {
		{ "AcceptClass", offsetof(PropertyOffsets_TcpLink, AcceptClass), Every, ValueKind::Object, sizeof(UObject*) },
		{ "LinkState", offsetof(PropertyOffsets_TcpLink, LinkState), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "RemoteAddr", offsetof(PropertyOffsets_TcpLink, RemoteAddr), Every, UnfixedKind, 0 },
		{ "SendFIFO", offsetof(PropertyOffsets_TcpLink, SendFIFO), Every, ValueKind::Array, sizeof(ScriptArray) },
	};

	// These rows fix no kind or size, so they say nothing about the C++ type that a reader of the
	// property must use.
	const BoundMember PathNodeIteratorMembers[] = {
		{ "NodePath", offsetof(PropertyOffsets_PathNodeIterator, NodePath), Every, UnfixedKind, 0 },
		{ "NodeCount", offsetof(PropertyOffsets_PathNodeIterator, NodeCount), Every, UnfixedKind, 0 },
		{ "NodeIndex", offsetof(PropertyOffsets_PathNodeIterator, NodeIndex), Every, UnfixedKind, 0 },
		{ "NodeCost", offsetof(PropertyOffsets_PathNodeIterator, NodeCost), Every, UnfixedKind, 0 },
		{ "NodeStart", offsetof(PropertyOffsets_PathNodeIterator, NodeStart), Every, UnfixedKind, 0 },
	};

	const BoundMember PawnPathNodeIteratorMembers[] = {
		{ "Pawn", offsetof(PropertyOffsets_PawnPathNodeIterator, Pawn), Every, UnfixedKind, 0 },
	};
}

// The row count comes from std::size, so a new row needs no change here: StatLogFileMembers gives
// 4. The instance and the row array must belong to the same offsets struct, since the rows'
// offsets are counted from the start of that instance.
const BoundTable StatLogTable = { "Engine", "StatLog", TableCondition::EveryGame, &PropOffsets_StatLog, sizeof(PropOffsets_StatLog), StatLogMembers, std::size(StatLogMembers) };
const BoundTable StatLogFileTable = { "Engine", "StatLogFile", TableCondition::EveryGame, &PropOffsets_StatLogFile, sizeof(PropOffsets_StatLogFile), StatLogFileMembers, std::size(StatLogFileMembers) };
// The three IpDrv tables share one condition; where it does not hold, their offsets are not to be
// relied on.
const BoundTable InternetLinkTable = { "IpDrv", "InternetLink", TableCondition::NotSecondHarryPotter, &PropOffsets_InternetLink, sizeof(PropOffsets_InternetLink), InternetLinkMembers, std::size(InternetLinkMembers) };
const BoundTable UdpLinkTable = { "IpDrv", "UdpLink", TableCondition::NotSecondHarryPotter, &PropOffsets_UdpLink, sizeof(PropOffsets_UdpLink), UdpLinkMembers, std::size(UdpLinkMembers) };
const BoundTable TcpLinkTable = { "IpDrv", "TcpLink", TableCondition::NotSecondHarryPotter, &PropOffsets_TcpLink, sizeof(PropOffsets_TcpLink), TcpLinkMembers, std::size(TcpLinkMembers) };
const BoundTable PathNodeIteratorTable = { "UPak", "PathNodeIterator", TableCondition::Unreal, &PropOffsets_PathNodeIterator, sizeof(PropOffsets_PathNodeIterator), PathNodeIteratorMembers, std::size(PathNodeIteratorMembers) };
const BoundTable PawnPathNodeIteratorTable = { "UPak", "PawnPathNodeIterator", TableCondition::Unreal, &PropOffsets_PawnPathNodeIterator, sizeof(PropOffsets_PawnPathNodeIterator), PawnPathNodeIteratorMembers, std::size(PawnPathNodeIteratorMembers) };

void AddNativesBoundTables()
{
	// A new table has to be listed here as well as defined above, or this function does not pass
	// it on. The array is static, so its pointers stay valid after the call returns.
	static const BoundTable* const tables[] = {
		&StatLogTable,
		&StatLogFileTable,
		&InternetLinkTable,
		&UdpLinkTable,
		&TcpLinkTable,
		&PathNodeIteratorTable,
		&PawnPathNodeIteratorTable,
	};
	AddBoundTables(tables);
}
