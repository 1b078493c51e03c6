// ctest-labels: gamedata
// The Internet links against the real IpDrv.u, with the engine's registrars
// run by the manager's start-up: every native that InternetLink, TcpLink and
// UdpLink declare finds a body that reads as many values as the function has
// parameters; a real UdpLink in a level of real actors resolves an address
// and its tick raises Resolved with a value of IpDrv's own IpAddr struct; and
// the real LinkMode property decides what SendText sends over loopback.

#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "natives/internetlinks.h"
#include "natives/nativesinstall.h"
#include "package/objectproperties.h"
#include "package/gamenatives.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"
#include "vm/functionlookup.h"
#include "vm/nativefunctions.h"

#include "declarednatives.h"
#include "eventhandlers.h"
#include "realworld.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using EV = ExpressionValue;

namespace
{
	class InternetLinksReal : public leveltest::RealWorldTest
	{
	protected:
		static void SetUpTestSuite()
		{
			InstallNativesSubsystem();
			InstallGameNatives();
			RealWorldTest::SetUpTestSuite();
		}

		static void TearDownTestSuite()
		{
			RealWorldTest::TearDownTestSuite();
			InstallGameNativeRegistrars(nullptr);
		}

		UClass* IpDrvClass(const char* name)
		{
			return world->Manager().FindClass(NameString(std::string("IpDrv.") + name));
		}

		static void Call(const char* className, const char* function, UObject* self, std::vector<EV>& values)
		{
			const NativeFunc* body = NativeFunctions::FindNative(NameString(function), NameString(className));
			ASSERT_TRUE(body && *body) << className << "." << function;
			(*body)(self, values.data());
		}
	};
}

TEST_F(InternetLinksReal, EveryDeclaredNativeResolves)
{
	int total = 0;
	for (const char* name : { "InternetLink", "TcpLink", "UdpLink" })
	{
		SCOPED_TRACE(name);
		UClass* cls = IpDrvClass(name);
		ASSERT_NE(cls, nullptr);
		const enginetest::DeclaredNatives natives = enginetest::CheckDeclaredNatives(cls, name, {}, true);
		EXPECT_GE(natives.Count, 5);
		EXPECT_TRUE(natives.Missing.empty()) << "natives of " << name << " without a body:" << enginetest::ListedLines(natives.Missing);
		EXPECT_TRUE(natives.Mismatched.empty()) << "natives whose parameters differ:" << enginetest::ListedLines(natives.Mismatched);
		total += natives.Count;
	}
	// InternetLink 8, TcpLink 9, UdpLink 5.
	EXPECT_EQ(total, 22);
}

// Resolve on a real UdpLink of a class of the test's own: a later tick of
// the link raises Resolved once, with IpDrv's IpAddr holding 127.0.0.1 and
// port 7777; IpAddrToString of that value reads it back.
TEST_F(InternetLinksReal, TheTickRaisesResolved)
{
	UClass* udp = IpDrvClass("UdpLink");
	ASSERT_NE(udp, nullptr);
	UClass* cls = enginetest::NewDerivedClass(udp, "QeRealUdpLink");
	cls->ProbeEventMask = ~uint64_t(0);
	auto log = std::make_shared<enginetest::EventLog>();
	UFunction* resolvedSignature = FindGlobalFunction(udp, NameString("Resolved"));
	ASSERT_NE(resolvedSignature, nullptr);
	enginetest::RecordingHandler resolved(cls, "Resolved", resolvedSignature, log);
	enginetest::RecordingHandler failed(cls, "ResolveFailed", FindGlobalFunction(udp, NameString("ResolveFailed")), log);

	UUdpLink* link = UObject::Cast<UUdpLink>(enginetest::NewTransientObject(world->Manager(), cls, "QeRealLink"));
	ASSERT_NE(link, nullptr);
	link->Level() = world->Info;
	link->XLevel() = world->Level;

	std::vector<EV> request = { EV::FromString("127.0.0.1") };
	Call("InternetLink", "Resolve", link, request);
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	int ticks = 0;
	while (log->empty() && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		link->Tick(0.01f);
		ticks++;
	}
	ASSERT_EQ(log->size(), 1u);
	const enginetest::HandledEvent& event = log->front();
	EXPECT_EQ(event.Handler, std::string(cls->Name.ToString()) + ".Resolved");
	ASSERT_EQ(event.Args.size(), 1u);
	ASSERT_EQ(event.Args[0].GetType(), ExpressionValueType::Struct);
	ASSERT_NE(event.Args[0].GetStruct(), nullptr);
	EXPECT_EQ(event.Args[0].GetStruct()->Name.ToString(), "IpAddr");
	IpAddr address;
	std::memcpy(&address, event.Args[0].GetValuePtr(), sizeof(address));
	EXPECT_EQ(address.Addr, int32_t(inet_addr("127.0.0.1")));
	EXPECT_EQ(address.Port, int32_t(htons(7777)));

	std::vector<EV> text = { event.Args[0], EV::FromString("") };
	Call("InternetLink", "IpAddrToString", link, text);
	EXPECT_EQ(text[1].ToString(), "127.0.0.1:7777");

	for (int i = 0; i < 3; i++)
		link->Tick(0.01f);
	EXPECT_EQ(log->size(), 1u);
	EXPECT_GE(ticks, 1);
}

// The real LinkMode: line mode appends CR LF, the others send the text as it
// is, to the address StringToIpAddr wrote into a real IpAddr value.
TEST_F(InternetLinksReal, SendTextFollowsTheRealLinkMode)
{
	UClass* udp = IpDrvClass("UdpLink");
	ASSERT_NE(udp, nullptr);
	UUdpLink* link = UObject::Cast<UUdpLink>(enginetest::NewTransientObject(world->Manager(), udp, "QeRealSender"));
	ASSERT_NE(link, nullptr);

	int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in bound{};
	bound.sin_family = AF_INET;
	bound.sin_addr.s_addr = inet_addr("127.0.0.1");
	socklen_t length = sizeof(bound);
	ASSERT_EQ(::bind(receiver, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)), 0);
	ASSERT_EQ(::getsockname(receiver, reinterpret_cast<sockaddr*>(&bound), &length), 0);

	UFunction* stringToIpAddr = FindGlobalFunction(udp, NameString("StringToIpAddr"));
	ASSERT_NE(stringToIpAddr, nullptr);
	UStruct* ipAddr = nullptr;
	for (UProperty* property : stringToIpAddr->Properties)
	{
		if (auto* structProperty = UObject::TryCast<UStructProperty>(property))
			ipAddr = structProperty->Struct;
	}
	ASSERT_NE(ipAddr, nullptr);
	EV target(ExpressionValueType::Struct);
	target.AllocStructStorage(ipAddr);
	std::vector<EV> parse = { EV::FromString("127.0.0.1:" + std::to_string(ntohs(bound.sin_port))), target, EV::FromBool(false) };
	Call("InternetLink", "StringToIpAddr", link, parse);
	ASSERT_TRUE(parse[2].ToBool());

	int sent = 0;
	for (uint8_t mode : { uint8_t(1), uint8_t(0) })
	{
		link->LinkMode() = mode;
		std::vector<EV> send = { parse[1], EV::FromString("hello"), EV::FromBool(false) };
		Call("UdpLink", "SendText", link, send);
		EXPECT_TRUE(send[2].ToBool());
		pollfd waiting{ receiver, POLLIN, 0 };
		ASSERT_EQ(::poll(&waiting, 1, 5000), 1);
		char buffer[64];
		ssize_t got = ::recv(receiver, buffer, sizeof(buffer), 0);
		EXPECT_EQ(std::string(buffer, size_t(std::max<ssize_t>(got, 0))), mode == 1 ? "hello\r\n" : "hello");
		sent++;
	}
	::close(receiver);
	EXPECT_EQ(sent, 2);
}
