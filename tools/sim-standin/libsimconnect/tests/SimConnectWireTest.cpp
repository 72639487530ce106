/*
 * Unit tests of the wire format. Requests are built with WireWriter as a U32 request type followed
 * by U32 fields and Text names, then fed to DecodeRequest. It must return every field or nothing
 * when anything is missing, extra, unknown or over a limit. DecodeEventsReply is held to the same
 * rule for event lists.
 */
#include "SimConnectWire.h"

#include "SimConnectEndpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using simstandin::Request;
using simstandin::WireWriter;

std::optional<simstandin::DecodedRequest> Decode(const WireWriter& payload) {
    return simstandin::DecodeRequest(payload.Bytes().data(), payload.Bytes().size());
}

// Returns by value, so the chained U32 and Text calls in the tests write into that temporary.
WireWriter Start(Request type) {
    WireWriter payload;
    payload.U32(static_cast<std::uint32_t>(type));
    return payload;
}

TEST(SimConnectWireTest, DecodesEveryRequestField) {
    const auto open = Decode(Start(Request::Open).U32(1).Text("Kestrova KPM"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->version, 1u);
    EXPECT_EQ(open->text, "Kestrova KPM");

    const auto transmit = Decode(Start(Request::Transmit).U32(1).U32(2).U32(3).U32(4).U32(5));
    ASSERT_TRUE(transmit);
    EXPECT_EQ(transmit->type, Request::Transmit);
    EXPECT_EQ(transmit->objectId, 1u);
    EXPECT_EQ(transmit->eventId, 2u);
    EXPECT_EQ(transmit->data, 3u);
    EXPECT_EQ(transmit->groupId, 4u);
    EXPECT_EQ(transmit->flags, 5u);

    // A name of exactly kMaxNameLength is the longest one accepted.
    const std::string longest(simstandin::kMaxNameLength, 'N');
    const auto map = Decode(Start(Request::MapEvent).U32(9).Text(longest));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->text, longest);
}

TEST(SimConnectWireTest, RefusesMalformedRequests) {
    WireWriter empty;
    // The declared length is one over the limit while enough bytes follow, so only the limit can
    // cause the refusal.
    WireWriter tooLongName = Start(Request::MapEvent).U32(9).U32(simstandin::kMaxNameLength + 1);
    tooLongName.Text(std::string(simstandin::kMaxNameLength, 'N')).U32(0);  // enough bytes behind it
    // Declares a 10-byte name but only 4 bytes follow.
    WireWriter lengthBeyondEnd = Start(Request::MapEvent).U32(9).U32(10);
    lengthBeyondEnd.U32(0);
    const WireWriter cases[] = {
        empty,
        Start(static_cast<Request>(0)),
        Start(static_cast<Request>(5)),
        Start(Request::Transmit).U32(1).U32(2).U32(3).U32(4),        // one field short
        Start(Request::Transmit).U32(1).U32(2).U32(3).U32(4).U32(5).U32(6),  // one field too many
        Start(Request::QueryEvents).U32(0),
        tooLongName,
        lengthBeyondEnd,
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(Decode(cases[i])) << "case " << i;
}

TEST(SimConnectWireTest, RefusesMalformedEventLists) {
    auto decode = [](const WireWriter& reply) {
        return simstandin::DecodeEventsReply(reply.Bytes().data(), reply.Bytes().size());
    };
    WireWriter good;
    // A reply is a result, a count, then a Text name and a U32 data value for each event; -5 comes
    // back signed.
    good.U32(0).U32(2).Text("GEAR_TOGGLE").U32(1).Text("AXIS_THROTTLE_SET").U32(static_cast<std::uint32_t>(-5));
    const auto events = decode(good);
    ASSERT_TRUE(events);
    EXPECT_EQ(*events, (std::vector<simstandin::TransmittedEvent> {{"GEAR_TOGGLE", 1}, {"AXIS_THROTTLE_SET", -5}}));

    WireWriter failed;
    // Any nonzero result is refused, even with a count of 0.
    failed.U32(0x80004005).U32(0);
    WireWriter countTooBig;
    // The count says 3 but only one event follows.
    countTooBig.U32(0).U32(3).Text("GEAR_TOGGLE").U32(1);
    WireWriter countBeyondLimit;
    // A count above kMaxRecords is refused before any entry is read.
    countBeyondLimit.U32(0).U32(static_cast<std::uint32_t>(simstandin::SimConnectEndpoint::kMaxRecords + 1));
    WireWriter trailing;
    // Bytes after the last event are refused.
    trailing.U32(0).U32(0).U32(7);
    for (const auto& reply : {failed, countTooBig, countBeyondLimit, trailing}) EXPECT_FALSE(decode(reply));
}

}  // namespace
