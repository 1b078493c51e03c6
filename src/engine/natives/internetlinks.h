#pragma once

#include "level/actors.h"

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
};

class UUdpLink : public UInternetLink
{
	QE_NATIVE_CLASS(UUdpLink)
public:
	using UInternetLink::UInternetLink;

	SocketHandle Socket = InvalidSocket;
};
