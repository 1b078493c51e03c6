// The natives of script classes InternetLink, TcpLink and UdpLink: name
// resolution, address text, UDP binding and UDP text sending work; the TCP
// natives and every receiving native answer 0 or false, so scripts see links
// that never connect and never receive.
#include "natives/nativeregistrars.h"

#include "natives/internetlinks.h"

#include "core/errors.h"
#include "core/logger.h"
#include "package/ufield.h"
#include "vm/nativebinding.h"

#include <cstring>
#include <optional>
#include <string>

// An IpAddr argument by value: the first eight bytes of a struct value, zero
// for None; any other kind of value is refused.
template<>
struct NativeBinding::Param<IpAddr>
{
	explicit Param(const ExpressionValue& value)
	{
		// None is accepted and leaves the address as it was constructed; it is not an error.
		if (value.IsNone())
			return;
		if (value.GetType() != ExpressionValueType::Struct)
			ThrowError("Not a ipaddr/struct value");
		// A struct smaller than the address would be read past its end.
		UStruct* layout = value.GetStruct();
		// The test is for a minimum size only, so a larger struct is accepted and just its leading
		// bytes are used. The layout's name and fields are not compared.
		if (!layout || layout->StructSize < sizeof(IpAddr))
			ThrowError("Not a ipaddr/struct value");
		// Copies the bytes out, so the native works on its own address and cannot change the
		// script's variable. A struct value without data leaves the address untouched.
		if (const void* data = value.GetValuePtr())
			std::memcpy(&address, data, sizeof(address));
	}
	IpAddr Get() { return address; }
	IpAddr address;
};

namespace
{
	const char* const InternetLinkClass = "InternetLink";
	const char* const TcpLinkClass = "TcpLink";
	const char* const UdpLinkClass = "UdpLink";

	// Self of a link native: the cast error for any other object.
	template<typename T>
	T* SelfLink(UObject* self)
	{
		// The cast refuses objects of another class itself and returns null only for None, which
		// then raises "Accessed None"; callers can use the link without a test.
		T* link = UObject::Cast<T>(self);
		if (!link)
			ThrowError("Accessed None");
		return link;
	}

	/////////////////////////////////////////////////////////////////////////
	// InternetLink

	void GetLastError(UObject* self, int32_t& result)
	{
		result = SelfLink<UInternetLink>(self)->GetLastError();
	}

	void GetLocalIP(UObject* self, IpAddr& address)
	{
		address = SelfLink<UInternetLink>(self)->GetLocalIP();
	}

	void IpAddrToString(UObject* self, IpAddr address, std::string& result)
	{
		// The conversion is static and needs no link; the call is kept so that a None Self fails
		// here as in the neighbouring natives.
		SelfLink<UInternetLink>(self);
		result = UInternetLink::IpAddrToString(address);
	}

	void IsDataPending(UObject* self, BitfieldBool& result)
	{
		result = SelfLink<UInternetLink>(self)->DataPending();
	}

	// The URL is not taken apart: the out values keep what the caller had.
	void ParseURL(UObject* self, const std::string& url, std::string& addr, int32_t& port, std::string& levelName, std::string& entryName, BitfieldBool& result)
	{
		(void)self;
		(void)url;
		(void)addr;
		(void)port;
		(void)levelName;
		(void)entryName;
		// Unlike most natives of this class, this one and Validate never check Self: they log and
		// answer even for None.
		LogUnimplemented("InternetLink.ParseURL");
		result = false;
	}

	void Resolve(UObject* self, const std::string& domain)
	{
		// Nothing is returned to the script from this call, neither an address nor a sign of
		// failure.
		SelfLink<UInternetLink>(self)->Resolve(domain);
	}

	void StringToIpAddr(UObject* self, const std::string& text, IpAddr& address, BitfieldBool& result)
	{
		SelfLink<UInternetLink>(self);
		// The address is the script's own out variable, handed straight on, so what it holds after
		// a false answer is up to the conversion.
		result = UInternetLink::StringToIpAddr(text, address);
	}

	void Validate(UObject* self, const std::string& validationString, const std::string& gameName, std::string& result)
	{
		(void)self;
		(void)validationString;
		(void)gameName;
		LogUnimplemented("InternetLink.Validate");
		result.clear();
	}

	/////////////////////////////////////////////////////////////////////////
	// TcpLink: nothing connects, listens or moves data.

	void TcpBindPort(UObject* self, std::optional<int32_t> port, std::optional<bool> useNextAvailable, int32_t& result)
	{
		(void)port;
		(void)useNextAvailable;
		// The Self check comes first in each TCP native, so a None link raises an error instead of
		// quietly answering 0 or false. Port and useNextAvailable are ignored, and 0 is the answer
		// for any port.
		SelfLink<UTcpLink>(self);
		result = 0;
	}

	// One native for Close, IsConnected and Listen, which take no arguments and return a bool.
	// Close thus answers false as well, so a script cannot read success from it.
	void TcpAnswerFalse(UObject* self, BitfieldBool& result)
	{
		SelfLink<UTcpLink>(self);
		result = false;
	}

	void TcpOpen(UObject* self, IpAddr address, BitfieldBool& result)
	{
		(void)address;
		SelfLink<UTcpLink>(self);
		result = false;
	}

	void TcpReadBinary(UObject* self, int32_t count, uint8_t& bytes, int32_t& result)
	{
		(void)count;
		(void)bytes;
		SelfLink<UTcpLink>(self);
		// The answer counts no bytes, and the out byte keeps the caller's value; a script has to
		// go by the count and not by the buffer.
		result = 0;
	}

	void TcpReadText(UObject* self, std::string& text, int32_t& result)
	{
		(void)text;
		SelfLink<UTcpLink>(self);
		result = 0;
	}

	void TcpSendBinary(UObject* self, int32_t count, uint8_t bytes, int32_t& result)
	{
		(void)count;
		(void)bytes;
		SelfLink<UTcpLink>(self);
		// Reports nothing sent, whatever count was asked for; a script that repeats until all is
		// sent would never finish.
		result = 0;
	}

	void TcpSendText(UObject* self, const std::string& text, int32_t& result)
	{
		(void)text;
		SelfLink<UTcpLink>(self);
		result = 0;
	}

	/////////////////////////////////////////////////////////////////////////
	// UdpLink: binding and sending text; nothing is received.

	void UdpBindPort(UObject* self, std::optional<int32_t> port, std::optional<bool> useNextAvailable, int32_t& result)
	{
		(void)useNextAvailable;
		// The default port stands in only for an omitted argument: an explicit 0 is passed on as
		// 0. The link's answer goes back unchanged, and useNextAvailable has no effect.
		result = SelfLink<UUdpLink>(self)->BindPort(port.value_or(DefaultLinkPort));
	}

	void UdpReadBinary(UObject* self, IpAddr& address, int32_t count, uint8_t& bytes, int32_t& result)
	{
		(void)address;
		(void)count;
		(void)bytes;
		SelfLink<UUdpLink>(self);
		// With 0 as the answer, neither the sender's address nor the byte is written, so both
		// still hold what the script had before the call.
		result = 0;
	}

	void UdpReadText(UObject* self, IpAddr& address, std::string& text, int32_t& result)
	{
		(void)address;
		(void)text;
		SelfLink<UUdpLink>(self);
		result = 0;
	}

	void UdpSendBinary(UObject* self, IpAddr address, int32_t count, uint8_t bytes, BitfieldBool& result)
	{
		(void)address;
		(void)count;
		(void)bytes;
		SelfLink<UUdpLink>(self);
		// Binary sending fails every time even on a bound link, in contrast to SendText below,
		// which goes to the link and returns its answer.
		result = false;
	}

	void UdpSendText(UObject* self, IpAddr address, const std::string& text, BitfieldBool& result)
	{
		result = SelfLink<UUdpLink>(self)->SendText(address, text);
	}
}

void RegisterInternetLinkNatives()
{
	// All link natives are registered under index 0, so class and function name alone tell them
	// apart and must match the script declarations exactly.
	RegisterVMNativeFunc_1(InternetLinkClass, "GetLastError", &GetLastError, 0);
	RegisterVMNativeFunc_1(InternetLinkClass, "GetLocalIP", &GetLocalIP, 0);
	RegisterVMNativeFunc_2(InternetLinkClass, "IpAddrToString", &IpAddrToString, 0);
	RegisterVMNativeFunc_1(InternetLinkClass, "IsDataPending", &IsDataPending, 0);
	// Six values: the URL, the four out values and the result. Self is not counted.
	RegisterVMNativeFunc_6(InternetLinkClass, "ParseURL", &ParseURL, 0);
	RegisterVMNativeFunc_1(InternetLinkClass, "Resolve", &Resolve, 0);
	RegisterVMNativeFunc_3(InternetLinkClass, "StringToIpAddr", &StringToIpAddr, 0);
	RegisterVMNativeFunc_3(InternetLinkClass, "Validate", &Validate, 0);
}

void RegisterTcpLinkNatives()
{
	// TcpLink and UdpLink share function names such as BindPort and ReadText but need separate
	// natives, since each checks Self against its own class.
	RegisterVMNativeFunc_3(TcpLinkClass, "BindPort", &TcpBindPort, 0);
	RegisterVMNativeFunc_1(TcpLinkClass, "Close", &TcpAnswerFalse, 0);
	RegisterVMNativeFunc_1(TcpLinkClass, "IsConnected", &TcpAnswerFalse, 0);
	RegisterVMNativeFunc_1(TcpLinkClass, "Listen", &TcpAnswerFalse, 0);
	RegisterVMNativeFunc_2(TcpLinkClass, "Open", &TcpOpen, 0);
	RegisterVMNativeFunc_3(TcpLinkClass, "ReadBinary", &TcpReadBinary, 0);
	RegisterVMNativeFunc_2(TcpLinkClass, "ReadText", &TcpReadText, 0);
	RegisterVMNativeFunc_3(TcpLinkClass, "SendBinary", &TcpSendBinary, 0);
	RegisterVMNativeFunc_2(TcpLinkClass, "SendText", &TcpSendText, 0);
}

void RegisterUdpLinkNatives()
{
	RegisterVMNativeFunc_3(UdpLinkClass, "BindPort", &UdpBindPort, 0);
	// Four values against three for TcpLink's ReadBinary: a UDP read also has an out address for
	// the sender.
	RegisterVMNativeFunc_4(UdpLinkClass, "ReadBinary", &UdpReadBinary, 0);
	RegisterVMNativeFunc_3(UdpLinkClass, "ReadText", &UdpReadText, 0);
	RegisterVMNativeFunc_4(UdpLinkClass, "SendBinary", &UdpSendBinary, 0);
	RegisterVMNativeFunc_3(UdpLinkClass, "SendText", &UdpSendText, 0);
}
