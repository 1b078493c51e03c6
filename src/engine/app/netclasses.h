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

	std::string GetPropertyAsString(const NameString& name) override;

	// The class path of the settings section.
	std::string ConfigName = "Engine.QuorvelNetworkDevice";
};
