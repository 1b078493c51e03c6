#include "natives/internetlinks.h"

#include "core/numbertext.h"
#include "level/scriptevents.h"
#include "package/objectproperties.h"
#include "package/ufield.h"
#include "vm/functionlookup.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

namespace
{
	void StartDetachedThread(std::function<void()> work)
	{
		std::thread(std::move(work)).detach();
	}

	std::atomic<ResolverStarter> InstalledStarter{ nullptr };

	// The worker: a dotted address as it stands, else the name service's
	// first IPv4 address. The all-ones address (also when a text names
	// 255.255.255.255) counts as not found.
	void ResolveOnWorker(const std::shared_ptr<LinkResolveSlot>& slot, const std::string& host)
	{
		uint32_t address = ParseIpv4Address(host);
		if (address == NoIpv4Address)
			address = LookUpIpv4Address(host);
		std::lock_guard<std::mutex> lock(slot->Mutex);
		slot->State = address == NoIpv4Address ? ResolveFailed : ResolveSucceeded;
		slot->Address.Addr = int32_t(address);
		slot->Address.Port = int32_t(HostToNetworkPort(DefaultLinkPort));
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
	ResolverStarter starter = InstalledStarter.load();
	try
	{
		std::shared_ptr<LinkResolveSlot> slot = ResolveSlot;
		(starter ? starter : &StartDetachedThread)([slot, host] { ResolveOnWorker(slot, host); });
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
