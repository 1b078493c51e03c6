#pragma once

#include "package/propertyoffset.h"
#include "package/scriptarray.h"
#include "level/actors.h"
#include "natives/propertyoffsets_natives.h"
#include "natives/sockets.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The script struct IpAddr: an IPv4 address and a port, both in network byte
// order. The address holds the first number of the dotted form in its
// lowest-addressed byte; the port's low 16 bits hold the port (7777 is stored
// as 0x611E), its high bits are 0.
struct IpAddr
{
	int32_t Addr = 0;
	int32_t Port = 0;
};

// The port that links use when a text or a call names none.
constexpr uint16_t DefaultLinkPort = 7777;

// The states of a link's host-name resolution.
enum LinkResolveState : int32_t
{
	ResolveIdle = 0,
	ResolveRunning = 1,
	ResolveSucceeded = 2,
	ResolveFailed = 3
};

// What a resolution hands back, shared by the link and the resolver: the
// worker writes its result under the mutex as its last act, the link's tick
// takes it. The resolver holds the slot only while it writes: a link that goes
// away takes its slot with it, and a result for it is dropped.
struct LinkResolveSlot
{
	std::mutex Mutex;
	int32_t LastError = 0;
	IpAddr Address;
	int32_t State = ResolveIdle;
};

// At most this many resolutions run at once, each on a worker thread of its
// own ("qe-resolver"); the others wait their turn, in order. A worker takes
// waiting requests until none is left, then ends.
constexpr int MaxResolverThreads = 4;

// How a resolver worker starts: on a thread of the resolver's own. Another
// starter gets the worker's work, which takes the waiting requests and
// returns when none is left; it must not run it before it returns, and one
// that cannot start it throws (as the thread library does).
using ResolverStarter = void (*)(std::function<void()> work);
// Puts in another starter (null for the thread) and gives back the one before.
ResolverStarter SetResolverStarter(ResolverStarter starter);

// How a worker looks a host name up: LookUpIpv4Address, or another function
// (it runs on the worker). Puts it in (null for LookUpIpv4Address) and gives
// back the one before.
using HostLookup = uint32_t (*)(const std::string& host);
HostLookup SetHostLookup(HostLookup lookup);

// The IpDrv links: host-name resolution on the resolver's worker threads, and
// the TCP and UDP links with their sockets.
class UInternetLink : public UInternetInfo
{
	QE_NATIVE_CLASS(UInternetLink)
public:
	using UInternetInfo::UInternetInfo;

	// The actor's tick, then the result of a finished resolution raised as
	// Resolved or ResolveFailed (once).
	void Tick(float deltaTime) override;

	// Starts resolving the host text (a dotted address or a host name) on a
	// worker, or queues it while MaxResolverThreads run; ignored while a
	// resolution runs. An earlier result not yet taken by a tick is never
	// raised. A worker that cannot start leaves the link idle and throws.
	void Resolve(const std::string& host);
	// Takes the result of a finished resolution and raises its event: Resolved
	// with the address (port 7777) when the class handles it, ResolveFailed
	// otherwise. Nothing while the resolution runs or none was asked.
	void RaiseResolveResult();

	int32_t GetLastError();
	IpAddr GetLocalIP() const { return LocalAddr; }
	// "a.b.c.d:port", the port always written.
	static std::string IpAddrToString(const IpAddr& address);
	// The dotted address before the first ":" and the port after it (7777
	// without one). The out value is written in every case; false when the
	// text names no address or the port's low 16 bits are 0 or 0xFFFF.
	static bool StringToIpAddr(const std::string& text, IpAddr& address);
	// Whether the script's DataPending is not 0.
	bool DataPending();

	// The resolution's slot; the resolver holds it too while it writes the
	// result.
	const std::shared_ptr<LinkResolveSlot> ResolveSlot = std::make_shared<LinkResolveSlot>();
	// The address a UDP link is bound to (main thread only).
	IpAddr LocalAddr;

	// Script properties, through the offsets bound at start-up (PropOffsets_InternetLink).
	int32_t& DataPendingProperty() { return PropertyRef<int32_t>(this, PropOffsets_InternetLink.DataPending); }
	uint8_t& LinkMode() { return PropertyRef<uint8_t>(this, PropOffsets_InternetLink.LinkMode); }
	int32_t& Port() { return PropertyRef<int32_t>(this, PropOffsets_InternetLink.Port); }
	template<typename T> decltype(auto) PrivateResolveInfo() { return PropertyAccess<T>(this, PropOffsets_InternetLink.PrivateResolveInfo); }
	uint8_t& ReceiveMode() { return PropertyRef<uint8_t>(this, PropOffsets_InternetLink.ReceiveMode); }
	template<typename T> decltype(auto) RemoteSocket() { return PropertyAccess<T>(this, PropOffsets_InternetLink.RemoteSocket); }
	template<typename T> decltype(auto) Socket() { return PropertyAccess<T>(this, PropOffsets_InternetLink.Socket); }
};

// A stream link: its non-blocking socket is made with the link and closed
// with it, but never connects.
class UTcpLink : public UInternetLink
{
	QE_NATIVE_CLASS(UTcpLink)
public:
	UTcpLink(NameString name, UClass* cls, ObjectFlags flags);
	~UTcpLink() override;
	UTcpLink(const UTcpLink&) = delete;
	UTcpLink& operator=(const UTcpLink&) = delete;

	// InvalidSocket when the system gave none.
	SocketHandle Socket = InvalidSocket;

	// Script properties, through the offsets bound at start-up (PropOffsets_TcpLink).
	UObject*& AcceptClass() { return PropertyRef<UObject*>(this, PropOffsets_TcpLink.AcceptClass); }
	uint8_t& LinkState() { return PropertyRef<uint8_t>(this, PropOffsets_TcpLink.LinkState); }
	template<typename T> decltype(auto) RemoteAddr() { return PropertyAccess<T>(this, PropOffsets_TcpLink.RemoteAddr); }
	ScriptArray& SendFIFO() { return PropertyRef<ScriptArray>(this, PropOffsets_TcpLink.SendFIFO); }
};

// A datagram link: binds a port and sends text datagrams; its non-blocking
// socket lives as long as the link.
class UUdpLink : public UInternetLink
{
	QE_NATIVE_CLASS(UUdpLink)
public:
	UUdpLink(NameString name, UClass* cls, ObjectFlags flags);
	~UUdpLink() override;
	UUdpLink(const UUdpLink&) = delete;
	UUdpLink& operator=(const UUdpLink&) = delete;

	// Binds the socket to the port (its low 16 bits; 0 lets the system
	// choose) on every local address. The port bound in host byte order, or
	// 0 when binding failed; GetLocalIP then gives the bound address.
	int32_t BindPort(int32_t port);
	// The text's bytes as one datagram to the address, CR LF appended when
	// LinkMode is 1. False when the datagram was not sent at once.
	bool SendText(const IpAddr& destination, const std::string& text);

	// InvalidSocket when the system gave none.
	SocketHandle Socket = InvalidSocket;

	// Script properties, through the offsets bound at start-up (PropOffsets_UdpLink).
	int32_t& BroadcastAddr() { return PropertyRef<int32_t>(this, PropOffsets_UdpLink.BroadcastAddr); }
};
