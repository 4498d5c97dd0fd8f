/*
 * Describes the byte layout of the protocol as lists of fields, from which both encoding and
 * decoding follow. A const object is listed for writing and a mutable one for reading, so the
 * order of the arguments to visit is the format itself, and moving one changes both directions
 * together. Server texts and lists carry their limits inside the lists, while client texts get
 * theirs from the Codec specialization at the end. The overloads differ only in their constraints,
 * and the using declarations make them visible in the namespaces of the message types.
 */
#pragma once

// The wire form of every record and message: each lists its fields in wire order once, and
// wirepack derives the reader and the writer from that list.

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "wirepack/wirepack.hpp"

#include "rallox_protocol/messages.hpp"
#include "rallox_protocol/records.hpp"

namespace rallox_protocol {

// Strips const before comparing, so one overload serves the writer's const object and the reader's
// mutable one. A type may stand in the list of one overload only; in two, the call would be
// ambiguous.
template <class R, class... T>
concept RecordOf = (std::same_as<std::remove_const_t<R>, T> || ...);

// The number of valid values, counted from 0 without gaps: a value of 2 or more is refused on
// reading. The enum takes 8 bytes on the wire although it is stored in one, so BestLap is 01
// followed by seven zero bytes.
constexpr std::uint64_t wire_variant_count(TimeKind) { return 2; }
constexpr std::uint64_t wire_variant_count(Driver) { return 2; }

// Takes 11 bytes: three of one byte each and 8 for the kind. Course 4, car 2, reversed, BestLap
// gives 04 02 01, then 01 and seven zeros.
template <class R, class Visit>
requires RecordOf<R, LeaderboardKey> wirepack::Status wire_fields(R& key, Visit&& visit) {
  return visit(key.track, key.car, key.reversed, key.kind);
}

// Takes 56 bytes: 9 for car and driver, 16 for drift to angle, 8 for the velocity pair, 8 for
// speed and damage, 7 for the two flags, laps and finished, and 8 for the times. The velocity has
// a fixed size and so no length in front.
template <class R, class Visit>
requires RecordOf<R, CarState> wirepack::Status wire_fields(R& car, Visit&& visit) {
  return visit(car.car, car.driver, car.drift, car.x, car.y, car.angle, car.velocity, car.speed, car.damage,
               car.wrecked, car.boosting, car.laps, car.finished, car.lap_time, car.race_time);
}

template <class R, class Visit>
requires RecordOf<R, BulletState> wirepack::Status wire_fields(R& bullet, Visit&& visit) {
  // The stored eighths travel as they are, which makes a bullet 12 bytes and avoids a second
  // rounding.
  return visit(bullet.x, bullet.y, bullet.velocity_eighths);
}

// The variant's index goes first as 8 bytes, 0 for Shot and 1 for Hit, so the order of the
// alternatives is part of the format. A Shot takes 9 bytes and a Hit 10.
template <class R, class Visit>
requires RecordOf<R, GunEvent> wirepack::Status wire_fields(R& event, Visit&& visit) { return visit(event.value); }

template <class R, class Visit>
requires RecordOf<R, GunEvent::Shot> wirepack::Status wire_fields(R& shot, Visit&& visit) {
  return visit(shot.shooter);
}

template <class R, class Visit>
requires RecordOf<R, GunEvent::Hit> wirepack::Status wire_fields(R& hit, Visit&& visit) {
  return visit(hit.first, hit.second);
}

// Texts and lists that come from the server are bounded when read (see records.hpp).
template <class R, class Visit>
requires RecordOf<R, LobbyPlayer> wirepack::Status wire_fields(R& player, Visit&& visit) {
  return visit(wirepack::at_most(player.name, max_server_text_bytes), player.car, player.ready);
}

template <class R, class Visit>
requires RecordOf<R, LeaderboardEntry> wirepack::Status wire_fields(R& entry, Visit&& visit) {
  return visit(wirepack::at_most(entry.name, max_server_text_bytes), entry.time);
}

// Two limits apply independently: the name is counted in bytes, the laps in elements. Exactly 256
// laps pass and a declared 257 is refused.
template <class R, class Visit>
requires RecordOf<R, RaceResult> wirepack::Status wire_fields(R& result, Visit&& visit) {
  return visit(result.index, wirepack::at_most(result.name, max_server_text_bytes), result.total,
               wirepack::at_most(result.laps, max_result_laps), result.finished);
}

// Messages: the variant carries the tag, each alternative its fields.
template <class R, class Visit>
requires RecordOf<R, ClientMessage, ServerMessage> wirepack::Status wire_fields(R& message, Visit&& visit) {
  // The tag is the alternative's position in the variant, so inserting or reordering alternatives
  // renumbers the messages behind it for both peers.
  return visit(message.value);
}

// These have no fields, so the 8-byte tag is the whole message.
template <class R, class Visit>
requires RecordOf<R, ClientMessage::ConfirmCar, ClientMessage::StartRace, ClientMessage::ReturnToLobby,
                  ClientMessage::Reserved, ServerMessage::NotHost, ServerMessage::RoomNotFound, ServerMessage::RoomFull>
    wirepack::Status wire_fields(R&, Visit&& visit) {
  return visit();
}

template <class R, class Visit>
requires RecordOf<R, ClientMessage::Join> wirepack::Status wire_fields(R& join, Visit&& visit) {
  // Both are ClientText, whose Codec applies the limit on reading; no at_most is needed here.
  return visit(join.room, join.nickname);
}

// The request and the announcement hold the same two fields and share a list. Only the tag tells
// them apart, 1 from the client and 4 from the server.
template <class R, class Visit>
requires RecordOf<R, ClientMessage::SetBots, ServerMessage::Bots> wirepack::Status wire_fields(R& bots, Visit&& visit) {
  return visit(bots.bots, bots.difficulty);
}

template <class R, class Visit>
requires RecordOf<R, ClientMessage::SubmitTime> wirepack::Status wire_fields(R& submit, Visit&& visit) {
  return visit(submit.key, submit.name, submit.time);
}

template <class R, class Visit>
requires RecordOf<R, ClientMessage::QueryLeaderboard> wirepack::Status wire_fields(R& query, Visit&& visit) {
  return visit(query.key, query.count);
}

template <class R, class Visit>
requires RecordOf<R, ClientMessage::SelectCar> wirepack::Status wire_fields(R& select, Visit&& visit) {
  return visit(select.car);
}

template <class R, class Visit>
requires RecordOf<R, ClientMessage::SelectTrack> wirepack::Status wire_fields(R& select, Visit&& visit) {
  return visit(select.track);
}

template <class R, class Visit>
requires RecordOf<R, ClientMessage::SetWeapons, ServerMessage::Weapons> wirepack::Status wire_fields(R& weapons,
                                                                                                     Visit&& visit) {
  return visit(weapons.on);
}

template <class R, class Visit>
requires RecordOf<R, ClientMessage::Input> wirepack::Status wire_fields(R& input, Visit&& visit) {
  return visit(input.throttle, input.steer, input.strafe, input.fire);
}

template <class R, class Visit>
requires RecordOf<R, ServerMessage::Joined> wirepack::Status wire_fields(R& joined, Visit&& visit) {
  return visit(wirepack::at_most(joined.note, max_server_text_bytes), joined.index);
}

// The list limit does not cover the names inside; LobbyPlayer bounds those. Together they cap the
// name bytes of one lobby at 64 × 4096 = 262144.
template <class R, class Visit>
requires RecordOf<R, ServerMessage::Lobby> wirepack::Status wire_fields(R& lobby, Visit&& visit) {
  return visit(wirepack::at_most(lobby.players, max_lobby_players), lobby.track, lobby.host);
}

template <class R, class Visit>
requires RecordOf<R, ServerMessage::YourIndex> wirepack::Status wire_fields(R& your, Visit&& visit) {
  return visit(your.index);
}

template <class R, class Visit>
requires RecordOf<R, ServerMessage::TimeRecorded> wirepack::Status wire_fields(R& recorded, Visit&& visit) {
  // The place is optional: a byte of 0 when absent, or 1 followed by the value. Place 258 is
  // written 01 02 01, low byte first.
  return visit(recorded.key, recorded.place, recorded.improved);
}

template <class R, class Visit>
requires RecordOf<R, ServerMessage::LeaderboardAnswer> wirepack::Status wire_fields(R& answer, Visit&& visit) {
  return visit(answer.key, wirepack::at_most(answer.entries, max_leaderboard_entries));
}

template <class R, class Visit>
requires RecordOf<R, ServerMessage::RaceStarting> wirepack::Status wire_fields(R& starting, Visit&& visit) {
  return visit(starting.countdown);
}

// The optional clock sits between the cars and the bullets, so its size, 1 or 5 bytes, shifts what
// follows. With nothing in it a snapshot is 8 + 4 + 1 + 4 + 4 = 21 bytes.
template <class R, class Visit>
requires RecordOf<R, ServerMessage::Snapshot> wirepack::Status wire_fields(R& snapshot, Visit&& visit) {
  return visit(wirepack::at_most(snapshot.cars, max_snapshot_cars), snapshot.clock,
               wirepack::at_most(snapshot.bullets, max_snapshot_bullets),
               wirepack::at_most(snapshot.events, max_snapshot_events));
}

template <class R, class Visit>
requires RecordOf<R, ServerMessage::Reserved12> wirepack::Status wire_fields(R& reserved, Visit&& visit) {
  return visit(reserved.byte, reserved.value);
}

template <class R, class Visit>
requires RecordOf<R, ServerMessage::Results> wirepack::Status wire_fields(R& results, Visit&& visit) {
  return visit(wirepack::at_most(results.results, max_results));
}

template <class R, class Visit>
requires RecordOf<R, ServerMessage::Reserved14> wirepack::Status wire_fields(R& reserved, Visit&& visit) {
  return visit(reserved.byte);
}

template <class R, class Visit>
requires RecordOf<R, ServerMessage::Notice> wirepack::Status wire_fields(R& notice, Visit&& visit) {
  return visit(wirepack::at_most(notice.message, max_server_text_bytes));
}

}  // namespace rallox_protocol

// The messages and weapon events live in namespaces of their own; argument-dependent lookup
// finds their field lists there.
namespace rallox_protocol::client_message {
using rallox_protocol::wire_fields;
}
namespace rallox_protocol::server_message {
using rallox_protocol::wire_fields;
}
namespace rallox_protocol::gun_event {
using rallox_protocol::wire_fields;
}

// A client text is written like any text; reading refuses a declared length above the limit
// before looking for the text's bytes.
template <class S>
struct wirepack::Codec<rallox_protocol::ClientText, S> {
  static Status to_stream(const rallox_protocol::ClientText& value, Writer& writer) {
    // No limit is applied here, so a text of 300 bytes goes out whole.
    return text_to_stream<S>(value.text, writer);
  }

  static Result<rallox_protocol::ClientText> from_stream(Reader& reader) {
    auto text = text_from_stream<S>(reader, rallox_protocol::client_text_limit);
    if (!text) return std::unexpected(text.error());
    return rallox_protocol::ClientText{std::move(*text)};
  }
};
