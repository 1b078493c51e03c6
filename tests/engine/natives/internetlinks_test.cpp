// ctest-program: own (the thread sanitizer build runs its resolver on its own)
// The Internet links without game data, on real sockets over loopback: the
// tables of the three link classes, the address texts, binding and sending
// UDP text (received by a socket of the test's own), the TCP and receiving
// natives that answer nothing, and host-name resolution on a few worker
// threads whose results a later tick raises once as Resolved or
// ResolveFailed. The script properties the links read are bound to a small
// block of the test's own while a test runs.

#include "core/errors.h"
#include "core/gc.h"
#include "core/logger.h"
#include "level/actors.h"
#include "level/propertyoffsets_actor.h"
#include "level/propertyoffsets_level.h"
#include "natives/internetlinks.h"
#include "natives/nativeregistrars.h"
#include "natives/propertyoffsets_natives.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "eventhandlers.h"
#include "objectfixture.h"
#include "nativecalls.h"
#include "registrationfixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

using EV = ExpressionValue;
using nativetest::Values;

namespace
{
	// Every native of the three classes, all bound by name for every game.
	struct TableRow
	{
		const char* ClassName;
		const char* Function;
	};

	const TableRow TableRows[] = {
		{ "InternetLink", "GetLastError" },
		{ "InternetLink", "GetLocalIP" },
		{ "InternetLink", "IpAddrToString" },
		{ "InternetLink", "IsDataPending" },
		{ "InternetLink", "ParseURL" },
		{ "InternetLink", "Resolve" },
		{ "InternetLink", "StringToIpAddr" },
		{ "InternetLink", "Validate" },
		{ "TcpLink", "BindPort" },
		{ "TcpLink", "Close" },
		{ "TcpLink", "IsConnected" },
		{ "TcpLink", "Listen" },
		{ "TcpLink", "Open" },
		{ "TcpLink", "ReadBinary" },
		{ "TcpLink", "ReadText" },
		{ "TcpLink", "SendBinary" },
		{ "TcpLink", "SendText" },
		{ "UdpLink", "BindPort" },
		{ "UdpLink", "ReadBinary" },
		{ "UdpLink", "ReadText" },
		{ "UdpLink", "SendBinary" },
		{ "UdpLink", "SendText" },
	};

	void RegisterLinkTables()
	{
		RegisterInternetLinkNatives();
		RegisterTcpLinkNatives();
		RegisterUdpLinkNatives();
	}

	class LinkRegistration : public natives_test::RegistrationFixture<RegisterLinkTables>
	{
	};

	uint16_t Net(uint16_t port)
	{
		return htons(port);
	}

	int32_t Loopback()
	{
		return int32_t(inet_addr("127.0.0.1"));
	}

	// A UDP socket of the test's own on 127.0.0.1, port chosen by the system,
	// that receives what the links send.
	class Receiver
	{
	public:
		Receiver()
		{
			handle = ::socket(AF_INET, SOCK_DGRAM, 0);
			sockaddr_in address{};
			address.sin_family = AF_INET;
			address.sin_addr.s_addr = inet_addr("127.0.0.1");
			address.sin_port = 0;
			socklen_t length = sizeof(address);
			if (handle < 0 || ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
				throw std::runtime_error("no loopback socket for the test");
			port = ntohs(address.sin_port);
		}
		~Receiver() { ::close(handle); }
		Receiver(const Receiver&) = delete;
		Receiver& operator=(const Receiver&) = delete;

		// The next datagram's bytes; "(nothing)" when none arrives in five
		// seconds.
		std::string Next()
		{
			pollfd waiting{ handle, POLLIN, 0 };
			if (::poll(&waiting, 1, 5000) != 1)
				return "(nothing)";
			char buffer[2048];
			ssize_t got = ::recv(handle, buffer, sizeof(buffer), 0);
			return got < 0 ? "(error)" : std::string(buffer, size_t(got));
		}

		// Whether a datagram is waiting, after a short wait.
		bool Pending()
		{
			pollfd waiting{ handle, POLLIN, 0 };
			return ::poll(&waiting, 1, 100) == 1;
		}

		int handle = -1;
		uint16_t port = 0;
	};

	// The worker starters a test puts in place of the thread. A held worker
	// runs once, however often it is called.
	std::vector<std::function<void()>> HeldWork;

	void HoldWork(std::function<void()> work)
	{
		HeldWork.push_back([work = std::move(work), ran = false]() mutable
			{
				if (!std::exchange(ran, true))
					work();
			});
	}

	void RefuseWork(std::function<void()>)
	{
		throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
	}

	// The three tables registered, the properties the links read (LinkMode,
	// DataPending) and those the event rules read (Level, bDeleteMe,
	// bBegunPlay) bound to the test's block layout; links of a class of the
	// test's own under a LevelInfo that has begun play.
	class Links : public natives_test::RegistrationFixture<RegisterLinkTables>
	{
	protected:
		static constexpr uint64_t LevelOffset = 0;
		static constexpr uint64_t DeleteMeOffset = 8;
		static constexpr uint64_t BegunPlayOffset = 12;
		static constexpr uint64_t LinkModeOffset = 16;
		static constexpr uint64_t DataPendingOffset = 20;
		static constexpr uint64_t BlockSize = 24;

		void SetUp() override
		{
			RegistrationFixture::SetUp();
			game = natives_test::LaunchOf(natives_test::LaunchRecords[0]);
			RegisterFor(game);
			savedActor = PropOffsets_Actor;
			savedLevelInfo = PropOffsets_LevelInfo;
			savedLink = PropOffsets_InternetLink;
			PropOffsets_Actor.Level = { LevelOffset, 1 };
			PropOffsets_Actor.bDeleteMe = { DeleteMeOffset, 1 };
			PropOffsets_LevelInfo.bBegunPlay = { BegunPlayOffset, 1 };
			PropOffsets_InternetLink.LinkMode = { LinkModeOffset, 1 };
			PropOffsets_InternetLink.DataPending = { DataPendingOffset, 1 };
			for (const char* text : { "InternetLink.ParseURL", "InternetLink.Validate" })
				Logger::Instance().ReportedUnimplemented.erase(text);

			levelInfo = GC::New<ULevelInfo>(NameString("QeLinkLevelInfo"), nullptr, ObjectFlags(0));
			GiveBlock(levelInfo);
			levelInfo->bBegunPlay() = true;

			ipAddrStruct = objtest::NewStruct("IpAddr");
			objtest::StructLayout(ipAddrStruct).AddOwn(objtest::NewProperty<UIntProperty>("Addr", 0)).AddOwn(objtest::NewProperty<UIntProperty>("Port", 4)).Size(8, 4);
			linkClass = GC::New<UClass>(NameString("QeTestLink"), nullptr, ObjectFlags(0));
			quietClass = GC::New<UClass>(NameString("QeQuietLink"), nullptr, ObjectFlags(0));

			UFunction* resolvedSignature = GC::New<UFunction>(NameString("Resolved"), nullptr, ObjectFlags(0));
			UStructProperty* addr = objtest::NewProperty<UStructProperty>("Addr", 0);
			addr->Struct = ipAddrStruct;
			addr->PropertyFlags = PropertyFlag::Parm;
			resolvedSignature->Properties.Add(addr);
			handlers.push_back(std::make_unique<enginetest::RecordingHandler>(linkClass, "Resolved", resolvedSignature, events));
			handlers.push_back(std::make_unique<enginetest::RecordingHandler>(linkClass, "ResolveFailed", nullptr, events));
		}

		void TearDown() override
		{
			SetResolverStarter(nullptr);
			SetHostLookup(nullptr);
			// Held workers count against the cap until their work has run.
			for (std::function<void()>& work : HeldWork)
				work();
			HeldWork.clear();
			links.clear();
			handlers.clear();
			for (UObject* object : blocks)
				object->PropertyData.FreeBuffer();
			PropOffsets_Actor = savedActor;
			PropOffsets_LevelInfo = savedLevelInfo;
			PropOffsets_InternetLink = savedLink;
			RegistrationFixture::TearDown();
		}

		void GiveBlock(UObject* object)
		{
			object->PropertyData.Data = std::calloc(1, BlockSize);
			object->PropertyData.Size = BlockSize;
			blocks.push_back(object);
		}

		// A link of native class T and the test's class (or the one given),
		// in the level; destroyed at the end of the test or by Destroy.
		template<typename T>
		T* NewLink(UClass* cls = nullptr)
		{
			auto link = std::make_unique<T>(NameString("QeLink" + std::to_string(links.size())), cls ? cls : linkClass, ObjectFlags(0));
			T* raw = link.get();
			// The link's destructor frees its block.
			raw->PropertyData.Data = std::calloc(1, BlockSize);
			raw->PropertyData.Size = BlockSize;
			raw->Level() = levelInfo;
			links.push_back(std::move(link));
			return raw;
		}

		void Destroy(UObject* link)
		{
			links.erase(std::remove_if(links.begin(), links.end(), [&](const std::unique_ptr<UObject>& held) { return held.get() == link; }), links.end());
		}

		static void Call(const char* className, const char* function, UObject* self, Values& values)
		{
			const NativeFunc* body = NativeFunctions::FindNative(NameString(function), NameString(className));
			ASSERT_TRUE(body && *body) << className << "." << function;
			(*body)(self, values.data());
		}

		// An owned IpAddr value of the test's struct.
		EV Address(int32_t addr, int32_t port)
		{
			EV value(ExpressionValueType::Struct);
			value.AllocStructStorage(ipAddrStruct);
			IpAddr record{ addr, port };
			std::memcpy(value.GetValuePtr(), &record, sizeof(record));
			return value;
		}

		static IpAddr AddressIn(const EV& value)
		{
			IpAddr record;
			std::memcpy(&record, value.GetValuePtr(), sizeof(record));
			return record;
		}

		// StringToIpAddr through its native: the result and the address.
		bool StringToIpAddr(UObject* self, const std::string& text, IpAddr& address)
		{
			Values values = { EV::FromString(std::string(text)), Address(-7, -7), EV::FromBool(false) };
			Call("InternetLink", "StringToIpAddr", self, values);
			address = AddressIn(values[1]);
			return values[2].ToBool();
		}

		std::string IpAddrToString(UObject* self, EV address)
		{
			Values values = { std::move(address), EV::FromString("") };
			Call("InternetLink", "IpAddrToString", self, values);
			return values[1].ToString();
		}

		int32_t BindPort(UObject* self, EV port)
		{
			Values values = { std::move(port), EV(), EV::FromInt(-1) };
			Call("UdpLink", "BindPort", self, values);
			return values[2].ToInt();
		}

		IpAddr LocalIP(UObject* self)
		{
			Values values = { Address(-7, -7) };
			Call("InternetLink", "GetLocalIP", self, values);
			return AddressIn(values[0]);
		}

		bool SendText(UObject* self, int32_t addr, int32_t port, const std::string& text)
		{
			Values values = { Address(addr, port), EV::FromString(std::string(text)), EV::FromBool(false) };
			Call("UdpLink", "SendText", self, values);
			return values[2].ToBool();
		}

		void Resolve(UObject* self, const std::string& host)
		{
			Values values = { EV::FromString(std::string(host)) };
			Call("InternetLink", "Resolve", self, values);
		}

		// Ticks the link (its result step) every millisecond until an event
		// was raised or thirty seconds have passed; the number of ticks.
		int TickUntilRaised(UInternetLink* link)
		{
			auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
			int ticks = 0;
			while (events->empty() && std::chrono::steady_clock::now() < deadline)
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
				link->RaiseResolveResult();
				ticks++;
			}
			return ticks;
		}

		int32_t StateOf(UInternetLink* link)
		{
			std::lock_guard<std::mutex> lock(link->ResolveSlot->Mutex);
			return link->ResolveSlot->State;
		}

		GameLaunchInfo game;
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_LevelInfo savedLevelInfo;
		PropertyOffsets_InternetLink savedLink;
		ULevelInfo* levelInfo = nullptr;
		UStruct* ipAddrStruct = nullptr;
		UClass* linkClass = nullptr;
		UClass* quietClass = nullptr;
		std::shared_ptr<enginetest::EventLog> events = std::make_shared<enginetest::EventLog>();
		std::vector<std::unique_ptr<enginetest::RecordingHandler>> handlers;
		std::vector<std::unique_ptr<UObject>> links;
		std::vector<UObject*> blocks;
	};
}

// The same 22 natives, all bound by name, whatever the game.
TEST_F(LinkRegistration, EveryGameHasTheSameTables)
{
	for (const natives_test::LaunchRecord& record : natives_test::LaunchRecords)
	{
		SCOPED_TRACE(record.Label);
		RegisterFor(natives_test::LaunchOf(record));
		std::vector<std::string> expected;
		for (const TableRow& row : TableRows)
		{
			const NativeFunc* body = NativeFunctions::FindNative(NameString(row.Function), NameString(row.ClassName));
			EXPECT_TRUE(body && *body) << row.ClassName << "." << row.Function;
			expected.push_back(std::string(row.ClassName) + "." + row.Function + "@0");
		}
		std::vector<std::string> seen;
		for (const auto& r : natives_test::ObservedRegistrations())
			seen.push_back(r.ClassName + "." + r.FunctionName + "@" + std::to_string(r.Index));
		std::sort(expected.begin(), expected.end());
		std::sort(seen.begin(), seen.end());
		EXPECT_EQ(seen, expected);
	}
}

// The dotted address before the first ":", the port after it cut to 16 bits
// and stored in network byte order; the out value is written in every case.
TEST_F(Links, StringToIpAddr)
{
	UUdpLink* link = NewLink<UUdpLink>();
	const int32_t tenZeroZeroTwo = int32_t(inet_addr("10.0.0.2"));
	const int32_t none = -1;
	struct Case
	{
		const char* Text;
		bool Valid;
		int32_t Addr;
		uint16_t Port; // host byte order
	};
	const Case cases[] = {
		{ "10.0.0.2", true, tenZeroZeroTwo, 7777 },
		{ "10.0.0.2:80", true, tenZeroZeroTwo, 80 },
		{ "127.0.0.1:7777", true, Loopback(), 7777 },
		{ "10.0.0.2:0", false, tenZeroZeroTwo, 0 },
		{ "10.0.0.2:65535", false, tenZeroZeroTwo, 65535 },
		{ "10.0.0.2:x", false, tenZeroZeroTwo, 0 },
		{ "10.0.0.2:", false, tenZeroZeroTwo, 0 },
		{ "10.0.0.2:70000", true, tenZeroZeroTwo, 4464 },
		{ "10.0.0.2:80x", true, tenZeroZeroTwo, 80 },
		{ "10.0.0.2:80:90", true, tenZeroZeroTwo, 80 },
		// Port texts beyond the 32-bit range clamp to its limits, whose low
		// 16 bits are 0xFFFF and 0: no port.
		{ "10.0.0.2:123456789012345678901234567890", false, tenZeroZeroTwo, 0xFFFF },
		{ "10.0.0.2:2147483647", false, tenZeroZeroTwo, 0xFFFF },
		{ "10.0.0.2:-99999999999", false, tenZeroZeroTwo, 0 },
		{ "10.0.0.2:-1", false, tenZeroZeroTwo, 0xFFFF },
		{ "localhost:80", false, none, 80 },
		{ "", false, none, 7777 },
		{ ":80", false, none, 80 },
		{ "255.255.255.255:80", false, none, 80 },
		{ "10.0.0.256:80", false, none, 80 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Text);
		IpAddr address;
		EXPECT_EQ(StringToIpAddr(link, c.Text, address), c.Valid);
		EXPECT_EQ(address.Addr, c.Addr);
		EXPECT_EQ(address.Port, int32_t(Net(c.Port)));
	}
}

// "a.b.c.d:port" from the address's bytes and the port's low 16 bits, the
// port always written; a None argument is the zero address; anything but a
// struct of at least the address's size is refused.
TEST_F(Links, IpAddrToString)
{
	UTcpLink* link = NewLink<UTcpLink>();
	EXPECT_EQ(IpAddrToString(link, Address(Loopback(), Net(7777))), "127.0.0.1:7777");
	EXPECT_EQ(IpAddrToString(link, Address(int32_t(inet_addr("10.0.0.2")), Net(80))), "10.0.0.2:80");
	EXPECT_EQ(IpAddrToString(link, Address(-1, 0)), "255.255.255.255:0");
	// The high half of the port field is not the port's.
	EXPECT_EQ(IpAddrToString(link, Address(0, int32_t(0x7FFF0000u | Net(443)))), "0.0.0.0:443");
	// A plain port number is taken as network byte order.
	EXPECT_EQ(IpAddrToString(link, Address(Loopback(), 7777)), "127.0.0.1:24862");
	EXPECT_EQ(IpAddrToString(link, EV()), "0.0.0.0:0");

	// Round trip through StringToIpAddr.
	IpAddr parsed;
	ASSERT_TRUE(StringToIpAddr(link, "192.168.17.3:27900", parsed));
	EXPECT_EQ(IpAddrToString(link, Address(parsed.Addr, parsed.Port)), "192.168.17.3:27900");

	EXPECT_EQ(qetest::ErrorMessage([&] { IpAddrToString(link, EV::FromInt(5)); }), "Not a ipaddr/struct value");
	EXPECT_EQ(qetest::ErrorMessage([&] { IpAddrToString(link, EV::FromVector(vec3(1.0f, 2.0f, 3.0f))); }), "Not a ipaddr/struct value");
	UStruct* small = objtest::NewStruct("Small");
	objtest::StructLayout(small).AddOwn(objtest::NewProperty<UIntProperty>("Only", 0)).Size(4, 4);
	EV tooSmall(ExpressionValueType::Struct);
	tooSmall.AllocStructStorage(small);
	EXPECT_EQ(qetest::ErrorMessage([&] { IpAddrToString(link, tooSmall); }), "Not a ipaddr/struct value");

	// An out address must be a struct variable of its size.
	Values noOut = { EV::FromString("10.0.0.2"), EV(), EV::FromBool(false) };
	EXPECT_EQ(qetest::ErrorMessage([&] { Call("InternetLink", "StringToIpAddr", link, noOut); }), "Accessed None");
	Values smallOut = { EV::FromString("10.0.0.2"), tooSmall, EV::FromBool(false) };
	EXPECT_EQ(qetest::ErrorMessage([&] { Call("InternetLink", "StringToIpAddr", link, smallOut); }), "Accessed mismatched value type");
}

// BindPort(0) binds a port of the system's choosing and returns it in host
// order; GetLocalIP then gives the wildcard address and that port in network
// order (0/0 before). A second bind of the same socket fails with 0.
TEST_F(Links, BindPortChoosesAPort)
{
	UUdpLink* link = NewLink<UUdpLink>();
	ASSERT_NE(link->Socket, InvalidSocket);
	IpAddr before = LocalIP(link);
	EXPECT_EQ(before.Addr, 0);
	EXPECT_EQ(before.Port, 0);

	int32_t port = BindPort(link, EV::FromInt(0));
	ASSERT_GT(port, 0);
	ASSERT_LE(port, 65535);
	IpAddr local = LocalIP(link);
	EXPECT_EQ(local.Addr, 0);
	EXPECT_EQ(local.Port, int32_t(Net(uint16_t(port))));

	EXPECT_EQ(BindPort(link, EV::FromInt(0)), 0);
	EXPECT_EQ(LocalIP(link).Port, int32_t(Net(uint16_t(port))));
}

// BindPort() without a port binds 7777: 0 while another socket holds the
// port, 7777 once it is free.
TEST_F(Links, BindPortDefaultsTo7777)
{
	int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_ANY);
	address.sin_port = Net(7777);
	ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << "port 7777 is taken on this machine";

	UUdpLink* refused = NewLink<UUdpLink>();
	EXPECT_EQ(BindPort(refused, EV()), 0);
	EXPECT_EQ(LocalIP(refused).Port, 0);
	::close(holder);

	UUdpLink* link = NewLink<UUdpLink>();
	EXPECT_EQ(BindPort(link, EV()), 7777);
	EXPECT_EQ(LocalIP(link).Port, int32_t(Net(7777)));
	// The link lets the port go with it.
	Destroy(link);
	UUdpLink* next = NewLink<UUdpLink>();
	EXPECT_EQ(BindPort(next, EV()), 7777);
}

// SendText sends the text's bytes as one datagram, CR LF appended in line
// mode (LinkMode 1) only; an empty text sends an empty datagram.
TEST_F(Links, SendTextDeliversTheText)
{
	Receiver receiver;
	UUdpLink* link = NewLink<UUdpLink>();
	IpAddr target;
	ASSERT_TRUE(StringToIpAddr(link, "127.0.0.1:" + std::to_string(receiver.port), target));

	struct Case
	{
		uint8_t LinkMode;
		const char* Text;
		std::string Received;
	};
	const Case cases[] = {
		{ 1, "hello", "hello\r\n" },
		{ 0, "hello", "hello" },
		{ 2, "hello", "hello" },
		{ 3, "hello", "hello" },
		{ 0, "", "" },
		{ 1, "", "\r\n" },
		{ 0, "caf\xC3\xA9 \x01\x7F", "caf\xC3\xA9 \x01\x7F" },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.LinkMode) + " " + c.Text);
		link->LinkMode() = c.LinkMode;
		EXPECT_TRUE(SendText(link, target.Addr, target.Port, c.Text));
		EXPECT_EQ(receiver.Next(), c.Received);
	}
	EXPECT_FALSE(receiver.Pending());

	// From a bound link too, to the port in the text and no other.
	UUdpLink* bound = NewLink<UUdpLink>();
	ASSERT_GT(BindPort(bound, EV::FromInt(0)), 0);
	EXPECT_TRUE(SendText(bound, target.Addr, target.Port, "bound"));
	EXPECT_EQ(receiver.Next(), "bound");

	// Without a bound LinkMode the property error, before anything is sent.
	PropOffsets_InternetLink.LinkMode = PropertyOffset{};
	EXPECT_EQ(qetest::ErrorMessage([&] { SendText(link, target.Addr, target.Port, "x"); }), "Property offset out of bounds!");
	EXPECT_FALSE(receiver.Pending());
}

// The TCP natives and the UDP receiving natives answer 0 or false and leave
// their out values alone; GetLastError is 0 and IsDataPending reads the
// script's DataPending.
TEST_F(Links, NothingConnectsOrArrives)
{
	UTcpLink* tcp = NewLink<UTcpLink>();
	UUdpLink* udp = NewLink<UUdpLink>();
	EXPECT_NE(tcp->Socket, InvalidSocket);

	struct Case
	{
		const char* ClassName;
		const char* Function;
		UObject* Self;
		std::function<Values()> Make;
		size_t Result;
	};
	auto addr = [&] { return Address(Loopback(), Net(7777)); };
	const Case cases[] = {
		{ "TcpLink", "BindPort", tcp, [] { return Values{ EV(), EV(), EV::FromInt(-1) }; }, 2 },
		{ "TcpLink", "BindPort", tcp, [] { return Values{ EV::FromInt(0), EV::FromBool(true), EV::FromInt(-1) }; }, 2 },
		{ "TcpLink", "Close", tcp, [] { return Values{ EV::FromBool(true) }; }, 0 },
		{ "TcpLink", "IsConnected", tcp, [] { return Values{ EV::FromBool(true) }; }, 0 },
		{ "TcpLink", "Listen", tcp, [] { return Values{ EV::FromBool(true) }; }, 0 },
		{ "TcpLink", "Open", tcp, [&] { return Values{ addr(), EV::FromBool(true) }; }, 1 },
		{ "TcpLink", "ReadBinary", tcp, [] { return Values{ EV::FromInt(255), EV::FromByte(9), EV::FromInt(-1) }; }, 2 },
		{ "TcpLink", "ReadText", tcp, [] { return Values{ EV::FromString("kept"), EV::FromInt(-1) }; }, 1 },
		{ "TcpLink", "SendBinary", tcp, [] { return Values{ EV::FromInt(1), EV::FromByte(9), EV::FromInt(-1) }; }, 2 },
		{ "TcpLink", "SendText", tcp, [] { return Values{ EV::FromString("x"), EV::FromInt(-1) }; }, 1 },
		{ "UdpLink", "ReadBinary", udp, [&] { return Values{ addr(), EV::FromInt(255), EV::FromByte(9), EV::FromInt(-1) }; }, 3 },
		{ "UdpLink", "ReadText", udp, [&] { return Values{ addr(), EV::FromString("kept"), EV::FromInt(-1) }; }, 2 },
		{ "UdpLink", "SendBinary", udp, [&] { return Values{ addr(), EV::FromInt(1), EV::FromByte(9), EV::FromBool(true) }; }, 3 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.ClassName) + "." + c.Function);
		Values values = c.Make();
		Values before = values;
		Call(c.ClassName, c.Function, c.Self, values);
		for (size_t i = 0; i < values.size(); i++)
		{
			if (i == c.Result)
				EXPECT_TRUE(values[i].GetType() == ExpressionValueType::Bool ? !values[i].ToBool() : values[i].ToInt() == 0) << "result";
			else
				EXPECT_TRUE(values[i].Equals(before[i])) << "value " << i;
		}
	}
	// The TCP link bound nothing: its port is still free to bind.
	UUdpLink* other = NewLink<UUdpLink>();
	EXPECT_EQ(LocalIP(tcp).Port, 0);
	EXPECT_GT(BindPort(other, EV::FromInt(0)), 0);

	for (UInternetLink* link : { static_cast<UInternetLink*>(tcp), static_cast<UInternetLink*>(udp) })
	{
		Values error = { EV::FromInt(-1) };
		Call("InternetLink", "GetLastError", link, error);
		EXPECT_EQ(error[0].ToInt(), 0);
		for (int32_t pending : { 0, 1, -5 })
		{
			link->DataPendingProperty() = pending;
			Values values = { EV::FromBool(pending == 0) };
			Call("InternetLink", "IsDataPending", link, values);
			EXPECT_EQ(values[0].ToBool(), pending != 0);
		}
	}
}

// ParseURL and Validate log their text once each and answer false and the
// empty string, leaving ParseURL's out values alone; they run on any object.
// The other natives cast Self to their own class.
TEST_F(Links, StubsAndCasts)
{
	UObject* plain = GC::New<UObject>(NameString("QeNotALink"), nullptr, ObjectFlags(0));
	nativetest::LoggedLines lines;
	for (int pass = 0; pass < 2; pass++)
	{
		Values parse = { EV::FromString("unreal://host:7778/Map?x"), EV::FromString("a"), EV::FromInt(3), EV::FromString("b"), EV::FromString("c"), EV::FromBool(true) };
		Call("InternetLink", "ParseURL", plain, parse);
		EXPECT_EQ(parse[1].ToString(), "a");
		EXPECT_EQ(parse[2].ToInt(), 3);
		EXPECT_EQ(parse[3].ToString(), "b");
		EXPECT_EQ(parse[4].ToString(), "c");
		EXPECT_FALSE(parse[5].ToBool());

		Values validate = { EV::FromString("key"), EV::FromString("ut"), EV::FromString("old") };
		Call("InternetLink", "Validate", plain, validate);
		EXPECT_EQ(validate[2].ToString(), "");
	}
	std::vector<std::string> logged = lines.Texts();
	EXPECT_EQ(std::count(logged.begin(), logged.end(), "Unimplemented: InternetLink.ParseURL"), 1);
	EXPECT_EQ(std::count(logged.begin(), logged.end(), "Unimplemented: InternetLink.Validate"), 1);

	UTcpLink* tcp = NewLink<UTcpLink>();
	UUdpLink* udp = NewLink<UUdpLink>();
	Values error = { EV::FromInt(0) };
	std::string message = qetest::ErrorMessage([&] { Call("InternetLink", "GetLastError", plain, error); });
	EXPECT_TRUE(message.ends_with("to class UInternetLink")) << message;
	Values listen = { EV::FromBool(false) };
	message = qetest::ErrorMessage([&] { Call("TcpLink", "Listen", udp, listen); });
	EXPECT_TRUE(message.ends_with("to class UTcpLink")) << message;
	Values bind = { EV::FromInt(0), EV(), EV::FromInt(0) };
	message = qetest::ErrorMessage([&] { Call("UdpLink", "BindPort", tcp, bind); });
	EXPECT_TRUE(message.ends_with("to class UUdpLink")) << message;
	Values resolve = { EV::FromString("127.0.0.1") };
	message = qetest::ErrorMessage([&] { Call("InternetLink", "Resolve", plain, resolve); });
	EXPECT_TRUE(message.ends_with("to class UInternetLink")) << message;
}

// A dotted address resolves on the worker: the first tick after it ends
// raises Resolved once with the address's bytes and port 7777.
TEST_F(Links, ResolveRaisesResolvedOnce)
{
	UUdpLink* link = NewLink<UUdpLink>();
	Resolve(link, "127.0.0.1");
	EXPECT_GE(TickUntilRaised(link), 1);
	ASSERT_EQ(events->size(), 1u);
	const enginetest::HandledEvent& event = events->front();
	EXPECT_EQ(event.Object, link);
	EXPECT_EQ(event.Handler, "QeTestLink.Resolved");
	ASSERT_EQ(event.Args.size(), 1u);
	ASSERT_EQ(event.Args[0].GetType(), ExpressionValueType::Struct);
	EXPECT_EQ(event.Args[0].GetStruct(), ipAddrStruct);
	IpAddr address = AddressIn(event.Args[0]);
	const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&address.Addr);
	EXPECT_EQ(bytes[0], 127);
	EXPECT_EQ(bytes[1], 0);
	EXPECT_EQ(bytes[2], 0);
	EXPECT_EQ(bytes[3], 1);
	EXPECT_EQ(address.Port, int32_t(Net(7777)));
	EXPECT_EQ(IpAddrToString(link, event.Args[0]), "127.0.0.1:7777");

	EXPECT_EQ(StateOf(link), ResolveIdle);
	for (int i = 0; i < 5; i++)
		link->RaiseResolveResult();
	EXPECT_EQ(events->size(), 1u);

	// The link resolves again afterwards.
	events->clear();
	Resolve(link, "localhost");
	TickUntilRaised(link);
	ASSERT_EQ(events->size(), 1u);
	EXPECT_EQ(events->front().Handler, "QeTestLink.Resolved");
	EXPECT_EQ(AddressIn(events->front().Args[0]).Addr, Loopback());
}

// A name that no name service knows (".invalid" is reserved for that), and
// the all-ones address: ResolveFailed once, without arguments.
TEST_F(Links, ResolveFailedOnce)
{
	for (const char* host : { "qe-no-such-host.invalid", "255.255.255.255" })
	{
		SCOPED_TRACE(host);
		events->clear();
		UTcpLink* link = NewLink<UTcpLink>();
		Resolve(link, host);
		TickUntilRaised(link);
		ASSERT_EQ(events->size(), 1u);
		EXPECT_EQ(events->front().Handler, "QeTestLink.ResolveFailed");
		EXPECT_TRUE(events->front().Args.empty());
		for (int i = 0; i < 5; i++)
			link->RaiseResolveResult();
		EXPECT_EQ(events->size(), 1u);
		EXPECT_EQ(StateOf(link), ResolveIdle);
	}
}

// Two requests in one frame give one event: the second is ignored while the
// first runs, or replaces a result no tick has taken yet.
TEST_F(Links, TwoRequestsInOneFrameGiveOneEvent)
{
	for (int round = 0; round < 20; round++)
	{
		SCOPED_TRACE(round);
		events->clear();
		UUdpLink* link = NewLink<UUdpLink>();
		Resolve(link, "127.0.0.1");
		if (round % 2)
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		Resolve(link, "qe-no-such-host.invalid");
		TickUntilRaised(link);
		ASSERT_EQ(events->size(), 1u);
		// Whichever was raised, nothing is left to raise.
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
		for (int i = 0; i < 3; i++)
			link->RaiseResolveResult();
		EXPECT_EQ(events->size(), 1u);
		EXPECT_EQ(StateOf(link), ResolveIdle);
	}
}

// Without handlers nothing is raised, and the state still returns to idle.
TEST_F(Links, NoHandlerTakesTheResultAllTheSame)
{
	UUdpLink* link = NewLink<UUdpLink>(quietClass);
	SetResolverStarter(&HoldWork);
	for (const char* host : { "127.0.0.1", "255.255.255.255" })
	{
		Resolve(link, host);
		ASSERT_EQ(HeldWork.size(), 1u);
		HeldWork.front()();
		HeldWork.clear();
		EXPECT_NE(StateOf(link), ResolveRunning);
		link->RaiseResolveResult();
		EXPECT_EQ(StateOf(link), ResolveIdle);
	}
	EXPECT_TRUE(events->empty());
}

// A request while one runs is dropped; one after a result that no tick has
// taken starts again, and that result is never raised.
TEST_F(Links, RequestsWhileRunningAreDropped)
{
	UUdpLink* link = NewLink<UUdpLink>();
	SetResolverStarter(&HoldWork);
	Resolve(link, "255.255.255.255");
	Resolve(link, "127.0.0.1");
	ASSERT_EQ(HeldWork.size(), 1u);
	EXPECT_EQ(StateOf(link), ResolveRunning);
	link->RaiseResolveResult();
	EXPECT_TRUE(events->empty());

	HeldWork.front()();
	EXPECT_EQ(StateOf(link), ResolveFailed);
	Resolve(link, "127.0.0.1");
	ASSERT_EQ(HeldWork.size(), 2u);
	link->RaiseResolveResult();
	EXPECT_TRUE(events->empty());
	HeldWork.back()();
	link->RaiseResolveResult();
	ASSERT_EQ(events->size(), 1u);
	EXPECT_EQ(events->front().Handler, "QeTestLink.Resolved");
}

// A worker that cannot start: the thread library's error reaches the caller,
// and the link is idle again, so the next request starts a worker.
TEST_F(Links, AWorkerThatCannotStartLeavesTheLinkIdle)
{
	UUdpLink* link = NewLink<UUdpLink>();
	SetResolverStarter(&RefuseWork);
	Values values = { EV::FromString("127.0.0.1") };
	EXPECT_THROW(Call("InternetLink", "Resolve", link, values), std::system_error);
	EXPECT_EQ(StateOf(link), ResolveIdle);
	link->RaiseResolveResult();
	EXPECT_TRUE(events->empty());

	SetResolverStarter(nullptr);
	Resolve(link, "127.0.0.1");
	TickUntilRaised(link);
	ASSERT_EQ(events->size(), 1u);
	EXPECT_EQ(events->front().Handler, "QeTestLink.Resolved");
}

// A link goes without waiting for its worker and takes its slot with it; the
// worker then has nowhere to write its result.
TEST_F(Links, ALinkDoesNotWaitForItsWorker)
{
	UTcpLink* link = NewLink<UTcpLink>();
	SetResolverStarter(&HoldWork);
	Resolve(link, "127.0.0.1");
	ASSERT_EQ(HeldWork.size(), 1u);
	std::weak_ptr<LinkResolveSlot> slot = link->ResolveSlot;
	Destroy(link);
	EXPECT_TRUE(slot.expired());

	std::function<void()> work = std::move(HeldWork.front());
	HeldWork.clear();
	std::thread worker(std::move(work));
	worker.join();
	EXPECT_TRUE(events->empty());

	// The same with a real lookup still running when the link goes.
	SetResolverStarter(nullptr);
	UUdpLink* busy = NewLink<UUdpLink>();
	Resolve(busy, "qe-no-such-host.invalid");
	slot = busy->ResolveSlot;
	auto start = std::chrono::steady_clock::now();
	Destroy(busy);
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
	EXPECT_TRUE(slot.expired());
	EXPECT_TRUE(events->empty());
}

namespace
{
	// A name service that the test holds: each look-up is noted, then waits
	// until the test lets them all go. "found<n>" names 10.1.<n / 256>.<n %
	// 256>, any other name is unknown.
	struct HeldNames
	{
		std::mutex Mutex;
		std::condition_variable Changed;
		bool Open = false;
		std::vector<std::string> Asked;
	};

	HeldNames& Names()
	{
		static HeldNames names;
		return names;
	}

	uint32_t HeldLookUp(const std::string& host)
	{
		HeldNames& names = Names();
		std::unique_lock<std::mutex> lock(names.Mutex);
		names.Asked.push_back(host);
		names.Changed.notify_all();
		names.Changed.wait(lock, [&] { return names.Open; });
		if (host.rfind("found", 0) != 0)
			return NoIpv4Address;
		int n = std::atoi(host.c_str() + 5);
		return uint32_t(inet_addr(("10.1." + std::to_string(n / 256) + "." + std::to_string(n % 256)).c_str()));
	}

	struct LetNamesGo
	{
		~LetNamesGo() { Now(); }
		static void Now()
		{
			HeldNames& names = Names();
			{
				std::lock_guard<std::mutex> lock(names.Mutex);
				names.Open = true;
			}
			names.Changed.notify_all();
		}
	};

	// The resolver threads alive now, by the name they give themselves.
	int ResolverThreadsAlive()
	{
		int alive = 0;
		std::error_code error;
		for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
		{
			std::ifstream comm(task.path() / "comm");
			std::string name;
			if (std::getline(comm, name) && name == "qe-resolver")
				alive++;
		}
		return alive;
	}
}

// 200 links resolve at once: no more than MaxResolverThreads threads run,
// the others' requests wait in order. Links that go while their names are
// looked up, or while they wait, get nothing and keep nothing; a waiting
// request whose link went is never looked up. Every other link is answered
// once, with its own address.
TEST_F(Links, ManyLinksShareAFewResolverThreads)
{
	ASSERT_GE(MaxResolverThreads, 2);
	ASSERT_LE(MaxResolverThreads, 8);
	SetHostLookup(&HeldLookUp);
	HeldNames& names = Names();
	{
		std::lock_guard<std::mutex> lock(names.Mutex);
		names.Open = false;
		names.Asked.clear();
	}
	// The look-ups are let go however the test ends.
	LetNamesGo release;
	constexpr int LinkCount = 200;
	auto hostOf = [](int i) { return (i % 10 == 7 ? "missing" : "found") + std::to_string(i); };
	std::vector<UInternetLink*> all;
	for (int i = 0; i < LinkCount; i++)
	{
		UInternetLink* link = i % 2 ? static_cast<UInternetLink*>(NewLink<UUdpLink>()) : NewLink<UTcpLink>();
		Resolve(link, hostOf(i));
		all.push_back(link);
	}

	// The first requests are being looked up, one on each thread; the others
	// wait.
	{
		std::unique_lock<std::mutex> lock(names.Mutex);
		ASSERT_TRUE(names.Changed.wait_for(lock, std::chrono::seconds(30), [&] { return names.Asked.size() >= size_t(MaxResolverThreads); }));
		std::vector<std::string> asked = names.Asked;
		std::sort(asked.begin(), asked.end());
		std::vector<std::string> first;
		for (int i = 0; i < MaxResolverThreads; i++)
			first.push_back(hostOf(i));
		std::sort(first.begin(), first.end());
		EXPECT_EQ(asked, first);
	}
	EXPECT_EQ(ResolverThreadsAlive(), MaxResolverThreads);

	// Links go: those whose names are being looked up, and every third of
	// those that wait. Their slots go with them.
	std::vector<bool> gone(LinkCount, false);
	std::vector<std::weak_ptr<LinkResolveSlot>> goneSlots;
	for (int i = 0; i < LinkCount; i++)
	{
		if (i < MaxResolverThreads || i % 3 == 0)
		{
			gone[i] = true;
			goneSlots.push_back(all[i]->ResolveSlot);
			Destroy(all[i]);
		}
	}
	for (const std::weak_ptr<LinkResolveSlot>& slot : goneSlots)
		EXPECT_TRUE(slot.expired());

	LetNamesGo::Now();

	// Until every link left has its result: never more threads than the cap.
	int mostAlive = 0;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	for (;;)
	{
		mostAlive = std::max(mostAlive, ResolverThreadsAlive());
		bool running = false;
		for (int i = 0; i < LinkCount && !running; i++)
			running = !gone[i] && StateOf(all[i]) == ResolveRunning;
		if (!running || std::chrono::steady_clock::now() > deadline)
			break;
		std::this_thread::yield();
	}
	EXPECT_LE(mostAlive, MaxResolverThreads);

	int left = 0;
	for (int i = 0; i < LinkCount; i++)
	{
		if (gone[i])
			continue;
		SCOPED_TRACE(i);
		left++;
		events->clear();
		all[i]->RaiseResolveResult();
		all[i]->RaiseResolveResult();
		ASSERT_EQ(events->size(), 1u);
		EXPECT_EQ(events->front().Object, all[i]);
		if (i % 10 == 7)
		{
			EXPECT_EQ(events->front().Handler, "QeTestLink.ResolveFailed");
		}
		else
		{
			EXPECT_EQ(events->front().Handler, "QeTestLink.Resolved");
			ASSERT_EQ(events->front().Args.size(), 1u);
			EXPECT_EQ(IpAddrToString(all[i], events->front().Args[0]), "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ":7777");
		}
	}
	EXPECT_GT(left, LinkCount / 2);

	// The names looked up: the first ones and those of the links left, each
	// once; none of a link that went while it waited.
	std::vector<std::string> expected;
	for (int i = 0; i < LinkCount; i++)
	{
		if (i < MaxResolverThreads || !gone[i])
			expected.push_back(hostOf(i));
	}
	std::vector<std::string> asked;
	{
		std::lock_guard<std::mutex> lock(names.Mutex);
		asked = names.Asked;
	}
	std::sort(expected.begin(), expected.end());
	std::sort(asked.begin(), asked.end());
	EXPECT_EQ(asked, expected);

	// With nothing left to resolve the threads end.
	deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (ResolverThreadsAlive() > 0 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	EXPECT_EQ(ResolverThreadsAlive(), 0);
}
