/*
 * Serves mapped offsets from a running FlightGear and turns client writes and events into property
 * sets and commands. A poller thread asks for every property in one request per round, separating
 * the answers with a marker property, and stores the results in mProperties. OverlayRead encodes
 * those stored values over the caller's memory bytes. ClientWrite and OnEvent put lines in
 * mOutbox, which a writer thread sends over its own connection. mLock guards the property list,
 * the outbox and the unknown-event set; pendingSets and skipRounds keep a poll from overwriting a
 * value this side has just set. Start launches both threads, and Stop (also run by the destructor)
 * ends and joins them.
 */
#include "FlightGearStore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace fgbridge {

namespace {

// A property the bridge sets on every connection and reads back after each
// property of a round: its value marks where one answer ends, so a property
// FlightGear does not have (which may answer nothing at all) cannot shift the
// answers of the others.
constexpr const char* kMarkPath = "/sim/ksv-fgbridge/mark";
// Value written to the mark property; a line ending with it closes one property's answer, whatever
// text the server puts before it.
constexpr const char* kMark = "ksv-fgbridge-mark";
// Beyond this many queued lines the oldest is dropped, and its property's pendingSets is lowered
// so the count keeps matching the queue.
constexpr std::size_t kMaxOutbox = 1000;
// Rounds whose answer may have been read before FlightGear applied our set.
constexpr int kRoundsAfterSet = 2;

// Suffix comparison; a line shorter than the mark never matches.
bool EndsWithMark(const std::string& line) {
    const std::string_view mark(kMark);
    return line.size() >= mark.size() && std::string_view(line).substr(line.size() - mark.size()) == mark;
}

// rfind starting at position 0 tests only for the prefix, so an error word later in a value does
// not count.
bool LooksLikeError(const std::string& line) {
    return line.rfind("-ERR", 0) == 0 || line.rfind("Error", 0) == 0;
}

// Off value for a toggle whose on value is given: "true" and any text that strtod consumes
// entirely (such as "1" or "0.5") toggle off to "0". Other text, such as "on" or an empty string,
// yields "", which marks the property as text in the constructor.
std::string OffValueFor(const std::string& onValue) {
    if (onValue == "true") return "0";
    char* end = nullptr;
    std::strtod(onValue.c_str(), &end);
    return end != onValue.c_str() && *end == '\0' ? "0" : "";
}

}  // namespace

// Builds one shared property list across all rows, so a path used by several rows is polled once.
// mRowProperty and mEventProperty stay index-aligned with the table's offsets and events. A
// property is marked as possibly empty when a StringSet conversion, a toggle without a numeric off
// value, an empty Set value or a StringSet Data event uses it.
FlightGearStore::FlightGearStore(MappingTable table, BridgeSettings settings, Say say)
    : mTable(std::move(table)), mSettings(std::move(settings)), mSay(std::move(say)) {
    for (const auto& row : mTable.offsets) {
        mRowProperty.push_back(PropertyIndices(row.property));
        if (row.conversion.kind == Conversion::Kind::StringSet) {
            for (int index : mRowProperty.back()) mProperties[static_cast<std::size_t>(index)].mayBeEmpty = true;
        }
    }
    for (const auto& row : mTable.events) {
        mEventProperty.push_back(row.action == EventRow::Action::Command ? std::vector<int> {}
                                                                         : PropertyIndices(row.property));
        const bool text = (row.action == EventRow::Action::Toggle && OffValueFor(row.value).empty()) ||
                          (row.action == EventRow::Action::Set && row.value.empty()) ||
                          (row.action == EventRow::Action::Data && row.conversion.kind == Conversion::Kind::StringSet);
        if (text) {
            for (int index : mEventProperty.back()) mProperties[static_cast<std::size_t>(index)].mayBeEmpty = true;
        }
    }
}

FlightGearStore::~FlightGearStore() { Stop(); }

// Linear search by path, appending a new Property when none matches; one index is returned per
// alternative, in the order written. Only the constructor calls it, so the list is complete before
// the poller starts.
std::vector<int> FlightGearStore::PropertyIndices(const std::string& paths) {
    std::vector<int> indices;
    for (const std::string& path : SplitAlternatives(paths)) {
        int found = -1;
        for (std::size_t i = 0; i < mProperties.size() && found < 0; ++i) {
            if (mProperties[i].path == path) found = static_cast<int>(i);
        }
        if (found < 0) {
            mProperties.push_back(Property {path, {}, false, false, false, 0, 0});
            found = static_cast<int>(mProperties.size() - 1);
        }
        indices.push_back(found);
    }
    return indices;
}

// Returns the first alternative not marked missing, falling back to the first entry; the list must
// not be empty, so OnEvent and Report skip empty ones before calling it.
int FlightGearStore::Active(const std::vector<int>& alternatives) const {
    for (int index : alternatives) {
        if (!mProperties[static_cast<std::size_t>(index)].missing) return index;
    }
    return alternatives.front();
}

// Must not be called again before Stop has joined the threads, since assigning to a joinable
// std::thread terminates the program.
void FlightGearStore::Start() {
    mStopping = false;
    mPoller = std::thread([this] { PollLoop(); });
    mWriter = std::thread([this] { WriteLoop(); });
}

// The flag is set under the lock so a thread between checking its wait predicate and starting to
// wait cannot miss the notification. Stop is harmless when the threads were never started, because
// unjoinable threads are skipped.
void FlightGearStore::Stop() {
    {
        std::lock_guard lock(mLock);
        mStopping = true;
    }
    mWake.notify_all();
    if (mPoller.joinable()) mPoller.join();
    if (mWriter.joinable()) mWriter.join();
}

// True when the whole delay passed, false when Stop cut it short; other notifications, such as new
// outgoing lines, just resume the wait.
bool FlightGearStore::WaitFor(std::chrono::milliseconds delay) {
    std::unique_lock lock(mLock);
    return !mWake.wait_for(lock, delay, [this] { return mStopping.load(); });
}

// Each row overlapping [offset, end) whose active property has a known, present and convertible
// value overwrites its bytes in out. Other bytes keep what memory held. end is 64-bit so offset +
// size cannot wrap. Example: a 4-byte row at 0x100 and a read of 4 bytes at 0x102 copy field bytes
// 2 and 3 to out[0] and out[1].
void FlightGearStore::OverlayRead(std::uint32_t offset, std::uint8_t* out, std::uint32_t size) {
    const std::uint64_t end = std::uint64_t {offset} + size;
    std::lock_guard lock(mLock);
    for (std::size_t i = 0; i < mTable.offsets.size(); ++i) {
        const OffsetRow& row = mTable.offsets[i];
        const Property& property = mProperties[static_cast<std::size_t>(Active(mRowProperty[i]))];
        if (!property.known || property.missing) continue;
        if (row.offset + row.type->size <= offset || row.offset >= end) continue;
        const std::optional<double> value = ToOffsetValue(row.conversion, property.value);
        if (!value) continue;
        if (row.conversion.kind == Conversion::Kind::Bit) {
            // Only the mapped bit comes from the simulator; its neighbours stay memory.
            const std::uint32_t at = row.offset + static_cast<std::uint32_t>(row.conversion.bit / 8);
            if (at < offset || at >= end) continue;
            const auto mask = static_cast<std::uint8_t>(1u << (row.conversion.bit % 8));
            std::uint8_t& byte = out[at - offset];
            byte = *value != 0 ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
            continue;
        }
        std::uint8_t field[8];
        EncodeField(*row.type, *value, field);
        for (std::uint32_t b = 0; b < row.type->size; ++b) {
            const std::uint64_t at = std::uint64_t {row.offset} + b;
            if (at >= offset && at < end) out[at - offset] = field[b];
        }
    }
}

// Turns the client's bytes for writable rows whose property FlightGear has into queued sets; the
// bytes themselves stay in memory either way.
void FlightGearStore::ClientWrite(std::uint32_t offset, const std::uint8_t* data, std::uint32_t size) {
    const std::uint64_t end = std::uint64_t {offset} + size;
    std::lock_guard lock(mLock);
    for (std::size_t i = 0; i < mTable.offsets.size(); ++i) {
        const OffsetRow& row = mTable.offsets[i];
        const int index = Active(mRowProperty[i]);
        const Property& property = mProperties[static_cast<std::size_t>(index)];
        if (!row.writable || property.missing) continue;
        if (row.conversion.kind == Conversion::Kind::Bit) {
            const std::uint32_t at = row.offset + static_cast<std::uint32_t>(row.conversion.bit / 8);
            if (at < offset || at >= end) continue;
            // Bit rows need only their own byte inside the write.
            const bool on = (data[at - offset] >> (row.conversion.bit % 8)) & 1;
            // A whole light word is written to flip one light: only the changed ones go out.
            if (property.known && IsTruthy(property.value) == on) continue;
            QueueSet(index, on ? "1" : "0");
            continue;
        }
        // A write of part of a mapped value stays in memory.
        if (row.offset < offset || row.offset + row.type->size > end) continue;
        // The value is decoded from the written bytes at the row's position within the write; a
        // value the conversion rejects queues nothing.
        const std::optional<std::string> text =
            ToPropertyText(row.conversion, DecodeField(*row.type, data + (row.offset - offset)));
        if (text) QueueSet(index, *text);
    }
}

// Every row with this name acts, so one event can drive several properties. Messages are collected
// under the lock and said after releasing it, so mSay never runs with mLock held.
void FlightGearStore::OnEvent(const std::string& name, std::int32_t data) {
    std::vector<std::string> messages;
    {
        std::lock_guard lock(mLock);
        bool known = false;
        for (std::size_t i = 0; i < mTable.events.size(); ++i) {
            const EventRow& row = mTable.events[i];
            if (row.name != name) continue;
            known = true;
            const int index = mEventProperty[i].empty() ? -1 : Active(mEventProperty[i]);
            const std::string current = index >= 0 ? mProperties[static_cast<std::size_t>(index)].value : std::string();
            switch (row.action) {
            case EventRow::Action::Set:
                QueueSet(index, row.value);
                break;
            case EventRow::Action::Toggle:
                // When the off value is "" for a text on value, toggling off sets the property to
                // empty text.
                QueueSet(index, IsTruthy(current) ? OffValueFor(row.value) : row.value);
                break;
            case EventRow::Action::Step: {
                const double step = std::fabs(row.step);
                const double now = std::strtod(current.c_str(), nullptr);
                // Rounds the current value to the step grid, then moves one step. Example: step
                // 0.25 and current 0.6 give round(2.4) = 2, plus 1, so 0.75; with step -0.25 the
                // result is 0.5. Text that does not parse reads as 0.
                double next = (std::round(now / step) + (row.step > 0 ? 1 : -1)) * step;
                // Steps of a third must still reach the end stops exactly.
                if (std::fabs(next - row.high) < step * 1e-3) next = row.high;
                if (std::fabs(next - row.low) < step * 1e-3) next = row.low;
                char text[32];
                // %.10g keeps the text short, so a snapped end stop goes out as "1" rather than a
                // long fraction.
                std::snprintf(text, sizeof text, "%.10g", std::clamp(next, row.low, row.high));
                QueueSet(index, text);
                break;
            }
            case EventRow::Action::Data:
                // Unlike unknown names, a failed conversion is reported on every occurrence.
                if (const auto text = ToPropertyText(row.conversion, static_cast<double>(data))) {
                    QueueSet(index, *text);
                } else {
                    messages.push_back("event " + name + " carries a value that does not convert (" +
                                       std::to_string(data) + ")");
                }
                break;
            case EventRow::Action::Command:
                QueueLine("run " + row.property);
                break;
            }
        }
        // insert().second is true only the first time, so each unknown name is reported once.
        if (!known && mUnknownEvents.insert(name).second) {
            messages.push_back("event " + name + " is not in the mapping table; ignored");
        }
    }
    for (const auto& message : messages) mSay(message);
}

// Caller holds mLock and passes an index from PropertyIndices. The value is updated at once, so
// reads see it before FlightGear does. pendingSets counts this property's lines still in mOutbox,
// and the poller leaves the value alone while it is above zero.
void FlightGearStore::QueueSet(int property, const std::string& value) {
    Property& target = mProperties[static_cast<std::size_t>(property)];
    // Readers see the new value at once; the poller leaves it alone until FlightGear has it.
    target.value = value;
    target.known = true;
    ++target.pendingSets;
    mOutbox.push_back(Outgoing {"set " + target.path + " " + value, property});
    if (mOutbox.size() > kMaxOutbox) {
        if (mOutbox.front().property >= 0) --mProperties[static_cast<std::size_t>(mOutbox.front().property)].pendingSets;
        mOutbox.pop_front();
    }
    mWake.notify_all();
}

// Lines without a property (commands) carry -1, so trimming never touches a counter for them.
void FlightGearStore::QueueLine(const std::string& line) {
    mOutbox.push_back(Outgoing {line, -1});
    if (mOutbox.size() > kMaxOutbox) {
        if (mOutbox.front().property >= 0) --mProperties[static_cast<std::size_t>(mOutbox.front().property)].pendingSets;
        mOutbox.pop_front();
    }
    mWake.notify_all();
}

// Puts the connection in data mode, sets the mark and reads it back, discarding every line before
// the mark. This lines up the reply stream before the first round. It fails on a send error or
// when no mark arrives by the reply timeout.
bool FlightGearStore::Synchronise(PropsConnection& connection, std::string* error) {
    if (!connection.Send(std::string("data\r\nset ") + kMarkPath + " " + kMark + "\r\nget " + kMarkPath + "\r\n", error)) {
        return false;
    }
    const auto deadline = PropsConnection::Clock::now() + mSettings.replyTimeout;
    std::string line;
    // Whatever the server says before the mark (a greeting, a prompt) is not ours.
    while (connection.ReadLine(&line, deadline, error)) {
        if (EndsWithMark(line)) return true;
    }
    return false;
}

// Sends one request in which each property's get is followed by a get of the mark, then reads the
// answers group by group. A group counts as a value only when it is a single line that is not an
// error and is not empty, unless the property may be empty. Example request for two properties:
// get /a, get mark, get /b, get mark. Network waits happen without the lock; results are applied
// under it.
bool FlightGearStore::PollRound(PropsConnection& connection, std::string* error) {
    std::string request;
    for (const auto& property : mProperties) request += "get " + property.path + "\r\nget " + kMarkPath + "\r\n";
    if (!connection.Send(request, error)) return false;
    const auto deadline = PropsConnection::Clock::now() + mSettings.replyTimeout;
    std::vector<std::optional<std::string>> values(mProperties.size());
    std::string line;
    for (auto& value : values) {
        std::vector<std::string> lines;
        for (;;) {
            if (!connection.ReadLine(&line, deadline, error)) return false;
            if (EndsWithMark(line)) break;
            lines.push_back(line);
        }
        // FlightGear answers a property it lacks with an empty line.
        const bool empty = lines.size() == 1 && lines[0].empty();
        // The property index is the element's position, derived from its address in values.
        const std::size_t at = static_cast<std::size_t>(&value - values.data());
        if (lines.size() == 1 && !LooksLikeError(lines[0]) && (!empty || mProperties[at].mayBeEmpty)) value = lines[0];
    }
    std::lock_guard lock(mLock);
    for (std::size_t i = 0; i < values.size(); ++i) {
        Property& property = mProperties[i];
        // Any group that was not accepted marks the property missing, even while sets are pending;
        // an accepted value is held back while sets are unsent or skipRounds is counting down
        // after a send.
        property.missing = !values[i];
        if (!values[i] || property.pendingSets > 0) continue;
        if (property.skipRounds > 0) {
            --property.skipRounds;
            continue;
        }
        property.value = *values[i];
        property.known = true;
    }
    return true;
}

// Builds the mapping summary under the lock and says it afterwards. A row counts as mapped when
// its active property is present; command events have no property and always count.
void FlightGearStore::Report() {
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mLock);
        std::size_t mappedRows = 0;
        std::size_t mappedEvents = 0;
        // "": mapped; otherwise why not. With alternatives, which one is used.
        auto check = [this](const std::vector<int>& alternatives, std::string* note) {
            if (alternatives.empty()) return true;
            const Property& property = mProperties[static_cast<std::size_t>(Active(alternatives))];
            if (property.missing) {
                *note = ": FlightGear has no " + property.path;
                if (alternatives.size() > 1) *note = ": FlightGear has none of them";
                return false;
            }
            if (alternatives.size() > 1) *note = " as " + property.path;
            return true;
        };
        for (std::size_t i = 0; i < mTable.offsets.size(); ++i) {
            std::string note;
            const bool mapped = check(mRowProperty[i], &note);
            lines.push_back((mapped ? "mapped " : "not mapped ") + DescribeRow(mTable.offsets[i]) + note);
            if (mapped) ++mappedRows;
        }
        for (std::size_t i = 0; i < mTable.events.size(); ++i) {
            std::string note;
            const bool mapped = check(mEventProperty[i], &note);
            lines.push_back((mapped ? "mapped event " : "not mapped event ") + DescribeEvent(mTable.events[i]) + note);
            if (mapped) ++mappedEvents;
        }
        lines.push_back(std::to_string(mappedRows) + " of " + std::to_string(mTable.offsets.size()) +
                        " offsets and " + std::to_string(mappedEvents) + " of " + std::to_string(mTable.events.size()) +
                        " events mapped");
    }
    for (const auto& line : lines) mSay(line);
}

// Connects and synchronises, and on failure waits retryDelay before trying again. A lost round
// closes the connection and reconnects at once. The report runs after the first round on each new
// connection, so missing flags reflect FlightGear's real answers.
void FlightGearStore::PollLoop() {
    PropsConnection connection;
    const std::string where = mSettings.host + ":" + std::to_string(mSettings.port);
    // A lost round also sets quiet, so a failing reconnect right after it does not add a "waiting"
    // line.
    bool quiet = false;  // "waiting" is said once, not every retry
    bool fresh = false;
    while (!mStopping) {
        std::string error;
        if (!connection.IsOpen()) {
            if (!connection.Connect(mSettings.host, mSettings.port, std::chrono::milliseconds(2000), &error) ||
                !Synchronise(connection, &error)) {
                connection.Close();
                if (!quiet) mSay("waiting for FlightGear at " + where + " (" + error + ")");
                quiet = true;
                WaitFor(mSettings.retryDelay);
                continue;
            }
            mSay("connected to FlightGear at " + where);
            quiet = false;
            fresh = true;
        }
        if (!PollRound(connection, &error)) {
            mSay("lost FlightGear at " + where + ": " + error + "; reconnecting");
            connection.Close();
            quiet = true;
            continue;
        }
        ++mRounds;
        if (fresh) Report();
        fresh = false;
        WaitFor(mSettings.interval);
    }
}

// Holds mLock except while doing I/O. It wakes at least every 500 ms, even with nothing queued, so
// answers to earlier sets are read away. A batch that fails to send goes back to the front of the
// queue, and the loop waits retryDelay before trying again.
void FlightGearStore::WriteLoop() {
    PropsConnection connection;
    std::unique_lock lock(mLock);
    while (!mStopping) {
        mWake.wait_for(lock, std::chrono::milliseconds(500), [this] { return mStopping || !mOutbox.empty(); });
        if (mStopping) break;
        std::deque<Outgoing> batch;
        batch.swap(mOutbox);
        lock.unlock();
        // Answers to sets and commands are not needed; they are read away so
        // FlightGear never blocks on a full socket, and a closed socket shows.
        if (connection.IsOpen() && !connection.Discard()) connection.Close();
        // An empty batch counts as sent and changes nothing.
        bool sent = batch.empty();
        std::string error;
        if (!batch.empty()) {
            std::string text;
            for (const auto& item : batch) text += item.line + "\r\n";
            // A closed connection is reopened and switched to data mode before the batch goes out.
            sent = (connection.IsOpen() ||
                    (connection.Connect(mSettings.host, mSettings.port, std::chrono::milliseconds(2000), &error) &&
                     connection.Send("data\r\n", &error))) &&
                   connection.Send(text, &error);
            if (!sent) connection.Close();
        }
        lock.lock();
        if (!sent) {
            // Kept for when FlightGear is back, ahead of anything queued meanwhile.
            mOutbox.insert(mOutbox.begin(), batch.begin(), batch.end());
            while (mOutbox.size() > kMaxOutbox) {
                if (mOutbox.front().property >= 0) {
                    --mProperties[static_cast<std::size_t>(mOutbox.front().property)].pendingSets;
                }
                mOutbox.pop_front();
            }
            mWake.wait_for(lock, mSettings.retryDelay, [this] { return mStopping.load(); });
            continue;
        }
        for (const auto& item : batch) {
            if (item.property < 0) continue;
            Property& property = mProperties[static_cast<std::size_t>(item.property)];
            --property.pendingSets;
            // Poll answers for the next kRoundsAfterSet rounds may predate FlightGear applying
            // this set, so they are ignored rather than undoing the value.
            property.skipRounds = kRoundsAfterSet;
        }
    }
}

}  // namespace fgbridge
