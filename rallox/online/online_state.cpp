/*
 * Turns the server's message stream into the plain fields of `OnlineState` and the player's
 * requests into encoded messages. A connection's reader fills the shared inbox on its own thread;
 * `update` empties it under the lock and hands the messages one by one to `apply`, which passes
 * snapshots on to `apply_snapshot`. Requests run the other way, through `send` to the connection.
 * The `phase` field ties the two together: server messages move it from Connecting through the
 * lobby and the race to the results, while a refused room or an ended connection sets it to
 * Closed.
 */
#include "online/online_state.hpp"

#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

namespace rallox::online {

namespace {

using rallox_protocol::ClientMessage;
using rallox_protocol::ServerMessage;

// Server numbers reach drawing and integer conversions; a value that is not finite has no
// sensible picture and is shown as 0.
float finite_or_zero(float value) { return std::isfinite(value) ? value : 0.0f; }

// The total and the laps are treated one by one: an infinite total becomes 0 while finite lap
// times keep their values.
void make_finite(rallox_protocol::RaceResult& result) {
  result.total = finite_or_zero(result.total);
  for (float& lap : result.laps) {
    lap = finite_or_zero(lap);
  }
}

void make_finite(rallox_protocol::LeaderboardEntry& entry) { entry.time = finite_or_zero(entry.time); }

// A bad field is zeroed on its own, so a car with a NaN angle still keeps its place on the track.
// `apply_snapshot` runs this before the scene sees the car.
void make_finite(rallox_protocol::CarState& car) {
  car.drift = finite_or_zero(car.drift);
  car.x = finite_or_zero(car.x);
  car.y = finite_or_zero(car.y);
  car.angle = finite_or_zero(car.angle);
  car.velocity[0] = finite_or_zero(car.velocity[0]);
  car.velocity[1] = finite_or_zero(car.velocity[1]);
  car.speed = finite_or_zero(car.speed);
  car.damage = finite_or_zero(car.damage);
  car.lap_time = finite_or_zero(car.lap_time);
  car.race_time = finite_or_zero(car.race_time);
}

// UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits decide: 0xA9 masked with
// 0xC0 gives 0x80 and matches, the letter e (0x65) gives 0x40 and does not.
bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u; }

}  // namespace

rallox_protocol::ClientText client_text(std::string_view text) {
  if (text.size() <= rallox_protocol::client_text_limit) {
    return rallox_protocol::ClientText::from(text);
  }
  // `text[end]` is the first byte left out, and it exists because the text is longer than the
  // limit. If it continues a character, the cut lies inside that character and moves back to its
  // lead byte. With a limit of L and a four-byte character starting at L - 3, three steps bring
  // `end` to L - 3 and the whole character is dropped.
  std::size_t end = rallox_protocol::client_text_limit;
  // A character is at most four bytes long, so at most three continuation bytes are stepped back
  // over; bytes that are not UTF-8 at all are cut at the limit.
  for (int step = 0; step < 3 && end > 0 && is_continuation_byte(text[end]); ++step) {
    --end;
  }
  // Still a continuation byte after stepping back means there was no lead byte within reach, so
  // the bytes stepped over are taken back in.
  if (is_continuation_byte(text[end])) {
    end = rallox_protocol::client_text_limit;
  }
  return rallox_protocol::ClientText::from(text.substr(0, end));
}

// The inbox exists from the start, before there is a connection, so `update` can lock it at any
// time.
OnlineState::OnlineState(std::string room_name, std::string nickname_text)
    : room(std::move(room_name)), nickname(std::move(nickname_text)), inbox(std::make_shared<Inbox>()) {}

void OnlineState::open(std::string_view url, std::optional<ClientMessage> first_message) {
  if (connection) {
    // The old reader must not go on filling the inbox with the old room's messages.
    connection->stop();
    connection.reset();
    // Clearing comes after the stop, since a reader still at work could add an old message behind
    // it. The inbox itself is kept and handed to the next connection.
    std::lock_guard lock(inbox->mutex);
    inbox->messages.clear();
  }
  // The connect runs on the connection's own thread, so the game goes on drawing frames while a
  // server is slow to answer; `update` notices a connect that failed as any other end.
  auto started = Connection::start(url, inbox, std::move(first_message));
  // A start that fails at once leaves `connection` empty, so `update` would not notice it; the
  // reason and the Closed phase are set here instead.
  if (!started) {
    error = std::move(started.error());
    phase = OnlinePhase::Closed;
    return;
  }
  connection.emplace(std::move(*started));
}

void OnlineState::connect(std::string_view url) {
  // The join goes along with the start of the connection instead of through `send`. The shortened
  // texts exist only in the message; `room` and `nickname` keep their full length.
  open(url, ClientMessage{ClientMessage::Join{client_text(room), client_text(nickname)}});
}

void OnlineState::connect_for_queries(std::string_view url) { open(url, std::nullopt); }

void OnlineState::send(const ClientMessage& message) {
  // Without a connection the request is dropped silently, so callers need not check first.
  if (!connection) {
    return;
  }
  // An input is replaced by the next one, sent every frame: while the server does not read, old
  // inputs may give way, every other message must arrive.
  const Delivery delivery =
      std::holds_alternative<ClientMessage::Input>(message.value) ? Delivery::Droppable : Delivery::Always;
  connection->send(rallox_protocol::encode_client(message), delivery);
}

void OnlineState::select_car(std::uint8_t car) { send(ClientMessage{ClientMessage::SelectCar{car}}); }

void OnlineState::select_track(std::uint8_t track_index) {
  send(ClientMessage{ClientMessage::SelectTrack{track_index}});
}

void OnlineState::set_weapons(bool on) { send(ClientMessage{ClientMessage::SetWeapons{on}}); }

void OnlineState::set_bots(std::uint8_t bot_count, std::uint8_t bot_difficulty) {
  send(ClientMessage{ClientMessage::SetBots{bot_count, bot_difficulty}});
}

void OnlineState::start_race() { send(ClientMessage{ClientMessage::StartRace{}}); }

void OnlineState::confirm_car() { send(ClientMessage{ClientMessage::ConfirmCar{}}); }

void OnlineState::send_input(float throttle, float steer, float strafe, bool fire) {
  send(ClientMessage{ClientMessage::Input{throttle, steer, strafe, fire}});
}

void OnlineState::submit_time(const rallox_protocol::LeaderboardKey& key, std::string_view name, float time) {
  send(ClientMessage{ClientMessage::SubmitTime{key, client_text(name), time}});
}

// The answer replaces `leaderboard` as a whole and carries its key, which tells the reader which
// query it belongs to.
void OnlineState::query_leaderboard(const rallox_protocol::LeaderboardKey& key, std::uint8_t count) {
  send(ClientMessage{ClientMessage::QueryLeaderboard{key, count}});
}

void OnlineState::return_to_lobby() {
  // The lobby, the track and the connection stay; what belongs to the finished race goes. Without
  // the scene reset the next snapshot would go on in the old race's scene, as `apply_snapshot`
  // builds one only when there is none.
  send(ClientMessage{ClientMessage::ReturnToLobby{}});
  phase = OnlinePhase::Lobby;
  cars.clear();
  bullets.clear();
  gun_events.clear();
  results.clear();
  recorded.clear();
  scene.reset();
  clock.reset();
}

void OnlineState::disconnect() {
  if (connection) {
    connection->close();
    connection.reset();
  }
  phase = OnlinePhase::Closed;
}

void OnlineState::update() {
  std::vector<ServerMessage> taken;
  {
    std::lock_guard lock(inbox->mutex);
    // The swap keeps the lock short: the reader can add messages again while the taken ones are
    // applied.
    taken.swap(inbox->messages);
  }
  for (ServerMessage& message : taken) {
    apply(message);
  }
  // This check follows the messages, so a reason the server sent before the end, such as a full
  // room, is already in `error` and is not replaced by the general text.
  if (connection && !connection->running()) {
    // The reader has ended or is about to: joined here, so no thread of a closed state runs on.
    connection->stop();
    phase = OnlinePhase::Closed;
    if (!error) {
      error = connection->failure().value_or(std::string(connection_lost_text));
    }
  }
}

void OnlineState::apply(ServerMessage& message) {
  // The branch is chosen at compile time for each message type. A new type without a branch ends
  // in the last `else` and fails its assertion, so it cannot be ignored by accident.
  std::visit(
      [this](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, ServerMessage::Joined>) {
          my_index = m.index;
          phase = OnlinePhase::Lobby;
        } else if constexpr (std::is_same_v<M, ServerMessage::Lobby>) {
          lobby = std::move(m.players);
          track = m.track;
          host = m.host;
        } else if constexpr (std::is_same_v<M, ServerMessage::NotHost>) {
          // A count rather than a flag: the lobby compares it with the last count it saw and so
          // notices a second refusal too.
          ++refusals;
        } else if constexpr (std::is_same_v<M, ServerMessage::YourIndex>) {
          my_index = m.index;
        } else if constexpr (std::is_same_v<M, ServerMessage::Bots>) {
          bots = m.bots;
          difficulty = m.difficulty;
        } else if constexpr (std::is_same_v<M, ServerMessage::Weapons>) {
          weapons = m.on;
        } else if constexpr (std::is_same_v<M, ServerMessage::TimeRecorded>) {
          recorded.push_back(RecordedTime{m.place, m.key, m.improved});
        } else if constexpr (std::is_same_v<M, ServerMessage::LeaderboardAnswer>) {
          for (rallox_protocol::LeaderboardEntry& entry : m.entries) {
            make_finite(entry);
          }
          leaderboard = Leaderboard{std::move(m.entries), m.key};
        } else if constexpr (std::is_same_v<M, ServerMessage::RoomNotFound>) {
          error = std::string(room_not_found_text);
          phase = OnlinePhase::Closed;
        } else if constexpr (std::is_same_v<M, ServerMessage::RoomFull>) {
          error = std::string(room_full_text);
          phase = OnlinePhase::Closed;
        } else if constexpr (std::is_same_v<M, ServerMessage::RaceStarting>) {
          countdown = m.countdown;
          phase = OnlinePhase::Starting;
          // Dropped so that the first snapshot of the new race builds a scene for the track chosen
          // by then.
          scene.reset();
        } else if constexpr (std::is_same_v<M, ServerMessage::Snapshot>) {
          apply_snapshot(m);
        } else if constexpr (std::is_same_v<M, ServerMessage::Results>) {
          for (rallox_protocol::RaceResult& result : m.results) {
            make_finite(result);
          }
          results = std::move(m.results);
          phase = OnlinePhase::Results;
        } else if constexpr (std::is_same_v<M, ServerMessage::Notice>) {
          // A notice leaves the phase alone; its text becomes the reason shown if the connection
          // ends later.
          error = std::move(m.message);
        } else {
          static_assert(std::is_same_v<M, ServerMessage::Reserved12> || std::is_same_v<M, ServerMessage::Reserved14>);
        }
      },
      message.value);
}

void OnlineState::apply_snapshot(ServerMessage::Snapshot& snapshot) {
  for (rallox_protocol::CarState& car : snapshot.cars) {
    make_finite(car);
  }
  // Appended, not replaced: several snapshots may be applied in one `update`, and the shots and
  // hits of the earlier ones must still be heard. Cars and bullets are replaced, as only their
  // latest state counts.
  gun_events.insert(gun_events.end(), snapshot.events.begin(), snapshot.events.end());
  if (!scene) {
    scene.emplace(track);
  }
  // The scene reads the cars before the next line moves them out of the snapshot.
  scene->apply(snapshot.cars);
  cars = std::move(snapshot.cars);
  // A snapshot without a clock clears the previous one, so no old time stays on show.
  clock = snapshot.clock ? std::optional<float>(finite_or_zero(*snapshot.clock)) : std::nullopt;
  bullets.clear();
  for (const rallox_protocol::BulletState& bullet : snapshot.bullets) {
    const auto velocity = bullet.velocity();
    bullets.push_back(rallox_logic::Bullet{planar2::Vector{finite_or_zero(bullet.x), finite_or_zero(bullet.y)},
                                           planar2::Vector{velocity[0], velocity[1]}, 0, 0.0f});
  }
  // Only Starting turns into Racing, so a snapshot that arrives after the results does not pull
  // the player back into the race.
  if (phase == OnlinePhase::Starting) {
    phase = OnlinePhase::Racing;
  }
}

}  // namespace rallox::online
