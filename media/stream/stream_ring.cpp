/*
 * Keeps ten 1 MiB slots shared by one receive side and one play side. The receive side appends
 * bytes at FreeSpace. PublishComplete then cuts whole packets by the header's u32 length at offset
 * 6, publishes each one and carries leftover bytes to the next slot. The play side reads with
 * PeekFrame and ReleaseFrame. filled_ changes under mu_ so waiters on changed_ miss no wake-up,
 * and the two hooks let each side wake the other.
 */
#include "media/stream/stream_ring.h"

#include "platform/wire_le.h"

#include <cstring>

namespace lp {

namespace {
// The blocking wait rechecks `running` at least this often.
constexpr auto kRingFullPoll = std::chrono::milliseconds(40);
}

FrameRing::FrameRing() : storage_(std::make_unique_for_overwrite<uint8_t[]>(kSlots * kSlotCapacity)) {}

std::span<uint8_t> FrameRing::FreeSpace() { return {Slot(write_) + fill_, kSlotCapacity - fill_}; }

void FrameRing::Publish() {
    {
        std::lock_guard lock(mu_);
        // The change is made under mu_ although filled_ is atomic, so it cannot fall between a
        // waiter's predicate check and its sleep.
        filled_.fetch_add(1, std::memory_order_acq_rel);
    }
    published_.fetch_add(1, std::memory_order_relaxed);
    changed_.notify_all();
    // write_ moves on only after the slot is counted as filled; from here the old slot belongs to
    // the play side.
    write_ = (write_ + 1) % kSlots;
    if (onPublished_) onPublished_();
}

bool FrameRing::WaitForFreeSlot(const std::atomic<bool>& running, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    changed_.wait_for(lock, timeout, [&] { return !running.load() || filled_.load() < kSlots; });
    return running.load() && filled_.load() < kSlots;
}

FrameRing::Outcome FrameRing::OnDataReceived(size_t count, const std::atomic<bool>& running) {
    Outcome o = OnDataReceivedNoWait(count);
    while (o == Outcome::kFull) {
        // The next packet's first bytes go to the start of the next slot, once the play side has
        // released it.
        while (!WaitForFreeSlot(running, kRingFullPoll))
            if (!running.load()) return Outcome::kStopped;
        o = ResumePending();
    }
    return o;
}

FrameRing::Outcome FrameRing::OnDataReceivedNoWait(size_t count) {
    fill_ += count;
    return PublishComplete();
}

FrameRing::Outcome FrameRing::PublishComplete() {
    // A whole header is enough: a packet with an empty payload is complete with its 18 bytes.
    while (fill_ >= kHeaderBytes) {
        const uint8_t* slot = Slot(write_);
        const uint32_t length = GetU32(std::span<const uint8_t>(slot, kHeaderBytes), 6);
        // Checked before anything else: such a packet could never complete, and the sum below must
        // not wrap.
        if (length > kSlotCapacity - kHeaderBytes) return Outcome::kOversize;
        const size_t have = fill_ - kHeaderBytes;
        // An incomplete packet stays where it is with fill_ unchanged, so the next receive appends
        // to it.
        if (length > have) return Outcome::kOk;
        const size_t surplus = have - length;
        const int old = write_;
        // Example: fill_ 100, length 50: have 82, surplus 32. The packet is published, and 32
        // bytes are moved to the next slot with fill_ 32. The loop then parses them if they hold a
        // header.
        fill_ = surplus;
        Publish();
        if (surplus == 0) break;
        // Recorded before the full check so ResumePending can find the surplus in the
        // just-published slot.
        pending_slot_ = old;
        pending_offset_ = kHeaderBytes + length;
        pending_bytes_ = surplus;
        // With every slot published, the next write slot still holds the oldest unread packet, so
        // the surplus must stay put.
        if (Filled() >= kSlots) return Outcome::kFull;
        std::memmove(Slot(write_), Slot(old) + pending_offset_, surplus);
        pending_bytes_ = 0;
    }
    return Outcome::kOk;
}

FrameRing::Outcome FrameRing::ResumePending() {
    if (pending_bytes_ == 0) return Outcome::kOk;
    // Still full: the pending bytes stay recorded and nothing is moved.
    if (Filled() >= kSlots) return Outcome::kFull;
    std::memmove(Slot(write_), Slot(pending_slot_) + pending_offset_, pending_bytes_);
    pending_bytes_ = 0;
    return PublishComplete();
}

std::span<const uint8_t> FrameRing::PeekFrame() const {
    const uint8_t* slot = Slot(read_);
    const uint32_t length = GetU32(std::span<const uint8_t>(slot, kHeaderBytes), 6);
    // Trusts the length because PublishComplete checked it against the slot size before
    // publishing.
    return {slot, kHeaderBytes + length};
}

void FrameRing::ReleaseFrame() {
    read_ = (read_ + 1) % kSlots;
    {
        std::lock_guard lock(mu_);
        filled_.fetch_sub(1, std::memory_order_acq_rel);
    }
    changed_.notify_all();
    if (onReleased_) onReleased_();
}

void FrameRing::WakeAll() {
    { std::lock_guard lock(mu_); }
    changed_.notify_all();
}

void FrameRing::Reset() {
    std::lock_guard lock(mu_);
    write_ = read_ = 0;
    fill_ = 0;
    pending_bytes_ = 0;
    // published_ and both hooks are kept.
    filled_.store(0);
}

}  // namespace lp
