/*
 * Gives native code typed access to the script properties of the statistics log classes. The
 * classes declare no data members of their own here: each accessor combines the object with an
 * offset from the process-wide tables, so one binding serves all instances. The offsets start
 * unbound, so no accessor may be used before the start-up binding has run.
 */
#pragma once

#include "package/propertyoffset.h"
#include "level/actors.h"
#include "natives/propertyoffsets_natives.h"

#include <string>

// The game statistics logs. Their natives write no file at all: each does
// nothing or answers a fixed text (consolenatives.cpp).
class UStatLog : public UInfo
{
	QE_NATIVE_CLASS(UStatLog)
public:
	using UInfo::UInfo;

	// Script properties, through the offsets bound at start-up (PropOffsets_StatLog).
	template<typename T> decltype(auto) Context() { return PropertyAccess<T>(this, PropOffsets_StatLog.Context); }
	// Returns a reference to the string inside the object, so assigning to the result changes the
	// property that script sees. The reference must not outlive the object.
	std::string& DecoderRingURL() { return PropertyRef<std::string>(this, PropOffsets_StatLog.DecoderRingURL); }
	std::string& GameCreator() { return PropertyRef<std::string>(this, PropOffsets_StatLog.GameCreator); }
	std::string& GameCreatorURL() { return PropertyRef<std::string>(this, PropOffsets_StatLog.GameCreatorURL); }
	std::string& GameName() { return PropertyRef<std::string>(this, PropOffsets_StatLog.GameName); }
	std::string& LocalBatcherParams() { return PropertyRef<std::string>(this, PropOffsets_StatLog.LocalBatcherParams); }
	std::string& LocalBatcherURL() { return PropertyRef<std::string>(this, PropOffsets_StatLog.LocalBatcherURL); }
	std::string& LocalLogDir() { return PropertyRef<std::string>(this, PropOffsets_StatLog.LocalLogDir); }
	std::string& LocalStandard() { return PropertyRef<std::string>(this, PropOffsets_StatLog.LocalStandard); }
	std::string& LocalStatsURL() { return PropertyRef<std::string>(this, PropOffsets_StatLog.LocalStatsURL); }
	std::string& LogInfoURL() { return PropertyRef<std::string>(this, PropOffsets_StatLog.LogInfoURL); }
	std::string& LogVersion() { return PropertyRef<std::string>(this, PropOffsets_StatLog.LogVersion); }
	// The type named here has to match the kind and size of the property's row in StatLogMembers;
	// change both together.
	float& TimeStamp() { return PropertyRef<float>(this, PropOffsets_StatLog.TimeStamp); }
	std::string& WorldBatcherParams() { return PropertyRef<std::string>(this, PropOffsets_StatLog.WorldBatcherParams); }
	std::string& WorldBatcherURL() { return PropertyRef<std::string>(this, PropOffsets_StatLog.WorldBatcherURL); }
	std::string& WorldLogDir() { return PropertyRef<std::string>(this, PropOffsets_StatLog.WorldLogDir); }
	std::string& WorldStandard() { return PropertyRef<std::string>(this, PropOffsets_StatLog.WorldStandard); }
	std::string& WorldStatsURL() { return PropertyRef<std::string>(this, PropOffsets_StatLog.WorldStatsURL); }
	// Returned by value as a BitfieldBool, since a flag kept as a bit in a word cannot be given
	// out as a bool&.
	BitfieldBool bWorld() { return PropertyBool(this, PropOffsets_StatLog.bWorld); }
	BitfieldBool bWorldBatcherError() { return PropertyBool(this, PropOffsets_StatLog.bWorldBatcherError); }
};

// Adds its own properties through a second offsets table, while the inherited accessors keep using
// the base class's table. Both tables therefore have to be bound before an object of this class is
// fully usable.
class UStatLogFile : public UStatLog
{
	QE_NATIVE_CLASS(UStatLogFile)
public:
	using UStatLog::UStatLog;

	// Script properties, through the offsets bound at start-up (PropOffsets_StatLogFile).
	template<typename T> decltype(auto) LogAr() { return PropertyAccess<T>(this, PropOffsets_StatLogFile.LogAr); }
	// Named after the script property, not the class: this is the string StatLogFile, whereas the
	// C++ class carries the U prefix.
	std::string& StatLogFile() { return PropertyRef<std::string>(this, PropOffsets_StatLogFile.StatLogFile); }
	std::string& StatLogFinal() { return PropertyRef<std::string>(this, PropOffsets_StatLogFile.StatLogFinal); }
	BitfieldBool bWatermark() { return PropertyBool(this, PropOffsets_StatLogFile.bWatermark); }
};
