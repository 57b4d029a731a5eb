// FrameRing: the stream client's ring of frame slots. The receive worker reads the data connection
// straight into the free space of the write slot and calls OnDataReceived; whole media packets
// (18-byte header + payload) are published one per slot, and bytes of the next packet that came in
// the same receive are carried to the start of the next slot. The play worker takes published slots
// in order. Slots are allocated once and never zero-filled, so memory is only touched as frames
// need it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

namespace lp {

class FrameRing {
public:
    static constexpr int kSlots = 10;
    // Most bytes one packet may occupy in a slot, header included.
    static constexpr size_t kSlotCapacity = 1u << 20;
    static constexpr size_t kHeaderBytes = 18;

    FrameRing();

    enum class Outcome {
        kOk,        // everything complete is published; the rest waits for more bytes
        kStopped,   // `running` went false while waiting for a free slot
        kOversize,  // a packet's header announces more than fits in a slot: the stream is unusable
        kFull,      // (no-wait side) bytes of a further packet wait for a free slot: see ResumePending
    };

    // Receive side. Where the next receive may write (the write slot after the bytes it holds).
    std::span<uint8_t> FreeSpace();
    // Accounts `count` new bytes in the write slot and publishes every complete packet. When the ring
    // is full and bytes of a further packet are pending, waits (polling `running`) until the play side
    // frees a slot.
    Outcome OnDataReceived(size_t count, const std::atomic<bool>& running);
    // The same without waiting, for a receive loop shared by many rings: when the ring is full and
    // bytes of a further packet are pending, returns kFull and keeps them; once the play side freed
    // a slot, ResumePending carries them over and goes on (kFull again while no slot is free).
    // Nothing may be received (FreeSpace) while bytes are pending.
    Outcome OnDataReceivedNoWait(size_t count);
    Outcome ResumePending();
    bool Pending() const { return pending_bytes_ != 0; }
    // Called on the play side after every released slot (the receive side's wake-up). Set while
    // neither side runs.
    void SetOnReleased(std::function<void()> hook) { onReleased_ = std::move(hook); }

    // Waits until a slot is free, `running` is false or `timeout` passed; true when a slot is free.
    bool WaitForFreeSlot(const std::atomic<bool>& running, std::chrono::milliseconds timeout);

    // Play side.
    int Filled() const { return filled_.load(std::memory_order_acquire); }
    // Packets published since construction (Reset keeps the count).
    uint64_t Published() const { return published_.load(std::memory_order_relaxed); }
    // The oldest published packet, header included. Valid until ReleaseFrame.
    std::span<const uint8_t> PeekFrame() const;
    void ReleaseFrame();

    // Called on the receive side after every packet is published (the play side's wake-up). Set
    // while neither side runs.
    void SetOnPublished(std::function<void()> hook) { onPublished_ = std::move(hook); }

    // Wakes every waiter (used when the client stops).
    void WakeAll();
    // Forgets every byte and packet. Only while neither worker runs.
    void Reset();

    std::mutex& Lock() { return mu_; }
    int WriteSlot() const { return write_; }
    int ReadSlot() const { return read_; }
    size_t Fill() const { return fill_; }

private:
    uint8_t* Slot(int i) const { return storage_.get() + static_cast<size_t>(i) * kSlotCapacity; }
    void Publish();
    // Publishes the complete packets in the write slot; stops with kFull (no-wait) when a further
    // packet's bytes need a slot and none is free.
    Outcome PublishComplete();

    std::unique_ptr<uint8_t[]> storage_;
    int write_ = 0;      // receive side only
    size_t fill_ = 0;    // receive side only
    int read_ = 0;       // play side only
    std::atomic<int> filled_{0};
    std::atomic<uint64_t> published_{0};
    mutable std::mutex mu_;
    std::condition_variable changed_;
    std::function<void()> onPublished_, onReleased_;
    // No-wait side: surplus bytes at Slot(pending_slot_) + pending_offset_, not yet carried over.
    int pending_slot_ = 0;
    size_t pending_offset_ = 0, pending_bytes_ = 0;
};

}  // namespace lp
