// The sandbox server seen from two bare ENet clients: what one player does
// reaches the other.
#include <chrono>
#include <cstring>
#include <enet/enet.h>
#include <functional>
#include <gtest/gtest.h>

#include "../../tools/sandbox_server/server.h"
#include "network/network.h"
#include "sandbox_peer.h"
#include "simulation/player.h"
#include "world/map.h"

namespace {

using RawClient = SandboxPeer;

// Services both clients until done() holds; false after the time-out.
bool pump(RawClient& a, RawClient& b, const std::function<bool()>& done, double seconds = 10.0) {
	auto start = std::chrono::steady_clock::now();
	// The clock is read once per round. Each service() may wait a millisecond for packets, so the
	// loop does not spin.
	while(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
		a.service();
		b.service();
		if(done())
			return true;
	}
	return false;
}

std::vector<uint8_t> join(uint8_t team, const char* name) {
	// Byte 2 is the team and byte 3 the weapon. The name starts after these twelve bytes and ends
	// in a zero, so "Ann" makes 16 bytes.
	std::vector<uint8_t> out = {PacketPlayerJoin::id, 0, team, 0, 2, 0, 0, 0, 0, 10, 20, 30};
	for(const char* c = name; *c; c++)
		out.push_back((uint8_t)*c);
	out.push_back(0);
	return out;
}

TEST(SandboxRelay, WhatOnePlayerDoesReachesTheOther) {
	SandboxConfig config;
	SandboxServer* server = sandbox_start(config);
	ASSERT_NE(server, nullptr);
	// The constructors only start connecting; the handshakes proceed while pump() services both
	// hosts.
	RawClient a(sandbox_port(server)), b(sandbox_port(server));

	// Both answer the map announcement as a client without the map would.
	ASSERT_TRUE(pump(a, b, [&] { return a.last(PacketMapStart::id) && b.last(PacketMapStart::id); }));
	a.send({PacketMapCached::id, 0});
	b.send({PacketMapCached::id, 0});
	ASSERT_TRUE(pump(a, b, [&] { return a.last(PacketStateData::id) && b.last(PacketStateData::id); }));
	int id_a = (*a.last(PacketStateData::id))[1], id_b = (*b.last(PacketStateData::id))[1];
	ASSERT_NE(id_a, id_b);

	a.send(join(0, "Ann"));
	b.send(join(1, "Ben"));
	ASSERT_TRUE(pump(a, b, [&] {
		int spawned = 0;
		// Counted over everything received, since last() could not tell one spawn from two.
		for(const auto& p : b.got)
			spawned += p[0] == PacketCreatePlayer::id;
		return spawned == 2;
	}));

	PacketPositionData pos{111.0f, 222.0f, 33.0f};
	// One id byte and three floats, 13 bytes; the fill value survives only in the first.
	std::vector<uint8_t> position(1 + sizeof(pos), PacketPositionData::id);
	memcpy(position.data() + 1, &pos, sizeof(pos));
	a.send(position);
	a.send({PacketSetTool::id, 0, TOOL_SPADE});
	// Action 1 at x 10, y 20, z 60 as little-endian ints. Depth z 60 is height 63 - 60 = 3, the
	// cell checked below.
	a.send({PacketBlockAction::id, 0, 1, 10, 0, 0, 0, 20, 0, 0, 0, 60, 0, 0, 0});

	// The world update carries Ann's position in her entry.
	ASSERT_TRUE(pump(a, b, [&] {
		const std::vector<uint8_t>* w = b.last(PACKET_ID_WORLD_UPDATE);
		// Entries are 24 bytes, indexed by player id after the id byte: id 1 starts at 25 and
		// needs 49 bytes.
		if(!w || w->size() < 1 + 24 * (size_t)(id_a + 1))
			return false;
		float x;
		memcpy(&x, w->data() + 1 + 24 * id_a, 4);
		return x == 111.0f;
	}));
	ASSERT_TRUE(pump(a, b, [&] { return b.last(PacketSetTool::id) && b.last(PacketBlockAction::id); }));
	// The packet went out with player byte 0 and must arrive with Ann's id.
	EXPECT_EQ(*b.last(PacketSetTool::id), std::vector<uint8_t>({PacketSetTool::id, (uint8_t)id_a, 0}));
	EXPECT_EQ((*b.last(PacketBlockAction::id))[1], id_a);
	EXPECT_EQ(sandbox_block(server, 10, 3, 20), (int64_t)AIR);

	// Team chat stays inside the team.
	a.send({PacketChatMessage::id, 0, 1, 'h', 'i', 0});
	a.send({PacketChatMessage::id, 0, 0, 'a', 'l', 'l', 0});
	ASSERT_TRUE(pump(a, b, [&] { return b.last(PacketChatMessage::id) && a.last(PacketChatMessage::id); }));
	// Never done, so it runs the full 0.3 seconds to let a stray team line arrive; the false
	// result is expected.
	pump(
	    a, b, [] { return false; }, 0.3);
	int team_lines_at_b = 0;
	for(const auto& p : b.got)
		team_lines_at_b += p[0] == PacketChatMessage::id && p[2] == 1;
	EXPECT_EQ(team_lines_at_b, 0);

	sandbox_stop(server);
}

} // namespace
