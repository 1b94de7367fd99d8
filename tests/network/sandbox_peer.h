// A bare ENet connection to a sandbox server on loopback, for tests that
// look at the packets themselves: it keeps everything it receives and can
// answer the map announcement as a client that has the map already.
#pragma once

#include <cstdint>
#include <enet/enet.h>
#include <vector>

#include "network/network.h"

struct SandboxPeer {
	ENetHost* host = nullptr;
	ENetPeer* peer = nullptr;
	bool map_cached = false; // answer PacketMapStart with "cached"
	std::vector<std::vector<uint8_t>> got;
	int id = -1; // from PacketStateData

	explicit SandboxPeer(int port, bool cached = false) : map_cached(cached) {
		host = enet_host_create(nullptr, 1, 1, 0, 0);
		enet_host_compress_with_range_coder(host);
		ENetAddress address;
		enet_address_set_host(&address, "127.0.0.1");
		address.port = (enet_uint16)port;
		peer = enet_host_connect(host, &address, 1, PROTOCOL_VERSION_FIRST);
	}
	~SandboxPeer() {
		enet_peer_disconnect_now(peer, 0);
		enet_host_destroy(host);
	}
	SandboxPeer(const SandboxPeer&) = delete;
	SandboxPeer& operator=(const SandboxPeer&) = delete;

	void send(const std::vector<uint8_t>& data) {
		enet_peer_send(peer, 0, enet_packet_create(data.data(), data.size(), ENET_PACKET_FLAG_RELIABLE));
	}
	// Takes what has arrived, waiting up to a millisecond.
	void service() {
		ENetEvent event;
		while(enet_host_service(host, &event, 1) > 0) {
			if(event.type != ENET_EVENT_TYPE_RECEIVE)
				continue;
			const uint8_t* data = event.packet->data;
			size_t length = event.packet->dataLength;
			if(length > 0) {
				if(data[0] == PacketMapStart::id && map_cached)
					send({PacketMapCached::id, 1});
				if(data[0] == PacketStateData::id && length > 1)
					id = data[1];
				got.emplace_back(data, data + length);
			}
			enet_packet_destroy(event.packet);
		}
	}
	// The latest packet of a kind, or null.
	const std::vector<uint8_t>* last(int packet_id) const {
		for(auto it = got.rbegin(); it != got.rend(); ++it)
			if((*it)[0] == packet_id)
				return &*it;
		return nullptr;
	}
	// Every packet of a kind so far.
	std::vector<std::vector<uint8_t>> all(int packet_id) const {
		std::vector<std::vector<uint8_t>> out;
		for(const auto& p : got)
			if(p[0] == packet_id)
				out.push_back(p);
		return out;
	}
};
