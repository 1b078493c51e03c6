#pragma once

#include "app/engineclasses.h"

#include <string>

// The network driver, connections, pending levels and channels of the script
// world, and the engine's own network device settings object.

QE_DECLARE_NATIVE_CLASS(UNetDriver, USubsystem)
QE_DECLARE_NATIVE_CLASS(UNetConnection, UPlayer)
QE_DECLARE_NATIVE_CLASS(UDemoRecConnection, UNetConnection)
QE_DECLARE_NATIVE_CLASS(UPendingLevel, UObject)
QE_DECLARE_NATIVE_CLASS(UNetPendingLevel, UPendingLevel)
QE_DECLARE_NATIVE_CLASS(UDemoPlayPendingLevel, UPendingLevel)
QE_DECLARE_NATIVE_CLASS(UChannel, UObject)
QE_DECLARE_NATIVE_CLASS(UControlChannel, UChannel)
QE_DECLARE_NATIVE_CLASS(UActorChannel, UChannel)
QE_DECLARE_NATIVE_CLASS(UFileChannel, UChannel)

class UQuorvelNetworkDevice : public UNetDriver
{
	QE_NATIVE_CLASS(UQuorvelNetworkDevice)
public:
	using UNetDriver::UNetDriver;

	// Only "Class" is known; every other key is logged and answers "".
	std::string GetPropertyAsString(const NameString& name) override;
	// Nothing is kept: every key is logged and only written into the settings
	// section of the System ini.
	void SetPropertyFromString(const NameString& name, const std::string& value) override;

	// The class path of the settings section.
	std::string ConfigName = "Engine.QuorvelNetworkDevice";
};
