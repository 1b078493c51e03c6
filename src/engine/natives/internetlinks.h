#pragma once

#include "package/propertyoffset.h"
#include "package/scriptarray.h"
#include "level/actors.h"
#include "natives/propertyoffsets_natives.h"

#include <cstdint>
#include <mutex>
#include <thread>

// The IpDrv links: a host-name resolver that runs on a thread of its own, and
// the TCP and UDP links with their sockets.
class UInternetLink : public UInternetInfo
{
	QE_NATIVE_CLASS(UInternetLink)
public:
	using UInternetInfo::UInternetInfo;
	// Waits for a resolver thread that still runs.
	~UInternetLink() override;

	// An IPv4 address and port, both in network byte order.
	struct ResolvedAddress
	{
		uint32_t Address = 0;
		uint16_t Port = 0;
	};

	// Resolve states: idle, running, done, failed. The resolver thread stores
	// Succeeded or Failed; the link's tick takes the result and resets to Idle.
	enum : int32_t
	{
		ResolveIdle = 0,
		ResolveRunning = 1,
		ResolveSucceeded = 2,
		ResolveFailed = 3
	};

	std::thread ResolverThread;
	// Guards ResolvedAddr and ResolveState, which the resolver thread writes.
	std::mutex ResolverMutex;
	ResolvedAddress ResolvedAddr;
	int32_t ResolveState = ResolveIdle;

	// Script properties, through the offsets bound at start-up (PropOffsets_InternetLink).
	int32_t& DataPending() { return PropertyRef<int32_t>(this, PropOffsets_InternetLink.DataPending); }
	uint8_t& LinkMode() { return PropertyRef<uint8_t>(this, PropOffsets_InternetLink.LinkMode); }
	int32_t& Port() { return PropertyRef<int32_t>(this, PropOffsets_InternetLink.Port); }
	template<typename T> decltype(auto) PrivateResolveInfo() { return PropertyAccess<T>(this, PropOffsets_InternetLink.PrivateResolveInfo); }
	uint8_t& ReceiveMode() { return PropertyRef<uint8_t>(this, PropOffsets_InternetLink.ReceiveMode); }
	template<typename T> decltype(auto) RemoteSocket() { return PropertyAccess<T>(this, PropOffsets_InternetLink.RemoteSocket); }
	template<typename T> decltype(auto) Socket() { return PropertyAccess<T>(this, PropOffsets_InternetLink.Socket); }
};

// A socket handle; InvalidSocket when there is none.
using SocketHandle = int;
constexpr SocketHandle InvalidSocket = -1;

// The link's non-blocking socket is not made yet: until the socket natives
// come, a new link holds InvalidSocket, the state of a failed creation.
class UTcpLink : public UInternetLink
{
	QE_NATIVE_CLASS(UTcpLink)
public:
	using UInternetLink::UInternetLink;

	SocketHandle Socket = InvalidSocket;

	// Script properties, through the offsets bound at start-up (PropOffsets_TcpLink).
	UObject*& AcceptClass() { return PropertyRef<UObject*>(this, PropOffsets_TcpLink.AcceptClass); }
	uint8_t& LinkState() { return PropertyRef<uint8_t>(this, PropOffsets_TcpLink.LinkState); }
	template<typename T> decltype(auto) RemoteAddr() { return PropertyAccess<T>(this, PropOffsets_TcpLink.RemoteAddr); }
	ScriptArray& SendFIFO() { return PropertyRef<ScriptArray>(this, PropOffsets_TcpLink.SendFIFO); }
};

class UUdpLink : public UInternetLink
{
	QE_NATIVE_CLASS(UUdpLink)
public:
	using UInternetLink::UInternetLink;

	SocketHandle Socket = InvalidSocket;

	// Script properties, through the offsets bound at start-up (PropOffsets_UdpLink).
	int32_t& BroadcastAddr() { return PropertyRef<int32_t>(this, PropOffsets_UdpLink.BroadcastAddr); }
};
