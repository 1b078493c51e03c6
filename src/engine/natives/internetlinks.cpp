#include "natives/internetlinks.h"

#include "core/numbertext.h"
#include "core/threadstart.h"
#include "level/scriptevents.h"
#include "package/objectproperties.h"
#include "package/ufield.h"
#include "vm/functionlookup.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

namespace
{
	std::atomic<ResolverStarter> InstalledStarter{ nullptr };
	std::atomic<HostLookup> InstalledLookup{ nullptr };

	struct ResolveRequest
	{
		std::weak_ptr<LinkResolveSlot> Slot;
		std::string Host;
	};

	// The requests that wait for a worker, and the workers. Workers count
	// against MaxResolverThreads from their start until their thread is
	// joined (a worker of another starter: until its work returns). A worker
	// that ends leaves its thread to be joined when the next worker starts,
	// so that a new thread never runs beside an old one that is still on its
	// way out. Never destroyed: a worker may outlive everything else.
	struct ResolverPool
	{
		std::mutex Mutex;
		std::deque<ResolveRequest> Waiting;
		int Workers = 0;
		std::vector<std::thread> Threads;
		std::vector<std::thread::id> Ended;
	};

	void LetThreadsGo();

	ResolverPool& Pool()
	{
		static ResolverPool* pool = []
		{
			ResolverPool* made = new ResolverPool;
			made->Threads.reserve(MaxResolverThreads);
			std::atexit(LetThreadsGo);
			return made;
		}();
		return *pool;
	}

	// At exit the threads go their own way: one still looking a name up
	// holds nothing of the process's but the pool.
	void LetThreadsGo()
	{
		ResolverPool& pool = Pool();
		std::lock_guard<std::mutex> lock(pool.Mutex);
		for (std::thread& thread : pool.Threads)
			thread.detach();
		pool.Threads.clear();
		pool.Ended.clear();
	}

	void JoinEndedThreads(ResolverPool& pool)
	{
		for (std::thread::id id : pool.Ended)
		{
			auto ended = std::find_if(pool.Threads.begin(), pool.Threads.end(), [&](const std::thread& thread) { return thread.get_id() == id; });
			if (ended == pool.Threads.end())
				continue;
			// It has only to return: it let go of the lock as its last act.
			ended->join();
			pool.Threads.erase(ended);
			pool.Workers--;
		}
		pool.Ended.clear();
	}

	// The worker: a dotted address as it stands, else the name service's
	// first IPv4 address. The all-ones address (also when a text names
	// 255.255.255.255) counts as not found. A link that went while its name
	// was looked up gets nothing.
	void ResolveNow(const ResolveRequest& request)
	{
		uint32_t address = ParseIpv4Address(request.Host);
		if (address == NoIpv4Address)
		{
			HostLookup lookup = InstalledLookup.load();
			address = (lookup ? lookup : &LookUpIpv4Address)(request.Host);
		}
		std::shared_ptr<LinkResolveSlot> slot = request.Slot.lock();
		if (!slot)
			return;
		std::lock_guard<std::mutex> lock(slot->Mutex);
		slot->State = address == NoIpv4Address ? ResolveFailed : ResolveSucceeded;
		slot->Address.Addr = int32_t(address);
		slot->Address.Port = int32_t(HostToNetworkPort(DefaultLinkPort));
	}

	// Takes the waiting requests in order until none is left; a request whose
	// link has gone is dropped unresolved.
	void Work(ResolverPool& pool, bool ownThread)
	{
		std::unique_lock<std::mutex> lock(pool.Mutex);
		while (!pool.Waiting.empty())
		{
			ResolveRequest request = std::move(pool.Waiting.front());
			pool.Waiting.pop_front();
			lock.unlock();
			if (!request.Slot.expired())
				ResolveNow(request);
			request = {};
			lock.lock();
		}
		if (ownThread)
			pool.Ended.push_back(std::this_thread::get_id());
		else
			pool.Workers--;
	}

	void OwnThread(ResolverPool& pool)
	{
		pthread_setname_np(pthread_self(), "qe-resolver");
		Work(pool, true);
	}

	// Queues the request and starts a worker when fewer than the cap run. A
	// worker that cannot start takes the request back out (nothing could
	// take it while the lock was held) and throws.
	void Queue(const std::shared_ptr<LinkResolveSlot>& slot, const std::string& host)
	{
		ResolverPool& pool = Pool();
		std::lock_guard<std::mutex> lock(pool.Mutex);
		pool.Waiting.push_back({ slot, host });
		JoinEndedThreads(pool);
		if (pool.Workers >= MaxResolverThreads)
			return;
		try
		{
			if (ResolverStarter starter = InstalledStarter.load())
				starter([&pool] { Work(pool, false); });
			else
				pool.Threads.push_back(StartThread(OwnThread, std::ref(pool)));
		}
		catch (...)
		{
			pool.Waiting.pop_back();
			throw;
		}
		pool.Workers++;
	}

	// The struct the handler's first parameter takes, or null when that
	// parameter is no struct.
	UStruct* FirstParameterStruct(UFunction* handler)
	{
		for (UProperty* property : handler->Properties)
		{
			if (!(property->PropertyFlags & PropertyFlag::Parm) || (property->PropertyFlags & PropertyFlag::ReturnParm))
				continue;
			UStructProperty* structProperty = UObject::TryCast<UStructProperty>(property);
			return structProperty ? structProperty->Struct : nullptr;
		}
		return nullptr;
	}
}

ResolverStarter SetResolverStarter(ResolverStarter starter)
{
	return InstalledStarter.exchange(starter);
}

HostLookup SetHostLookup(HostLookup lookup)
{
	return InstalledLookup.exchange(lookup);
}

void UInternetLink::Tick(float deltaTime)
{
	UInternetInfo::Tick(deltaTime);
	RaiseResolveResult();
}

void UInternetLink::Resolve(const std::string& host)
{
	std::lock_guard<std::mutex> lock(ResolveSlot->Mutex);
	if (ResolveSlot->State == ResolveRunning)
		return;
	ResolveSlot->State = ResolveRunning;
	try
	{
		Queue(ResolveSlot, host);
	}
	catch (...)
	{
		// Left running, the link would ignore every later request.
		ResolveSlot->State = ResolveIdle;
		throw;
	}
}

void UInternetLink::RaiseResolveResult()
{
	IpAddr address;
	int32_t state;
	{
		std::lock_guard<std::mutex> lock(ResolveSlot->Mutex);
		address = ResolveSlot->Address;
		state = ResolveSlot->State;
		if (state == ResolveSucceeded || state == ResolveFailed)
			ResolveSlot->State = ResolveIdle;
	}

	if (state == ResolveSucceeded)
	{
		UFunction* handler = FindVirtualFunction(this, GetEventName(static_cast<int32_t>(EventName::Resolved)));
		if (!handler)
			return;
		// The address as a value of the handler's own struct; a handler whose
		// parameter is no struct large enough gets the defaults.
		Array<ExpressionValue> args;
		UStruct* layout = FirstParameterStruct(handler);
		if (layout && layout->StructSize >= sizeof(IpAddr))
		{
			ExpressionValue value(ExpressionValueType::Struct);
			value.AllocStructStorage(layout);
			std::memcpy(value.GetValuePtr(), &address, sizeof(address));
			args.Add(std::move(value));
		}
		else
		{
			args.Add(ExpressionValue());
		}
		CallEvent(this, EventName::Resolved, std::move(args));
	}
	else if (state == ResolveFailed)
	{
		CallEvent(this, EventName::ResolveFailed);
	}
}

int32_t UInternetLink::GetLastError()
{
	std::lock_guard<std::mutex> lock(ResolveSlot->Mutex);
	return ResolveSlot->LastError;
}

std::string UInternetLink::IpAddrToString(const IpAddr& address)
{
	uint32_t d = NetworkToHostAddress(uint32_t(address.Addr));
	uint16_t port = NetworkToHostPort(uint16_t(uint32_t(address.Port) & 0xFFFF));
	return std::to_string(d >> 24) + "." + std::to_string((d >> 16) & 255) + "." + std::to_string((d >> 8) & 255) + "." + std::to_string(d & 255) + ":" + std::to_string(port);
}

bool UInternetLink::StringToIpAddr(const std::string& text, IpAddr& address)
{
	size_t colon = text.find(':');
	address.Addr = int32_t(ParseIpv4Address(colon == std::string::npos ? text : text.substr(0, colon)));
	// The port text is read as atoi would read it, clamped: a clamped value's
	// low bits are 0xFFFF or 0, which no port takes.
	uint16_t port = colon == std::string::npos ? DefaultLinkPort : uint16_t(uint32_t(LeadingInteger(text.substr(colon + 1))) & 0xFFFF);
	address.Port = int32_t(HostToNetworkPort(port));
	return uint32_t(address.Addr) != NoIpv4Address && port != 0 && port != 0xFFFF;
}

bool UInternetLink::DataPending()
{
	return DataPendingProperty() != 0;
}

UTcpLink::UTcpLink(NameString name, UClass* cls, ObjectFlags flags) : UInternetLink(name, cls, flags), Socket(OpenSocket(SocketKind::Stream))
{
}

UTcpLink::~UTcpLink()
{
	CloseSocket(Socket);
}

UUdpLink::UUdpLink(NameString name, UClass* cls, ObjectFlags flags) : UInternetLink(name, cls, flags), Socket(OpenSocket(SocketKind::Datagram))
{
}

UUdpLink::~UUdpLink()
{
	CloseSocket(Socket);
}

int32_t UUdpLink::BindPort(int32_t port)
{
	uint32_t localAddress = 0;
	uint16_t localPort = 0;
	if (Socket == InvalidSocket || !BindSocket(Socket, HostToNetworkPort(uint16_t(uint32_t(port) & 0xFFFF)), localAddress, localPort))
		return 0;
	LocalAddr.Addr = int32_t(localAddress);
	LocalAddr.Port = int32_t(localPort);
	return NetworkToHostPort(localPort);
}

bool UUdpLink::SendText(const IpAddr& destination, const std::string& text)
{
	if (text.size() > 2147483632u)
		return false;
	std::string datagram = text;
	if (LinkMode() == 1)
		datagram += "\r\n";
	if (Socket == InvalidSocket)
		return false;
	return SendDatagram(Socket, uint32_t(destination.Addr), uint16_t(uint32_t(destination.Port) & 0xFFFF), datagram.data(), datagram.size());
}
