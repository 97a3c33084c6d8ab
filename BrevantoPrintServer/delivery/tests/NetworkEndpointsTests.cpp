/*
 * Follows a printer's settings to a delivery: the device URI becomes a host and port or a Bonjour
 * service, the connection type and network kind pick the transport, and the outcome returns as a
 * success flag with a message. Raw sends and probes use real loopback sockets, while LPD, IPP and
 * the service lookup are replaced by recording objects handed over in Transports. An empty
 * Transports means that none of those three is installed; raw sending to a host needs none of
 * them. Several tests also measure time, to tell an immediate refusal from a limit that ran out.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "BrevantoPrintServer/delivery/NetworkEndpoints.h"
#include "BrevantoPrintServer/delivery/tests/DeliveryTestSupport.h"

using namespace brevanto;
using namespace brevanto::server;
using namespace std::chrono_literals;
using testsupport::bytes;
using testsupport::LoopbackPort;
using testsupport::RecordingLPD;

namespace {

// The kind decides the transport and is matched as an exact string; the default one leads to the
// raw stream.
model::PrinterConfig networkPrinter(std::string uri, std::string kind = "HP JetDirect - Socket") {
    model::PrinterConfig p;
    p.connectionType = "Network";
    p.deviceURI = std::move(uri);
    p.networkType = std::move(kind);
    return p;
}

model::PrinterConfig bonjourPrinter(std::string uri) {
    model::PrinterConfig p;
    p.connectionType = "Bonjour";
    p.deviceURI = std::move(uri);
    return p;
}

// Keeps the arguments of the last call and ignores the payload. It answers with a failure of its
// own wording, so a test can see that the client's result is passed on unchanged.
struct RecordingIPP : IPPJobSender {
    // These are strings, not views, because the tests read them after the call has ended.
    std::string uri, queue, jobName;
    Seconds limit{0};
    // When false, sendJob returns no result at all, which stands for a URI that yields no address.
    bool formsTarget = true;
    std::optional<DeliveryResult> sendJob(std::span<const std::uint8_t>, std::string_view u, std::string_view q,
                                          std::string_view j, Seconds l) override {
        uri = u, queue = q, jobName = j, limit = l;
        if (!formsTarget) return std::nullopt;
        return DeliveryResult{false, "ipp said no"};
    }
};

// Resolves every service to one loopback port, as the DNS-SD layer would.
struct FixedResolver : BonjourServiceResolver {
    // Zero makes the lookup fail, so a test must set a port before it expects a connection.
    std::uint16_t port = 0;
    std::string askedName, askedType, askedDomain;
    std::expected<Target, std::string> resolve(std::string_view name, std::string_view type, std::string_view domain,
                                               Seconds) override {
        askedName = name, askedType = type, askedDomain = domain;
        if (port == 0) return std::unexpected(std::string("service not found"));
        return Target{"127.0.0.1", port};
    }
};

} // namespace

TEST(NetworkEndpoints, HostAndPortFromDeviceURI) {
    // The port is what follows the last colon, used only if it reads as a number up to 65535.
    // Otherwise the text stays whole as the host and the default applies: "printhost:70000" keeps
    // its ending with port 9100, while "printhost:+9102" splits into "printhost" and 9102.
    struct Case {
        const char* uri;
        std::uint16_t defaultPort;
        const char* host;
        std::uint16_t port;
    } cases[] = {
        {"socket://192.168.1.20", 9100, "192.168.1.20", 9100},
        {"192.168.1.20:9101", 9100, "192.168.1.20", 9101},
        {"socket://printhost:9100/anything", 9100, "printhost", 9100},
        {"lpd://printhost/queue1", 515, "printhost", 515},
        {"printhost:", 9100, "printhost:", 9100},
        {"printhost:abc", 9100, "printhost:abc", 9100},
        {"printhost:70000", 9100, "printhost:70000", 9100},
        {"printhost:+9102", 9100, "printhost", 9102},
        {"printhost:+", 9100, "printhost:+", 9100},
        {"printhost:-1", 9100, "printhost:-1", 9100},
        {"printhost:65535", 9100, "printhost", 65535},
        {"ipps://printhost", 631, "printhost", 631},
        {"a://b://c:12", 9100, "b:", 9100}, // only the first scheme goes; the path cuts at "/"
        {"[fe80::1]:9100", 9100, "[fe80::1]", 9100},
        {"", 9100, "", 9100},
        {"socket://", 9100, "", 9100},
        {":9100", 9100, "", 9100},
    };
    for (const auto& c : cases) {
        auto hp = hostAndPortFromDeviceURI(c.uri, c.defaultPort);
        EXPECT_EQ(hp.host, c.host) << c.uri;
        EXPECT_EQ(hp.port, c.port) << c.uri;
    }
}

TEST(NetworkEndpoints, BonjourServiceNames) {
    // The query is cut off and the percent codes are decoded, giving the name as people see it.
    EXPECT_EQ(bonjourServiceName("bonjour://Label%20Printer?uuid=1234"), "Label Printer");
    EXPECT_EQ(bonjourServiceName("bonjour://Caf%C3%A9%20Desk"), "Café Desk");
    // Text before the scheme is skipped and the name ends at the question mark, so the second
    // address plays no part.
    EXPECT_EQ(bonjourServiceName("x bonjour://A?b bonjour://C"), "A");
    EXPECT_EQ(bonjourServiceName("bonjour://100%"), "100%");       // does not decode: kept
    EXPECT_EQ(bonjourServiceName("bonjour://bad%FF%FE"), "bad%FF%FE"); // no UTF-8: kept
    // No scheme, or nothing before the query, gives an empty name, which counts as having no
    // service.
    EXPECT_EQ(bonjourServiceName("socket://Label"), "");
    EXPECT_EQ(bonjourServiceName("bonjour://?uuid=1"), "");
}

TEST(NetworkEndpoints, EndpointForProbes) {
    auto ipps = endpointFromDeviceURI(networkPrinter("ipps://printhost/ipp/print", "Internet Printing Protocol - IPP"));
    ASSERT_TRUE(ipps);
    // The default port follows the network kind: 631 for IPP, 515 for LPD and 9100 for the others
    // tried here. std::get throws if the variant holds the other alternative, so it checks the
    // type as well.
    EXPECT_EQ(std::get<HostAndPort>(*ipps), (HostAndPort{"printhost", 631}));
    auto lpd = endpointFromDeviceURI(networkPrinter("lpd://printhost/q", "Line Printer Daemon - LPR/LPD"));
    EXPECT_EQ(std::get<HostAndPort>(*lpd), (HostAndPort{"printhost", 515}));
    auto smb = endpointFromDeviceURI(networkPrinter("smb://server", "SMB"));
    // An SMB printer gets an endpoint for probing although sending to it is refused.
    EXPECT_EQ(std::get<HostAndPort>(*smb), (HostAndPort{"server", 9100}));
    auto zebra = endpointFromDeviceURI(networkPrinter("10.0.0.5", "Zebra Print Server"));
    EXPECT_EQ(std::get<HostAndPort>(*zebra), (HostAndPort{"10.0.0.5", 9100}));
    EXPECT_FALSE(endpointFromDeviceURI(networkPrinter("socket://")));

    auto bonjour = endpointFromDeviceURI(bonjourPrinter("bonjour://Label%20Printer?uuid=1234"));
    ASSERT_TRUE(bonjour);
    EXPECT_EQ(std::get<BonjourService>(*bonjour), (BonjourService{"Label Printer", "_pdl-datastream._tcp.", "local."}));
    // A Bonjour printer needs a bonjour address; a plain host and port is not used as a fallback.
    EXPECT_FALSE(endpointFromDeviceURI(bonjourPrinter("printhost:9100")));
}

TEST(NetworkEndpoints, RawSendDeliversEveryByte) {
    // All three kinds, the empty one included, must take the raw path.
    for (const char* kind : {"HP JetDirect - Socket", "Zebra Print Server", ""}) {
        LoopbackPort printer;
        printer.receiveOne();
        // 256 * 1024 is the 262144 named in the expected message.
        std::vector<std::uint8_t> job(256 * 1024);
        for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(i * 7);
        auto r = sendToNetworkPrinter(job, networkPrinter("socket://127.0.0.1:" + std::to_string(printer.port()) +
                                                              "/ignored", kind),
                                      "label", Transports{});
        EXPECT_EQ(r, (DeliveryResult{true, "sent 262144 bytes"})) << kind;
        EXPECT_EQ(printer.received(), job) << kind;
    }
}

TEST(NetworkEndpoints, RefusedPortIsUnreachableAtOnce) {
    LoopbackPort closed; // bound, never listening
    auto start = std::chrono::steady_clock::now();
    auto r = sendToNetworkPrinter(bytes("^XA^XZ"), networkPrinter("127.0.0.1:" + std::to_string(closed.port())),
                                  "", Transports{});
    EXPECT_EQ(r, (DeliveryResult{false, "unreachable: Connection refused"}));
    // Far below the 20 s limit for raw sends, so the refusal itself ended the attempt.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(NetworkEndpoints, RawSendEndsAtItsLimit) {
    LoopbackPort stuck;
    stuck.listen(); // accepts nothing, reads nothing
    // Much more than the socket buffers hold. The system completes the connection without an
    // accept, then the send stalls once the buffers are full and only the limit can end it.
    std::vector<std::uint8_t> job(64 * 1024 * 1024, 'A');
    auto start = std::chrono::steady_clock::now();
    auto r = sendRaw(job, HostAndPort{"127.0.0.1", stuck.port()}, Transports{}, 250ms);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r, (DeliveryResult{false, "timed out"}));
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 10s);
    // Checks the normal limit by value, so the test needn't wait for it.
    EXPECT_EQ(rawSendLimit, 20s);
}

TEST(NetworkEndpoints, AddressProblemsAreReportedWithoutConnecting) {
    // The message ends with the URI as configured, so an empty one leaves a trailing blank.
    EXPECT_EQ(sendToNetworkPrinter(bytes("x"), networkPrinter(""), "", Transports{}),
              (DeliveryResult{false, "no host in "}));
    EXPECT_EQ(sendToNetworkPrinter(bytes("x"), networkPrinter("socket://"), "", Transports{}),
              (DeliveryResult{false, "no host in socket://"}));
    // No LPD client is installed here, yet the complaint is about the host, so the address is
    // checked before the client is looked for.
    EXPECT_EQ(sendToNetworkPrinter(bytes("x"), networkPrinter("lpd://", "Line Printer Daemon - LPR/LPD"), "", Transports{}),
              (DeliveryResult{false, "no host in lpd://"}));
    EXPECT_EQ(sendToNetworkPrinter(bytes("x"), bonjourPrinter("printhost"), "", Transports{}),
              (DeliveryResult{false, "no Bonjour service name in printhost"}));
    // SMB is refused whatever the URI holds; an unreachable host would take
    // far longer than this test if a connection were tried.
    EXPECT_EQ(sendToNetworkPrinter(bytes("x"), networkPrinter("smb://127.0.0.1:1", "SMB"), "", Transports{}),
              (DeliveryResult{false, "SMB printing isn't supported. Use IPP or LPR/LPD instead."}));
    // Kinds are compared exactly: a lower-case "smb" is a raw printer.
    LoopbackPort closed;
    // The refusal shows that a raw connection was really tried and the SMB message was not given.
    EXPECT_EQ(sendToNetworkPrinter(bytes("x"), networkPrinter("127.0.0.1:" + std::to_string(closed.port()), "smb"), "",
                                   Transports{}),
              (DeliveryResult{false, "unreachable: Connection refused"}));
}

TEST(NetworkEndpoints, LPDAndIPPGoToTheirClients) {
    // The test keeps its own pointer to each object so that it can read what was recorded after
    // the send.
    auto lpd = std::make_shared<RecordingLPD>();
    auto ipp = std::make_shared<RecordingIPP>();
    Transports t;
    t.lpd = lpd;
    t.ipp = ipp;

    auto lp = networkPrinter("lpd://printhost/queue1", "Line Printer Daemon - LPR/LPD");
    lp.networkQueue = "labels";
    EXPECT_EQ(sendToNetworkPrinter(bytes("job"), lp, "Order 7", t), (DeliveryResult{true, "lpd ok"}));
    EXPECT_EQ(lpd->host, "printhost");
    EXPECT_EQ(lpd->port, 515);
    EXPECT_EQ(lpd->queue, "labels"); // the path is not the queue
    EXPECT_EQ(lpd->jobName, "Order 7");
    EXPECT_EQ(lpd->data, bytes("job"));
    EXPECT_EQ(lpd->limit, Seconds(20));
    lp.deviceURI = "printhost:5515";
    sendToNetworkPrinter(bytes("job"), lp, "", t);
    // A port in the URI wins over the default of 515, with or without a scheme.
    EXPECT_EQ(lpd->port, 5515);

    auto ip = networkPrinter("ipps://printhost/ipp/print", "Internet Printing Protocol - IPP");
    ip.networkQueue = "q";
    EXPECT_EQ(sendToNetworkPrinter(bytes("job"), ip, "Order 8", t), (DeliveryResult{false, "ipp said no"}));
    // IPP gets the URI whole, path included, whereas LPD gets only the host and port taken from
    // it.
    EXPECT_EQ(ipp->uri, "ipps://printhost/ipp/print");
    EXPECT_EQ(ipp->queue, "q");
    EXPECT_EQ(ipp->jobName, "Order 8");
    // IPP is given 30 s, longer than the 20 s for LPD.
    EXPECT_EQ(ipp->limit, Seconds(30));
    // With no result from the client, the sender makes the failure message itself and quotes the
    // URI.
    ipp->formsTarget = false;
    EXPECT_EQ(sendToNetworkPrinter(bytes("job"), ip, "", t), (DeliveryResult{false, "no address in ipps://printhost/ipp/print"}));
}

TEST(NetworkEndpoints, ClientsNotInstalledFailClearly) {
    auto lp = networkPrinter("lpd://printhost", "Line Printer Daemon - LPR/LPD");
    auto r = sendToNetworkPrinter(bytes("job"), lp, "", Transports{});
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, TransportUnavailable::lpd);
    auto ip = networkPrinter("ipp://printhost", "Internet Printing Protocol - IPP");
    r = sendToNetworkPrinter(bytes("job"), ip, "", Transports{});
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, TransportUnavailable::ipp);
    r = sendToNetworkPrinter(bytes("job"), bonjourPrinter("bonjour://Desk"), "", Transports{});
    EXPECT_FALSE(r.success);
    // A missing lookup is reported as an unreachable printer, with the prefix; the LPD and IPP
    // messages above come without one.
    EXPECT_EQ(r.message, "unreachable: " + std::string(TransportUnavailable::bonjour));
    // The same gap makes a probe answer false instead of raising an error.
    EXPECT_FALSE(probeReachable(bonjourPrinter("bonjour://Desk"), 1.0, Transports{}));
}

TEST(NetworkEndpoints, BonjourPrintersGetARawStreamToTheirService) {
    LoopbackPort printer;
    printer.receiveOne();
    auto resolver = std::make_shared<FixedResolver>();
    resolver->port = printer.port();
    Transports t;
    t.bonjour = resolver;
    // The network kind plays no part for Bonjour printers.
    auto p = bonjourPrinter("bonjour://Label%20Printer?uuid=1234");
    p.networkType = "SMB";
    auto r = sendToNetworkPrinter(bytes("^XA^FDhi^FS^XZ"), p, "", t);
    // Four commands of 3 bytes and the 2 bytes of "hi" make 14.
    EXPECT_EQ(r, (DeliveryResult{true, "sent 14 bytes"}));
    EXPECT_EQ(printer.received(), bytes("^XA^FDhi^FS^XZ"));
    EXPECT_EQ(resolver->askedName, "Label Printer");
    EXPECT_EQ(resolver->askedType, "_pdl-datastream._tcp.");
    EXPECT_EQ(resolver->askedDomain, "local.");

    // The same printer now fails, so each send looks the service up again and doesn't reuse the
    // earlier target.
    resolver->port = 0;
    EXPECT_EQ(sendToNetworkPrinter(bytes("x"), p, "", t), (DeliveryResult{false, "unreachable: service not found"}));
}

TEST(NetworkEndpoints, ProbeReadyRefusedAndTimeout) {
    LoopbackPort ready;
    // Listening is enough, as the system completes the handshake by itself; the probe needs no
    // accept and no reply.
    ready.listen();
    EXPECT_TRUE(probeReachable(networkPrinter("127.0.0.1:" + std::to_string(ready.port())), 2.0, Transports{}));
    // An IPP printer is probed at the host and port its URI names.
    EXPECT_TRUE(probeReachable(networkPrinter("ipp://127.0.0.1:" + std::to_string(ready.port()) + "/ipp/print",
                                              "Internet Printing Protocol - IPP"),
                               2.0, Transports{}));

    LoopbackPort refused;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(probeReachable(networkPrinter("127.0.0.1:" + std::to_string(refused.port())), 2.0, Transports{}));
    // Half of the 2 s limit, so a refusal must be reported without waiting it out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    // A full accept queue drops new handshakes: the probe waits out its limit.
    LoopbackPort full;
    full.listen(0);
    std::vector<int> fillers;
    // Four connections are more than the shortest queue holds. The sockets don't block, so connect
    // returns at once even for those left pending.
    for (int i = 0; i < 4; ++i) {
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(full.port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(c);
    }
    // Gives the handshakes time to settle, so the queue is full before the probe starts.
    std::this_thread::sleep_for(100ms);
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(probeReachable(networkPrinter("127.0.0.1:" + std::to_string(full.port())), 0.4, Transports{}));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 400ms);
    EXPECT_LT(took, 5s);
    // Closed only after the probe, because the queue has to stay full while it runs.
    for (int c : fillers) ::close(c);

    // Without a host there is no endpoint to try, and the answer is false.
    EXPECT_FALSE(probeReachable(networkPrinter(""), 2.0, Transports{}));
}
